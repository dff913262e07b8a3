// Cases that need an upstream on port 53 (the only port "--upstream" takes)
// run inside a private network namespace with only loopback up: each test
// starts this test binary again under `unshare -n` for just itself.

#include "DnsTestKit.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::dns {
namespace {

using namespace testkit;
using namespace std::chrono_literals;

bool insideNamespace() {
    const char* flag = std::getenv("STEWARD_DNS_NETNS");
    return flag != nullptr && std::string(flag) == "1";
}

// Every route of a fresh namespace with only loopback up is gone; a table
// with routes means this is not such a namespace, and nothing is sent.
bool onlyLoopback() {
    std::ifstream routes("/proc/net/route");
    std::string header, line;
    std::getline(routes, header);
    return !std::getline(routes, line);
}

struct ShellRun {
    int status;
    std::string output;
};

std::optional<ShellRun> runShell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, n);
    const int raw = ::pclose(pipe);
    return ShellRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, output};
}

// Runs the current test again inside a private network namespace; false
// when this machine does not allow one (the test is then skipped).
bool relaunchInNamespace(ShellRun& result) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    // The path itself: inside a user namespace /proc/<pid>/exe of this
    // process cannot be opened.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    for (const char* unshare : {"unshare -n", "unshare -rn"}) {
        const auto probe = runShell(std::string(unshare) + " sh -c 'ip link set lo up'");
        if (!probe || probe->status != 0)
            continue;
        const auto run = runShell(std::string("STEWARD_DNS_NETNS=1 ") + unshare +
                                  " sh -c 'ip link set lo up && exec \"" + self.string() +
                                  "\" --gtest_filter=" + filter + "'");
        if (!run)
            return false;
        result = *run;
        return true;
    }
    return false;
}

#define RUN_IN_PRIVATE_NETWORK()                                                                   \
    if (!insideNamespace()) {                                                                      \
        ShellRun run{};                                                                            \
        if (!relaunchInNamespace(run))                                                             \
            GTEST_SKIP() << "private network namespaces are not permitted here";                   \
        EXPECT_EQ(run.status, 0) << run.output;                                                    \
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;        \
        return;                                                                                    \
    }                                                                                              \
    ASSERT_TRUE(onlyLoopback()) << "not inside a private network namespace"

struct Serving {
    TempDir dir;
    std::uint16_t port = test::freeLoopbackPort();
    std::unique_ptr<DaemonProcess> process;

    Serving(std::vector<std::string> extra, const std::string& store = "{}", bool verbose = true) {
        dir.write("master-blocklist.txt", "blocked.example\n");
        dir.write("exceptions.txt", "ok.blocked.example\n");
        dir.write("store.json", store);
        std::vector<std::string> arguments = {"--port", std::to_string(port), "--dir", dir.path()};
        if (verbose)
            arguments.push_back("--verbose");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<DaemonProcess>(
            arguments, std::vector<std::string>{"STEWARD_DNS_STORE=" + dir.file("store.json")});
    }
    bool ready() { return process->waitForLog("listening on 127.0.0.1:"); }
    std::optional<Reply> ask(Transport transport, const std::string& name,
                             std::chrono::milliseconds timeout = 3s, std::uint16_t id = 9) {
        const auto raw = exchange(transport, "127.0.0.1", port, makeQuery(name, 1, id), timeout);
        return raw ? parseReply(*raw) : std::nullopt;
    }
};

