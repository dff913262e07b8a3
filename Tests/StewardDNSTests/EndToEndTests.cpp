// The real steward-dns binary on 127.0.0.1 at a free high port. No upstream
// is configured here (the discovery store is an empty file), so every name
// that would be forwarded is answered SERVFAIL; forwarding to a live server
// needs port 53 and is covered in NamespaceTests.cpp.

#include "DnsTestKit.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::dns {
namespace {

using namespace testkit;
using namespace std::chrono_literals;

// A state folder with every kind of list, and a daemon serving it.
class Daemon {
public:
    // Members are destroyed in reverse order, so the process handle goes before the folder that
    // the daemon reads. Keep process last.
    TempDir dir;
    std::uint16_t port = test::freeLoopbackPort();
    std::unique_ptr<DaemonProcess> process;

    // The default lists are written first, then prepare may add or replace files, and the process
    // starts after that, so it sees the final state of the folder from its first read. The extra
    // arguments follow the standard ones.
    explicit Daemon(std::vector<std::string> extra = {},
                    const std::function<void(TempDir&)>& prepare = {}) {
        // Two spellings of an entry: a bare name, and a hosts-file line with an address and a
        // trailing comment. Both count as blocked names in the start-up log that a later test
        // checks.
        dir.write("master-blocklist.txt", "blocked.example\n0.0.0.0 hosts-style.example # hosts\n");
        dir.write("adblock.state", "on\n");
        dir.write("ad-blocklist.txt", "ads.example\n");
        dir.write("exceptions.txt", "ok.blocked.example\n");
        dir.write("safesearch.state", "on\n");
        dir.write("safesearch-map.txt", "www.google.com 216.239.38.120\n");
        dir.write("store.json", "{}");
        if (prepare)
            prepare(dir);
        std::vector<std::string> arguments = {"--port", std::to_string(port), "--dir", dir.path(),
                                              "--verbose"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process = std::make_unique<DaemonProcess>(
            arguments, std::vector<std::string>{"STEWARD_DNS_STORE=" + dir.file("store.json")});
    }

    // Tests call this before the first query, since one sent before the daemon listens would be
    // lost or refused. The port in the text ties the line to this instance.
    bool ready() { return process->waitForLog("listening on 127.0.0.1:" + std::to_string(port)); }

    // An empty result means either that no reply came or that it could not be parsed. Tests that
    // expect silence pass a shorter time-out, because they wait it out in full over UDP.
    std::optional<Reply> ask(Transport transport, const Bytes& query,
                             std::chrono::milliseconds timeout = 3s) {
        const auto raw = exchange(transport, "127.0.0.1", port, query, timeout);
        return raw ? parseReply(*raw) : std::nullopt;
    }
    std::optional<Reply> ask(Transport transport, const std::string& name, std::uint16_t type = 1) {
        return ask(transport, makeQuery(name, type));
    }
};

// One query and the reply expected for it. An rcode of 0 with an empty address means that the name
// exists but has no record of that type, which differs from rcode 3, no such name.
struct AnswerCase {
    std::string name;
    std::uint16_t type;
    std::uint8_t rcode;
    std::string address; // empty: no answer record
};

// Runs every TEST_P below once per transport. Each run builds its own Daemon, so edits to lists
// and log lines do not leak between tests.
class EndToEnd : public ::testing::TestWithParam<Transport> {};

TEST_P(EndToEnd, AnswersEachDecision) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.process->log();
    // Types 1, 28 and 65 are A, AAAA and HTTPS. A blocked name has an address for type A alone, so
    // the others get an empty success. The mixed-case row checks case folding and subdomain
    // matching; its trailing dot is dropped by makeQuery and does not reach the wire.
    const std::vector<AnswerCase> cases = {
        {"blocked.example", 1, 0, "127.0.0.1"},
        {"Deep.Sub.BLOCKED.example.", 1, 0, "127.0.0.1"},
        {"www.blocked.example", 28, 0, ""},
        {"blocked.example", 65, 0, ""},
        {"hosts-style.example", 1, 0, "127.0.0.1"},
        {"x.ads.example", 1, 0, "0.0.0.0"},
        {"x.ads.example", 28, 0, ""},
        {"www.google.com", 1, 0, "216.239.38.120"},
        {"www.google.com", 28, 0, ""},
        {"mask.icloud.com", 1, 3, ""},
        {"mask-h2.icloud.com", 28, 3, ""},
        {"health.steward-dns.invalid", 1, 0, "127.0.0.53"},
        {"health.steward-dns.invalid", 28, 0, ""},
        {"ok.blocked.example", 1, 2, ""}, // excepted: forwarded, nobody to ask
        {"allowed.example", 1, 2, ""},
    };
    // A fresh id per row, starting at 101, shows that the reply belongs to this query and not to
    // an earlier one.
    std::uint16_t id = 100;
    for (const auto& row : cases) {
        const std::string label = row.name + " type " + std::to_string(row.type);
        const auto reply = daemon.ask(GetParam(), makeQuery(row.name, row.type, ++id));
        ASSERT_TRUE(reply) << label;
        EXPECT_EQ(reply->id, id) << label;
        EXPECT_TRUE(reply->qr) << label;
        EXPECT_EQ(reply->rcode, row.rcode) << label;
        EXPECT_EQ(reply->qdcount, 1) << label;
        EXPECT_EQ(reply->ancount, row.address.empty() ? 0 : 1) << label;
        if (!row.address.empty()) {
            EXPECT_EQ(reply->address(), row.address) << label;
            EXPECT_EQ(reply->ttl, 60u) << label;
        }
    }
    // The daemon is stopped before its log is read, so the lines searched for below have had their
    // chance to be written. A clean stop is expected to give status 0.
    EXPECT_EQ(daemon.process->terminate(), 0);
    const std::string log = daemon.process->log();
    const std::string transport = name(GetParam());
    // The newline in the searched text pins the end of the line, so extra words after the decision
    // would fail the test.
    EXPECT_NE(log.find(transport + " blocked.example type 1: answered\n"), std::string::npos);
    EXPECT_NE(log.find(transport + " allowed.example type 1: forwarded to nobody\n"),
              std::string::npos);
}

TEST_P(EndToEnd, MalformedQueryGetsHeaderOnlyServfail) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    // The header announces one question, but the message ends after its 12 bytes.
    Bytes query = {0xAB, 0xCD, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    const auto reply = daemon.ask(GetParam(), query);
    ASSERT_TRUE(reply);
    // The id comes back unchanged. 0x81 is the response bit plus the query's recursion-desired
    // bit, 0x82 is recursion available plus rcode 2, and the question count drops to 0 because no
    // question is echoed.
    EXPECT_EQ(reply->raw, (Bytes{0xAB, 0xCD, 0x81, 0x82, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(EndToEnd, ListedNamesInOtherQueryFormsAreRefusedNotForwarded) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    struct Row {
        const char* what;
        Bytes query;
        std::uint8_t rcode; // 5 refused here; 2 forwarded to nobody
    };
    // Class 255 is ANY and class 3 is CH; 0x11 is opcode 2 with recursion desired. The last row is
    // the control: the same unusual class on an unlisted name is forwarded, so the refusals come
    // from the lists and not from the form of the query.
    const std::vector<Row> rows = {
        {"class ANY, listed", makeQuery("www.blocked.example", 1, 1, 255), 5},
        {"class CH, listed ad", makeQuery("x.ads.example", 1, 2, 3), 5},
        {"opcode 2, listed", makeQuery("blocked.example", 1, 3, 1, 0x11), 5},
        {"class ANY, allowed", makeQuery("allowed.example", 1, 4, 255), 2},
    };
    for (const auto& row : rows) {
        const auto reply = daemon.ask(GetParam(), row.query);
        ASSERT_TRUE(reply) << row.what;
        EXPECT_EQ(reply->rcode, row.rcode) << row.what;
        EXPECT_EQ(reply->ancount, 0) << row.what;
    }
}

TEST_P(EndToEnd, ResponsesAndShortMessagesGetNoReply) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    // 0x81 sets the response bit on an otherwise valid query for a blocked name. Answering such a
    // message could set two servers replying to each other without end.
    Bytes response = makeQuery("blocked.example", 1, 7, 1, 0x81);
    EXPECT_FALSE(daemon.ask(GetParam(), response, 500ms));
    // Eleven bytes is one short of a DNS header, so there is no complete header to build a reply
    // from.
    EXPECT_FALSE(daemon.ask(GetParam(), Bytes(11, 0), 500ms));
    // The daemon is still there.
    EXPECT_TRUE(daemon.ask(GetParam(), "blocked.example"));
}

TEST_P(EndToEnd, QueryNamesAreEscapedInTheLog) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    // makeQuery splits at dots alone, so the newline travels inside the first label. Written raw,
    // it would start a new log line that looks like a genuine entry with its own time.
    ASSERT_TRUE(daemon.ask(GetParam(), makeQuery("evil\n2026-01-01T00:00:00Z.example", 1)));
    EXPECT_EQ(daemon.process->terminate(), 0);
    // The newline is byte 10 and appears as a backslash with three decimal digits, \010, directly
    // followed by the 2026 of the name. The name is also logged in lower case, hence the t and z.
    EXPECT_NE(daemon.process->log().find(" evil\\0102026-01-01t00:00:00z.example type 1: "),
              std::string::npos)
        << daemon.process->log();
}

TEST_P(EndToEnd, AListEditIsAnsweredWithinAFewSeconds) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    auto answer = [&](const std::string& name) {
        const auto reply = daemon.ask(GetParam(), name);
        return reply ? reply->address() + "/" + std::to_string(reply->rcode) : std::string("none");
    };
    EXPECT_EQ(answer("added.example"), "/2");
    // The temporary stream is destroyed at the end of this statement, which flushes the new line
    // to disk before polling starts.
    std::ofstream(daemon.dir.file("master-blocklist.txt"), std::ios::app) << "added.example\n";
    EXPECT_TRUE(eventually([&] { return answer("added.example") == "127.0.0.1/0"; }, 15s));
    // Replaces the whole list where the step above appended to it, so removal is tested as well as
    // addition. Once blocked.example is gone the new list is in force, and the last check needs no
    // polling.
    daemon.dir.write("master-blocklist.txt", "other.example\n");
    EXPECT_TRUE(eventually([&] { return answer("blocked.example") == "/2"; }, 15s));
    EXPECT_EQ(answer("www.other.example"), "127.0.0.1/0");
}

// Names the runs by transport, so a failure reads as ending in /udp or /tcp and not in an index.
INSTANTIATE_TEST_SUITE_P(Transports, EndToEnd, ::testing::Values(Transport::udp, Transport::tcp),
                         [](const auto& info) { return std::string(name(info.param)); });

// A pause window that begins and ends while the daemon runs, with no file
// changing in between: the timer notices both edges.
TEST(EndToEndPause, WindowOpensAndCloses) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Starts after start-up, so the first check (5 s) opens it and the second
    // (10 s) closes it.
    Daemon daemon({}, [&](TempDir& dir) {
        // The file holds start and end as seconds since the epoch, here a window of six seconds.
        // It has to span a 5 s check, or the daemon could miss the pause.
        dir.write("paused.until", std::to_string(now + 3) + " " + std::to_string(now + 9) + "\n");
    });
    ASSERT_TRUE(daemon.ready());
    // A missing reply becomes -1, which matches no rcode, so a lost datagram makes the polling
    // below try again.
    auto rcode = [&] {
        const auto reply = daemon.ask(Transport::udp, "blocked.example");
        return reply ? int(reply->rcode) : -1;
    };
    auto health = [&] {
        const auto reply = daemon.ask(Transport::tcp, "health.steward-dns.invalid");
        return reply ? reply->address() : std::string();
    };
    // This must run before the window opens, so it relies on the daemon being ready within about 3
    // s of the time taken above.
    EXPECT_EQ(rcode(), 0);
    // While paused, the blocked name is treated like any other and forwarded. With nobody to ask,
    // that shows as rcode 2.
    ASSERT_TRUE(eventually([&] { return rcode() == 2; }, 20s)) << daemon.process->log();
    EXPECT_EQ(health(), "127.0.0.53"); // answered even while paused
    ASSERT_TRUE(eventually([&] { return rcode() == 0; }, 20s)) << daemon.process->log();
    EXPECT_EQ(daemon.process->terminate(), 0);
    EXPECT_NE(daemon.process->log().find(", PAUSED ("), std::string::npos);
}

