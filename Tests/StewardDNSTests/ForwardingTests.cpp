/*
 * Sends queries through both forwarding paths to fake upstreams on loopback, and checks whose
 * answer comes back and under which id. One helper hides the difference between the transports:
 * TCP returns the reply directly, while UDP hands the query to a forwarder that answers later to a
 * client socket. That difference shows when no server is left: TCP yields no value, UDP yields a
 * SERVFAIL packet. The final test drives the UDP forwarder without the helper, to fill it up to
 * its limit.
 */
#include "DnsTestKit.h"
#include "StewardDNS/Forwarding.h"
#include "StewardDNS/UdpForwarder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::dns {
namespace {

using namespace testkit;
using namespace std::chrono_literals;

// A client socket on loopback that the forwarder answers to.
struct Client {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_storage address{};
    socklen_t length = sizeof(sockaddr_in);

    // The port stays 0 for the bind, so the kernel picks a free one. getsockname then writes that
    // port into the address, which is what the forwarder gets as the place to answer; without it
    // the address would still say port 0.
    Client() {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Client() { ::close(fd); }

    // A time-out and a poll error both come back as no value. An empty datagram is different: it
    // gives an empty byte vector.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout) const {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
            return std::nullopt;
        // No UDP datagram is longer than 65535 bytes, so nothing is cut off before the resize.
        Bytes buffer(65535);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0)
            return std::nullopt;
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }
};

class Forwarding : public ::testing::TestWithParam<Transport> {
protected:
    // One forward over the transport under test, with 1-second time-outs.
    std::optional<Bytes> forward(const Bytes& query, const std::vector<Upstream>& servers) {
        if (GetParam() == Transport::tcp)
            return forwardTCP(query, servers, 1);
        // The second argument is the number of forwards held at once; 16 is ample for the single
        // one made here.
        UdpForwarder forwarder(1, 16, 1);
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        Client client;
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(forwarder.forward(query, servers, sender, client.address, client.length));
        // The forwarder works in the background, so the reply is awaited before the sender socket
        // is closed. Ten seconds leaves room for several servers to use up their 1-second
        // time-outs first.
        auto reply = client.receive(10s);
        ::close(sender);
        return reply;
    }
};

TEST_P(Forwarding, FirstServerThatAnswersWins) {
    FakeUpstream silent("127.0.0.1", 0, "192.0.2.1");
    FakeUpstream live("127.0.0.1", 0, "192.0.2.2");
    ASSERT_TRUE(silent.ok() && live.ok());
    silent.silent = true;
    const std::uint16_t closed = test::freeLoopbackPort(); // nothing listens there
    const Bytes query = makeQuery("www.example.org", 1, 0x4242);

    const auto reply = forward(query, {{"127.0.0.1", closed},
                                       {"not-an-address", 53},
                                       {"127.0.0.1", silent.port()},
                                       {"127.0.0.1", live.port()}});
    ASSERT_TRUE(reply);
    const auto parsed = parseReply(*reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id, 0x4242);
    EXPECT_EQ(parsed->address(), "192.0.2.2");
    // One query each: the silent server is not tried again before the next one is asked.
    EXPECT_EQ(silent.received, 1);
    EXPECT_EQ(live.received, 1);
}

TEST_P(Forwarding, NoServerLeft) {
    FakeUpstream silent;
    silent.silent = true;
    const Bytes query = makeQuery("www.example.org", 1, 0x77);
    // An empty list and a list whose only server times out must end the same way for the client.
    for (const auto& servers :
         {std::vector<Upstream>{}, std::vector<Upstream>{{"127.0.0.1", silent.port()}}}) {
        const auto reply = forward(query, servers);
        if (GetParam() == Transport::tcp) {
            EXPECT_FALSE(reply); // the caller answers SERVFAIL
        } else {
            ASSERT_TRUE(reply);
            const auto parsed = parseReply(*reply);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->id, 0x77);
            // Response code 2 is SERVFAIL; the id still has to be the client's, or the client
            // would not match it to its query.
            EXPECT_EQ(parsed->rcode, 2);
        }
    }
}