TEST(PrivateNetwork, ForwardsOverTheTransportTheQueryCameOn) {
    RUN_IN_PRIVATE_NETWORK();
    FakeUpstream upstream("127.0.0.2", 53, "192.0.2.1");
    ASSERT_TRUE(upstream.ok());
    Serving daemon({"--upstream", "127.0.0.2"});
    ASSERT_TRUE(daemon.ready()) << daemon.process->log();

    const auto overUdp = daemon.ask(Transport::udp, "allowed.example", 3s, 0x5151);
    ASSERT_TRUE(overUdp);
    EXPECT_EQ(overUdp->id, 0x5151);
    EXPECT_EQ(overUdp->address(), "192.0.2.1");
    EXPECT_EQ(upstream.received, 1);
    EXPECT_EQ(upstream.receivedTcp, 0);

    const auto overTcp = daemon.ask(Transport::tcp, "allowed.example", 3s, 0x5252);
    ASSERT_TRUE(overTcp);
    EXPECT_EQ(overTcp->id, 0x5252);
    EXPECT_EQ(overTcp->address(), "192.0.2.1");
    EXPECT_EQ(upstream.receivedTcp, 1);

    EXPECT_EQ(daemon.ask(Transport::udp, "blocked.example")->address(), "127.0.0.1");
    EXPECT_EQ(upstream.received, 2);
    EXPECT_EQ(daemon.process->terminate(), 0);
    const std::string log = daemon.process->log();
    EXPECT_NE(log.find("udp allowed.example type 1: forwarded to 127.0.0.2\n"), std::string::npos);
    EXPECT_NE(log.find("tcp allowed.example type 1: forwarded to 127.0.0.2\n"), std::string::npos);
    // The command line's servers are shown once and never replaced by discovery.
    EXPECT_NE(log.find("steward-dns: upstream DNS: 127.0.0.2\n"), std::string::npos);
    EXPECT_EQ(log.find("upstream DNS:"), log.rfind("upstream DNS:"));
}

// The upstream answers an allowed name with an alias of a listed one: the
// answer comes from the filter, as the listed name's would, over either
// transport; an alias of an allowed name or of an exception passes as
// answered. A hostile upstream's tricks change nothing: of two aliases of
// the name, the listed one second, or an alias of another class in front
// of the chain.
TEST(PrivateNetwork, AnAliasOfAListedNameIsAnsweredAsThatName) {
    RUN_IN_PRIVATE_NETWORK();
    FakeUpstream upstream("127.0.0.2", 53, "192.0.2.66");
    ASSERT_TRUE(upstream.ok());
    upstream.alias("alias.example", "www.blocked.example");
    upstream.alias("cdn-alias.example", "cdn.example");
    upstream.alias("excepted-alias.example", "ok.blocked.example");
    upstream.alias("two-aliases.example", "cdn.example");
    upstream.alias("two-aliases.example", "www.blocked.example");
    upstream.alias("class-alias.example", "cdn.example", 3);
    upstream.alias("class-alias.example", "www.blocked.example");
    Serving daemon({"--upstream", "127.0.0.2"});
    ASSERT_TRUE(daemon.ready()) << daemon.process->log();

    for (const auto transport : {Transport::udp, Transport::tcp}) {
        const std::string label = name(transport);
        for (const std::string asked :
             {"alias.example", "two-aliases.example", "class-alias.example"}) {
            const auto blocked = daemon.ask(transport, asked, 3s, 0x4141);
            ASSERT_TRUE(blocked) << label << " " << asked;
            EXPECT_EQ(blocked->id, 0x4141) << label << " " << asked;
            EXPECT_EQ(blocked->rcode, 0) << label << " " << asked;
            EXPECT_EQ(blocked->ancount, 1) << label << " " << asked;
            EXPECT_EQ(blocked->answerType, 1) << label << " " << asked;
            EXPECT_EQ(blocked->address(), "127.0.0.1") << label << " " << asked;
        }

        for (const std::string allowed : {"cdn-alias.example", "excepted-alias.example"}) {
            const auto passed = daemon.ask(transport, allowed, 3s, 0x4242);
            ASSERT_TRUE(passed) << label << " " << allowed;
            EXPECT_EQ(passed->id, 0x4242) << label << " " << allowed;
            EXPECT_EQ(passed->ancount, 2) << label << " " << allowed;
            EXPECT_EQ(passed->answerType, 5) << label << " " << allowed;
            const Bytes tail(passed->raw.end() - 4, passed->raw.end());
            EXPECT_EQ(tail, (Bytes{192, 0, 2, 66})) << label << " " << allowed;
        }
    }
    EXPECT_EQ(daemon.process->terminate(), 0);
    EXPECT_NE(daemon.process->log().find("alias.example: its answer's alias chain leads to a "
                                         "name the filter answers; answered as that name\n"),
              std::string::npos);
}

