/*
 * Checks how the daemon turns its command line into settings and how it words its log lines. One
 * table test hands argument lists to Settings::parse and compares both the resulting fields and
 * the text that parse passes back through its second argument. The help and version options are
 * tested twice, first as flags on the parsed settings and then by running the real binary while
 * its port is already taken. The log tests call the formatting functions directly with fixed
 * values, so they depend on neither the clock nor a running daemon.
 */
#include "DnsTestKit.h"
#include "StewardDNS/Daemon.h"
#include "StewardDNS/Log.h"
#include "StewardDNS/Settings.h"
#include "StewardDNS/Sockets.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace steward::dns {
namespace {

// A row gives the arguments after the program name and the full expected result, defaults
// included, so it also shows that an option leaves the other fields alone.
struct SettingsCase {
    std::vector<std::string> arguments;
    std::string listen;
    std::uint16_t port;
    std::string dir;
    std::vector<Upstream> upstream;
    bool verbose;
    // Holds more than unknown arguments: refused port values and the warning about a listen
    // address that isn't loopback arrive in the same text.
    std::string unknown;
};

TEST(Settings, ReadsTheCommandLine) {
    const std::string home = "/var/lib/steward";
    // A refused value leaves the earlier one standing: after 5353, a second port of x still gives
    // 5353, not the default 53. An option that takes a value consumes the next word even if it
    // starts with dashes, which is why verbose stays false in the row that listens on "--verbose".
    // If such an option comes last with no value, it is dropped without a message.
    const std::vector<SettingsCase> cases = {
        {{}, "127.0.0.1", 53, home, {}, false, ""},
        {{"--port", "5353", "--port", "x"},
         "127.0.0.1",
         5353,
         home,
         {},
         false,
         "ignored --port x: not a port number from 0 to 65535\n"},
        {{"--port", "70000"},
         "127.0.0.1",
         53,
         home,
         {},
         false,
         "ignored --port 70000: not a port number from 0 to 65535\n"},
        {{"--port", ""},
         "127.0.0.1",
         53,
         home,
         {},
         false,
         "ignored --port : not a port number from 0 to 65535\n"},
        {{"--port", "0"}, "127.0.0.1", 0, home, {}, false, ""},
        {{"--port", "65535"}, "127.0.0.1", 65535, home, {}, false, ""},
        {{"--port", "-1"},
         "127.0.0.1",
         53,
         home,
         {},
         false,
         "ignored --port -1: not a port number from 0 to 65535\n"},
        {{"--upstream", "192.0.2.1", "--upstream", "::1"},
         "127.0.0.1",
         53,
         home,
         {{"192.0.2.1", 53}, {"::1", 53}},
         false,
         ""},
        {{"--upstream"}, "127.0.0.1", 53, home, {}, false, ""},
        {{"--verbose", "--quiet"}, "127.0.0.1", 53, home, {}, true, "unknown argument --quiet\n"},
        {{"--listen", "--verbose"},
         "--verbose",
         53,
         home,
         {},
         false,
         "warning: --listen --verbose is not a loopback address: other machines may be able to "
         "use this resolver\n"},
        {{"--listen", "0.0.0.0"},
         "0.0.0.0",
         53,
         home,
         {},
         false,
         "warning: --listen 0.0.0.0 is not a loopback address: other machines may be able to "
         "use this resolver\n"},
        {{"--listen", "::1"}, "::1", 53, home, {}, false, ""},
        {{"--listen", "127.255.0.9"}, "127.255.0.9", 53, home, {}, false, ""},
        {{"--listen", "::1", "--listen", "127.0.0.2", "--dir", "/tmp/a", "--dir", "/tmp/b"},
         "127.0.0.2",
         53,
         "/tmp/b",
         {},
         false,
         ""},
        {{"a", "--dir"}, "127.0.0.1", 53, home, {}, false, "unknown argument a\n"},
    };
    for (const auto& row : cases) {
        // The program name goes first, as in argv, since the rows leave it out.
        std::vector<std::string> arguments = {"steward-dns"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        std::string unknown;
        const Settings settings = Settings::parse(arguments, unknown);
        const std::string label = ::testing::PrintToString(row.arguments);
        EXPECT_EQ(settings.listen, row.listen) << label;
        EXPECT_EQ(settings.port, row.port) << label;
        EXPECT_EQ(settings.dir, row.dir) << label;
        EXPECT_EQ(settings.upstream, row.upstream) << label;
        EXPECT_EQ(settings.verbose, row.verbose) << label;
        EXPECT_EQ(unknown, row.unknown) << label;
    }
}

TEST(Settings, HelpAndVersionAreAskedFor) {
    std::string unknown;
    for (const char* option : {"--help", "-h"}) {
        const Settings settings =
            Settings::parse({"steward-dns", "--port", "5353", option}, unknown);
        EXPECT_TRUE(settings.help) << option;
        EXPECT_FALSE(settings.version) << option;
    }
    EXPECT_TRUE(Settings::parse({"steward-dns", "--version"}, unknown).version);
    EXPECT_EQ(unknown, "");
    const Settings plain = Settings::parse({"steward-dns", "--verbose"}, unknown);
    EXPECT_FALSE(plain.help || plain.version);
}

// The real program asked for its usage or version answers on standard output
// and ends: it binds nothing (the port it is given is held here, and a bind
// would have said so) and reads no list (which it would have logged).
TEST(Settings, HelpAndVersionEndTheProgramBeforeAnySocket) {
    const std::uint16_t port = test::freeLoopbackPort();
    // Both transports are held until the loop is done, so a daemon that tried to bind either one
    // would fail.
    const auto udp = bindSocket(SOCK_DGRAM, "127.0.0.1", port);
    const auto tcp = bindSocket(SOCK_STREAM, "127.0.0.1", port);
    ASSERT_TRUE(udp && tcp);
    const struct {
        const char* option;
        std::string printed;
    } rows[] = {
        {"--help", kUsage},
        {"-h", kUsage},
        {"--version", "steward-dns " STEWARD_DNS_VERSION "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        // Standard error is merged into the pipe, so a complaint about the port or the directory
        // would end up in the captured text and break the exact comparison.
        const std::string command = testkit::daemonBinary() + " --dir /nonexistent --port " +
                                    std::to_string(port) + " " + row.option + " 2>&1";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string printed;
        char chunk[512];
        while (const size_t n = std::fread(chunk, 1, sizeof chunk, out))
            printed.append(chunk, n);
        const int status = ::pclose(out);
        // pclose returns a wait status, so a normal end has to be established before the exit code
        // means anything.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(printed, row.printed);
    }
    ::close(*udp);
    ::close(*tcp);
}

TEST(Log, LineHasUtcTimestampAndProgramName) {
    // This number lies 29,730 seconds past midnight UTC, which is 8 h 15 min 30 s. A conversion
    // through local time would fail in other zones.
    EXPECT_EQ(logLine(1772352930, "lists loaded"),
              "2026-03-01T08:15:30Z steward-dns: lists loaded\n");
}

TEST(Log, UpstreamLineListsHostsAndSortedSplitDomains) {
    Upstreams table;
    table.primary = {{"192.0.2.1", 53}, {"2001:db8::1", 5353}};
    // The port 5353 isn't printed, and with no scoped entry the split DNS part is left out.
    EXPECT_EQ(upstreamsLine(table), "upstream DNS: 192.0.2.1, 2001:db8::1");
    // Added before corp.example, so a line in insertion order would fail.
    table.scoped["zeta.example"] = {{"192.0.2.9", 53}};
    table.scoped["corp.example"] = {{"192.0.2.8", 53}};
    EXPECT_EQ(upstreamsLine(table),
              "upstream DNS: 192.0.2.1, 2001:db8::1; split DNS for corp.example, zeta.example");
}

} // namespace
} // namespace steward::dns
