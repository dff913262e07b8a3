// DNS over TCP against clients that are slow on purpose: the serving side
// in-process with short limits, and the real daemon with forty dripping
// clients connected while others ask.

#include "DnsTestKit.h"
#include "StewardDNS/Sockets.h"
#include "StewardDNS/TcpServer.h"
#include "TempDir.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace steward::dns {
namespace {

using namespace testkit;
using namespace std::chrono_literals;

// A TCP connection to 127.0.0.1:port from the loopback address `from`.
int connectFrom(const char* from, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the connection within the wait (reading and
// dropping whatever it sent before).
bool closedWithin(int fd, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return false;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::uint8_t chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
}

// One framed exchange on an open connection; nothing when no reply came.
std::optional<Bytes> askOn(int fd, const Bytes& query) {
    const Bytes frame = framed(query);
    if (!sendAll(fd, frame))
        return std::nullopt;
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 3000) <= 0)
        return std::nullopt;
    const auto length = readExactly(fd, 2);
    if (!length)
        return std::nullopt;
    return readExactly(fd, static_cast<size_t>((*length)[0] << 8 | (*length)[1]));
}

// A TCP server on a free loopback port answering every query with itself.
class EchoServer {
public:
    explicit EchoServer(TcpServer::Limits limits) {
        const auto fd = bindSocket(SOCK_STREAM, "127.0.0.1", 0);
        listening = fd.value_or(-1);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length);
        port = ntohs(bound.sin_port);
        server = std::make_unique<TcpServer>(
            listening, limits, [](ByteView query) { return Bytes(query.begin(), query.end()); });
        started = server->start();
    }
    ~EchoServer() {
        server->stop();
        ::close(listening);
    }
    int listening = -1;
    std::uint16_t port = 0;
    bool started = false;
    std::unique_ptr<TcpServer> server;
};

TcpServer::Limits shortLimits() {
    TcpServer::Limits limits;
    limits.workers = 2;
    limits.connectionsPerPeer = 2;
    limits.queryDeadline = 300ms;
    limits.idleLimit = 600ms;
    return limits;
}

TEST(TcpServing, AQueryThatDripsPastItsDeadlineIsCut) {
    EchoServer echo(shortLimits());
    ASSERT_TRUE(echo.started);
    const int fd = connectFrom("127.0.0.1", echo.port);
    ASSERT_GE(fd, 0);
    // A frame announcing 100 bytes, one byte every 100 ms: each read is
    // quick, the whole query never is.
    const std::uint8_t head[2] = {0, 100};
    ASSERT_EQ(::send(fd, head, 2, 0), 2);
    bool cut = false;
    for (int i = 0; i < 50 && !cut; ++i) {
        const std::uint8_t byte = 0;
        if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            break;
        cut = closedWithin(fd, 100ms);
    }
    EXPECT_TRUE(cut || closedWithin(fd, 2s));
    ::close(fd);
}