TEST(EndToEndTcp, AnswersPipelinedQueriesInOrderAndClosesOnAnEmptyFrame) {
    Daemon daemon;
    ASSERT_TRUE(daemon.ready());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(daemon.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Limits each recv to 3 s, so a connection that stays open cannot hang the test.
    timeval limit{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Bytes stream;
    // Each query gets its length in front as two bytes, high byte first. The one for x.ads.example
    // is 31 bytes long, so its prefix is 0x00 0x1F.
    for (const auto& query :
         {makeQuery("x.ads.example", 1, 1), makeQuery("blocked.example", 1, 2)}) {
        stream.push_back(static_cast<std::uint8_t>(query.size() >> 8));
        stream.push_back(static_cast<std::uint8_t>(query.size()));
        stream.insert(stream.end(), query.begin(), query.end());
    }
    // A frame of length zero, sent together with the queries. Both must still be answered before
    // the connection closes.
    stream.push_back(0);
    stream.push_back(0);
    // One send puts both queries and the empty frame on the wire before any reply is read, which
    // is what makes them pipelined.
    ASSERT_EQ(::send(fd, stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
    Bytes received;
    std::uint8_t chunk[512];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        received.insert(received.end(), chunk, chunk + n);
    ::close(fd); // the loop ended because the daemon closed after the empty frame
    std::vector<Reply> replies;
    // TCP keeps no message boundaries, so the bytes are gathered first and then cut by their
    // length prefixes. The assertion on the length comes before the iterators are formed, because
    // a bad prefix would otherwise read past the buffer.
    for (size_t at = 0; at + 2 <= received.size();) {
        const size_t length = received[at] << 8 | received[at + 1];
        ASSERT_LE(at + 2 + length, received.size());
        replies.push_back(
            *parseReply(Bytes(received.begin() + at + 2, received.begin() + at + 2 + length)));
        at += 2 + length;
    }
    ASSERT_EQ(replies.size(), 2u);
    // The two queries have different ids and different blocking addresses, so swapped replies
    // would fail on both counts.
    EXPECT_EQ(replies[0].id, 1);
    EXPECT_EQ(replies[0].address(), "0.0.0.0");
    EXPECT_EQ(replies[1].id, 2);
    EXPECT_EQ(replies[1].address(), "127.0.0.1");
}

TEST(EndToEndStart, UnknownArgumentsAreReportedAndIgnored) {
    Daemon daemon({"--quiet"});
    ASSERT_TRUE(daemon.ready());
    const std::string log = daemon.process->log();
    // The message is 25 characters long with its newline, and it must be the very first thing in
    // the log.
    EXPECT_EQ(log.substr(0, 25), "unknown argument --quiet\n");
    // The counts follow from the files written by Daemon: two lines in the main blocklist and one
    // in each of the other lists. Changing those defaults means changing this text.
    EXPECT_NE(log.find(" steward-dns: lists loaded: 2 blocked, 1 ads, 1 exceptions, 1 SafeSearch "
                       "names ("),
              std::string::npos);
    EXPECT_EQ(daemon.process->terminate(), 0);
}

// A start that must fail. The placeholder is needed because the port is chosen at run time, and it
// is replaced in both the arguments and the expected line.
struct BindFailure {
    const char* label;
    std::vector<std::string> arguments; // "PORT" stands for a port held by the test
    int holdType;                       // 0: nothing held
    const char* bindLine;               // expected "cannot bind" line, or empty
};

TEST(EndToEndStart, ExitsWithStatusOneWhenItCannotListen) {
    // The first address has an octet above 255. The other two rows hold the port for one protocol
    // at a time, so a daemon that could bind just one of its two sockets must still give up.
    const std::vector<BindFailure> rows = {
        {"listen address is not numeric", {"--listen", "1.2.3.256", "--port", "PORT"}, 0, ""},
        {"UDP port taken", {"--port", "PORT"}, SOCK_DGRAM, "cannot bind 127.0.0.1:PORT ("},
        {"TCP port taken", {"--port", "PORT"}, SOCK_STREAM, "cannot bind 127.0.0.1:PORT ("},
    };
    for (const auto& row : rows) {
        TempDir dir;
        dir.write("store.json", "{}");
        const std::uint16_t port = test::freeLoopbackPort();
        int holder = -1;
        if (row.holdType != 0) {
            // The holder stays open until the row's checks are done; closing it sooner would free
            // the port while the daemon is starting.
            holder = ::socket(AF_INET, row.holdType, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            if (row.holdType == SOCK_STREAM)
                ::listen(holder, 1);
        }
        std::vector<std::string> arguments = {"--dir", dir.path()};
        for (const auto& argument : row.arguments)
            arguments.push_back(argument == "PORT" ? std::to_string(port) : argument);
        DaemonProcess process(arguments, {"STEWARD_DNS_STORE=" + dir.file("store.json")});
        EXPECT_EQ(process.waitExit(), 1) << row.label;
        const std::string log = process.log();
        EXPECT_NE(log.find("steward-dns: not started: could not listen\n"), std::string::npos)
            << row.label << "\n"
            << log;
        // Puts the real port into the expected line, so a complaint about some other port does not
        // pass.
        std::string bindLine = row.bindLine;
        if (const auto at = bindLine.find("PORT"); at != std::string::npos)
            bindLine.replace(at, 4, std::to_string(port));
        EXPECT_NE(log.find(bindLine), std::string::npos) << row.label << "\n" << log;
        // Even with one socket bound, the daemon must not announce that it is listening, since
        // ready() relies on that line.
        EXPECT_EQ(log.find("listening on"), std::string::npos) << row.label;
        if (holder >= 0)
            ::close(holder);
    }
}

} // namespace
} // namespace steward::dns
