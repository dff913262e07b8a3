#include "DnsTestKit.h"
#include "StewardDNS/Forwarding.h"
#include "StewardDNS/WorkPool.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

using namespace testkit;

std::optional<Bytes> forward(Transport transport, const Bytes& query,
                             const std::vector<Upstream>& servers) {
    const ForwardTimeouts quick{1, 1};
    return transport == Transport::udp ? forwardUDP(query, servers, quick)
                                       : forwardTCP(query, servers, quick);
}

class ForwardingTest : public ::testing::TestWithParam<Transport> {};

TEST_P(ForwardingTest, FirstServerThatAnswersWins) {
    FakeUpstream silent("127.0.0.1", 0, "192.0.2.1");
    FakeUpstream live("127.0.0.1", 0, "192.0.2.2");
    ASSERT_TRUE(silent.ok() && live.ok());
    silent.silent = true;
    const std::uint16_t closed = freePort(); // nothing listens there
    const Bytes query = makeQuery("www.example.org", 1, 0x4242);

    const auto reply = forward(GetParam(), query,
                               {{"127.0.0.1", closed},
                                {"not-an-address", 53},
                                {"127.0.0.1", silent.port()},
                                {"127.0.0.1", live.port()}});
    ASSERT_TRUE(reply);
    const auto parsed = parseReply(*reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id, 0x4242);
    EXPECT_EQ(parsed->address(), "192.0.2.2");
    EXPECT_EQ(silent.received, 1);
    EXPECT_EQ(live.received, 1);
}

TEST_P(ForwardingTest, NoServerLeftGivesNothing) {
    FakeUpstream silent;
    silent.silent = true;
    const Bytes query = makeQuery("www.example.org", 1);
    EXPECT_FALSE(forward(GetParam(), query, {}));
    EXPECT_FALSE(forward(GetParam(), query, {{"127.0.0.1", silent.port()}}));
}

INSTANTIATE_TEST_SUITE_P(Transports, ForwardingTest,
                         ::testing::Values(Transport::udp, Transport::tcp),
                         [](const auto& info) { return std::string(name(info.param)); });

TEST(WorkPool, RefusesItemsBeyondItsBound) {
    std::mutex gate;
    std::unique_lock hold(gate);
    std::atomic<bool> started{false};
    std::atomic<int> ran{0};
    WorkPool pool(1, 2);
    ASSERT_TRUE(pool.trySubmit([&] {
        started = true;
        std::lock_guard wait(gate);
        ++ran;
    }));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    auto item = [&] { ++ran; };
    EXPECT_TRUE(pool.trySubmit(item));
    EXPECT_TRUE(pool.trySubmit(item));
    EXPECT_FALSE(pool.trySubmit(item));
    hold.unlock();
    ASSERT_TRUE(eventually([&] { return ran == 3; }));
    EXPECT_TRUE(pool.trySubmit(item));
}

} // namespace
} // namespace steward::dns