TEST(PrivateNetwork, ADeadUpstreamNeverDelaysLocalAnswers) {
    RUN_IN_PRIVATE_NETWORK();
    FakeUpstream upstream("127.0.0.2", 53);
    ASSERT_TRUE(upstream.ok());
    upstream.silent = true;
    // Quiet: a log line per query would make the log file, not the daemon,
    // what the local answers wait for.
    Serving daemon({"--upstream", "127.0.0.2"}, "{}", false);
    ASSERT_TRUE(daemon.ready());

    // Far more forwards than there are threads to wait on the upstream, sent
    // without waiting for their answers.
    const int flood = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(daemon.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 200; ++i) {
        const Bytes query = makeQuery("slow" + std::to_string(i) + ".example", 1);
        ::sendto(flood, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&address),
                 sizeof address);
    }
    // A TCP connection stuck waiting on the upstream as well.
    std::jthread stuck([&] { daemon.ask(Transport::tcp, "slow-tcp.example", 6s); });

    // Each local answer must arrive well within one upstream time-out (2 s).
    for (int round = 0; round < 5; ++round) {
        for (const auto transport : {Transport::udp, Transport::tcp}) {
            const auto blocked = daemon.ask(transport, "blocked.example", 1s);
            ASSERT_TRUE(blocked) << name(transport) << " round " << round;
            EXPECT_EQ(blocked->address(), "127.0.0.1");
            const auto health = daemon.ask(transport, "health.steward-dns.invalid", 1s);
            ASSERT_TRUE(health) << name(transport) << " round " << round;
            EXPECT_EQ(health->address(), "127.0.0.53");
        }
    }
    stuck.join();
    ::close(flood);
    // A forward that nobody answers ends in SERVFAIL once the pool reaches it.
    EXPECT_TRUE(eventually(
        [&] {
            const auto reply = daemon.ask(Transport::udp, "late.example", 5s);
            return reply && reply->rcode == 2;
        },
        60s));
}

TEST(PrivateNetwork, DiscoveryDrivesTheTableAndIsReReadEveryTenSeconds) {
    RUN_IN_PRIVATE_NETWORK();
    const std::string store = R"({
        "State:/Network/Global/DNS": {"ServerAddresses": ["0.0.0.0", "192.0.2.10"]},
        "State:/Network/Service/VPN/DNS": {"ServerAddresses": ["192.0.2.20"],
                                           "SupplementalMatchDomains": ["Corp.Example"]}})";
    Serving daemon({}, store);
    ASSERT_TRUE(daemon.ready());
    EXPECT_TRUE(
        daemon.process->waitForLog("upstream DNS: 192.0.2.10; split DNS for corp.example\n"));
    // Nothing routes to these addresses here: the forward fails at once.
    EXPECT_EQ(daemon.ask(Transport::udp, "host.corp.example")->rcode, 2);
    EXPECT_EQ(daemon.ask(Transport::tcp, "www.example.org")->rcode, 2);
    EXPECT_TRUE(
        daemon.process->waitForLog("udp host.corp.example type 1: forwarded to 192.0.2.20\n"));
    EXPECT_TRUE(
        daemon.process->waitForLog("tcp www.example.org type 1: forwarded to 192.0.2.10\n"));

    daemon.dir.write("store.json",
                     R"({"State:/Network/Global/DNS": {"ServerAddresses": ["192.0.2.11"]}})");
    EXPECT_TRUE(daemon.process->waitForLog("upstream DNS: 192.0.2.11\n", 25s))
        << daemon.process->log();
}

} // namespace
} // namespace steward::dns