TEST(TcpServing, AnIdleConnectionIsClosedButAnsweredQueriesKeepItOpen) {
    EchoServer echo(shortLimits());
    ASSERT_TRUE(echo.started);
    const int idle = connectFrom("127.0.0.1", echo.port);
    ASSERT_GE(idle, 0);
    EXPECT_TRUE(closedWithin(idle, 5s));
    ::close(idle);

    const int busy = connectFrom("127.0.0.1", echo.port);
    ASSERT_GE(busy, 0);
    const Bytes query = makeQuery("a.example", 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(askOn(busy, query), query) << "query " << i;
    ::close(busy);
}

// At a cap the newcomer is taken and the connection that has waited longest
// on its client makes room: the share of one address, and all connections.
TEST(TcpServing, AtACapTheLongestWaitingConnectionMakesRoom) {
    const struct {
        const char* name;
        size_t connections;
        size_t perPeer;
        const char* holders[2]; // the two connections already open, oldest first
        const char* newcomer;
    } rows[] = {
        {"one address's share", 512, 2, {"127.0.0.7", "127.0.0.7"}, "127.0.0.7"},
        {"all connections", 2, 64, {"127.0.0.7", "127.0.0.8"}, "127.0.0.9"},
    };
    const Bytes query = makeQuery("a.example", 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TcpServer::Limits limits = shortLimits();
        limits.idleLimit = 10s;
        limits.connections = row.connections;
        limits.connectionsPerPeer = row.perPeer;
        EchoServer echo(limits);
        ASSERT_TRUE(echo.started);
        // Idle since they were taken in, in the order they connected (a
        // connection whose reply is still being sent wouldn't be idle).
        const int oldest = connectFrom(row.holders[0], echo.port);
        ASSERT_GE(oldest, 0);
        const int younger = connectFrom(row.holders[1], echo.port);
        ASSERT_GE(younger, 0);
        const int newcomer = connectFrom(row.newcomer, echo.port);
        ASSERT_GE(newcomer, 0);
        EXPECT_EQ(askOn(newcomer, query), query);
        EXPECT_TRUE(closedWithin(oldest, 2s));
        EXPECT_EQ(askOn(younger, query), query);
        for (const int fd : {oldest, younger, newcomer})
            ::close(fd);
    }
}

// One local user holding every connection its address may have, idle, shuts
// nobody out: on loopback every user shares that address.
TEST(TcpServing, SixtyFourIdleConnectionsOfOneClientLeaveRoomForAnother) {
    const TcpServer::Limits limits; // the daemon's own
    ASSERT_EQ(limits.connectionsPerPeer, 64u);
    EchoServer echo(limits);
    ASSERT_TRUE(echo.started);
    const Bytes query = makeQuery("a.example", 1);
    std::vector<int> held;
    for (size_t i = 0; i < limits.connectionsPerPeer; ++i) {
        const int fd = connectFrom("127.0.0.1", echo.port);
        ASSERT_GE(fd, 0) << i;
        held.push_back(fd);
    }
    // The last one answered: the server has taken in all of them.
    EXPECT_EQ(askOn(held.back(), query), query);
    const int other = connectFrom("127.0.0.1", echo.port);
    ASSERT_GE(other, 0);
    EXPECT_EQ(askOn(other, query), query);
    for (const int fd : held)
        ::close(fd);
    ::close(other);
}

// Forty clients that keep a query half-sent hold no thread: everyone else is
// still answered at once, over TCP and UDP.
TEST(TcpServing, FortySlowClientsDoNotStarveTheDaemon) {
    TempDir dir;
    dir.write("master-blocklist.txt", "blocked.example\n");
    dir.write("store.json", "{}");
    const std::uint16_t port = test::freeLoopbackPort();
    DaemonProcess daemon({"--port", std::to_string(port), "--dir", dir.path()},
                         {"STEWARD_DNS_STORE=" + dir.file("store.json")});
    ASSERT_TRUE(daemon.waitForLog("listening on 127.0.0.1:" + std::to_string(port)));

    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.0.1." + std::to_string(i + 1);
        const int fd = connectFrom(from.c_str(), port);
        ASSERT_GE(fd, 0) << from;
        const std::uint8_t head[3] = {0, 200, 0x12};
        ASSERT_EQ(::send(fd, head, sizeof head, 0), 3);
        slow.push_back(fd);
    }
    for (int round = 0; round < 3; ++round) {
        for (const int fd : slow) {
            const std::uint8_t byte = 0x34;
            ::send(fd, &byte, 1, MSG_NOSIGNAL);
        }
        for (const Transport transport : {Transport::tcp, Transport::udp}) {
            const auto raw = exchange(transport, "127.0.0.1", port,
                                      makeQuery("blocked.example", 1, std::uint16_t(round + 1)));
            ASSERT_TRUE(raw) << name(transport) << " round " << round;
            EXPECT_EQ(parseReply(*raw)->address(), "127.0.0.1");
        }
    }
    for (const int fd : slow)
        ::close(fd);
    EXPECT_EQ(daemon.terminate(), 0);
}

} // namespace
} // namespace steward::dns