TEST_P(Forwarding, EachUpstreamQueryHasItsOwnRandomId) {
    FakeUpstream upstream("127.0.0.1", 0, "192.0.2.9");
    ASSERT_TRUE(upstream.ok());
    const Bytes query = makeQuery("www.example.org", 1, 0x1234);
    // Over UDP each round builds a new forwarder, so ids that started from the same value in each
    // instance would also show up here as sixteen equal ones.
    for (int i = 0; i < 16; ++i) {
        const auto reply = forward(query, {{"127.0.0.1", upstream.port()}});
        ASSERT_TRUE(reply);
        const auto parsed = parseReply(*reply);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->id, 0x1234); // the client's own id comes back
        EXPECT_EQ(parsed->address(), "192.0.2.9");
    }
    const auto ids = upstream.receivedIds();
    ASSERT_EQ(ids.size(), 16u);
    // The client's id never decides what goes upstream: sixteen draws of
    // sixteen bits are all the same only by a chance of one in 2^240.
    EXPECT_GT(std::set<std::uint16_t>(ids.begin(), ids.end()).size(), 1u);
}

TEST_P(Forwarding, ReplyUnderTheClientsIdIsNotTaken) {
    // A forger who saw the client's query knows its id, not the upstream one.
    FakeUpstream forger("127.0.0.1", 0, "192.0.2.66");
    FakeUpstream live("127.0.0.1", 0, "192.0.2.2");
    ASSERT_TRUE(forger.ok() && live.ok());
    // The first server answers under the client's id instead of the id it was asked with. The
    // forward must pass over that reply and still obtain the second server's address.
    forger.replyId = 0x4242;
    const Bytes query = makeQuery("www.example.org", 1, 0x4242);
    const auto reply = forward(query, {{"127.0.0.1", forger.port()}, {"127.0.0.1", live.port()}});
    const auto ids = forger.receivedIds();
    ASSERT_EQ(ids.size(), 1u);
    // In one run out of 65536 the two ids are equal, and the first server's reply is then a proper
    // match, so the checks below would not apply.
    if (ids[0] == 0x4242)
        GTEST_SKIP() << "the random id happened to equal the client's";
    ASSERT_TRUE(reply);
    const auto parsed = parseReply(*reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id, 0x4242);
    EXPECT_EQ(parsed->address(), "192.0.2.2");
    EXPECT_EQ(live.received, 1);
}

// Runs each case above once per transport. The name becomes part of the test's name, where only
// letters, digits and underscores may be used.
INSTANTIATE_TEST_SUITE_P(Transports, Forwarding, ::testing::Values(Transport::udp, Transport::tcp),
                         [](const auto& info) { return std::string(name(info.param)); });

TEST(UdpForwarder, RefusesForwardsBeyondItsBound) {
    FakeUpstream silent;
    silent.silent = true;
    UdpForwarder forwarder(1, 2, 1);
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    Client client;
    const Bytes query = makeQuery("www.example.org", 1);
    const std::vector<Upstream> servers = {{"127.0.0.1", silent.port()}};
    EXPECT_TRUE(forwarder.forward(query, servers, sender, client.address, client.length));
    // The same query from the same client counts as a second forward; the two are not merged.
    EXPECT_TRUE(forwarder.forward(query, servers, sender, client.address, client.length));
    EXPECT_FALSE(forwarder.forward(query, servers, sender, client.address, client.length));
    // Once the two time out (SERVFAIL each), there is room again.
    EXPECT_TRUE(client.receive(5s));
    EXPECT_TRUE(client.receive(5s));
    // The room may come free slightly after the reply has gone out, so this tries repeatedly
    // instead of once.
    EXPECT_TRUE(eventually(
        [&] { return forwarder.forward(query, servers, sender, client.address, client.length); }));
    ::close(sender);
}

} // namespace
} // namespace steward::dns
