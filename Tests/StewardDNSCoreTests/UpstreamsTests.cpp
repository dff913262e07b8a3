#include "StewardDNSCore/Upstreams.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

const std::vector<Upstream> primary{{"192.0.2.1", 53}};
const std::vector<Upstream> corp{{"10.0.0.1", 53}};
const std::vector<Upstream> lab{{"10.0.1.1", 53}, {"10.0.1.2", 53}};

const Upstreams table{primary,
                      {{"corp.example", corp},
                       {"lab.corp.example", lab},
                       {"empty.corp.example", {}},
                       {"other.example", {}}}};

struct ChoiceCase {
    const char* name;
    std::vector<Upstream> expected;
};

class ChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceTable, PicksTheLongestMatchingDomain) {
    EXPECT_EQ(table.servers(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Upstreams, ChoiceTable,
    ::testing::Values(ChoiceCase{"corp.example", corp}, ChoiceCase{"www.corp.example", corp},
                      ChoiceCase{"lab.corp.example", lab}, ChoiceCase{"a.b.lab.corp.example", lab},
                      // An empty list is passed over for a shorter match or the primary.
                      ChoiceCase{"x.empty.corp.example", corp},
                      ChoiceCase{"x.other.example", primary},
                      // Whole labels only.
                      ChoiceCase{"xcorp.example", primary}, ChoiceCase{"corp.example.net", primary},
                      ChoiceCase{"example", primary}, ChoiceCase{"", primary},
                      // Exact and case-sensitive: query names arrive lower-cased.
                      ChoiceCase{"www.CORP.example", primary}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Upstreams, NoPrimaryGivesAnEmptyList) {
    const Upstreams none{{}, {{"corp.example", corp}}};
    EXPECT_TRUE(none.servers("a.test").empty());
    EXPECT_EQ(none.servers("a.corp.example"), corp);
}

TEST(Upstreams, EqualityCoversOrderAndScopes) {
    const Upstreams a{{{"1.1.1.1", 53}, {"8.8.8.8", 53}}, {}};
    Upstreams b{{{"8.8.8.8", 53}, {"1.1.1.1", 53}}, {}};
    EXPECT_NE(a, b);
    b.primary = a.primary;
    EXPECT_EQ(a, b);
    b.scoped["x.test"] = corp;
    EXPECT_NE(a, b);
    EXPECT_NE(Upstream("1.1.1.1", 53), Upstream("1.1.1.1", 5353));
}

struct SelfCase {
    const char* host;
    const char* listen;
    bool self;
    std::uint16_t port = 53;       // the upstream's
    std::uint16_t listenPort = 53; // the daemon's
};

class SelfTable : public ::testing::TestWithParam<SelfCase> {};

TEST_P(SelfTable, RecognisesParsedAddresses) {
    const auto& row = GetParam();
    EXPECT_EQ(pointsBackAtDaemon(row.host, row.port, row.listen, row.listenPort), row.self)
        << row.host << ":" << row.port << " listening on " << row.listen << ":" << row.listenPort;
}

INSTANTIATE_TEST_SUITE_P(
    Upstreams, SelfTable,
    ::testing::Values(
        // The daemon's own address, however it is spelt.
        SelfCase{"127.0.0.1", "127.0.0.1", true}, SelfCase{"127.1", "127.0.0.1", true},
        SelfCase{"2130706433", "127.0.0.1", true}, SelfCase{"0x7f.0.0.1", "127.0.0.1", true},
        SelfCase{"::ffff:127.0.0.1", "127.0.0.1", true}, SelfCase{"::1", "::1", true},
        SelfCase{"0:0:0:0:0:0:0:1", "::1", true}, SelfCase{"192.168.1.5", "192.168.1.5", true},
        SelfCase{"::ffff:192.168.1.5", "192.168.1.5", true},
        SelfCase{"2001:db8::0:1", "2001:db8::1", true},
        SelfCase{"192.168.1.6", "192.168.1.5", false},
        // The unspecified addresses reach this machine, whatever the port.
        SelfCase{"0.0.0.0", "127.0.0.1", true}, SelfCase{"0", "127.0.0.1", true},
        SelfCase{"::", "127.0.0.1", true}, SelfCase{"::ffff:0.0.0.0", "127.0.0.1", true},
        SelfCase{"0.0.0.0", "127.0.0.1", true, 5353},
        // systemd-resolved's stubs forward to the daemon once protection is on.
        SelfCase{"127.0.0.53", "127.0.0.1", true}, SelfCase{"127.0.0.54", "127.0.0.1", true},
        // Other local resolvers are upstreams of their own.
        SelfCase{"127.0.1.1", "127.0.0.1", false}, SelfCase{"127.255.255.254", "127.0.0.1", false},
        SelfCase{"::1", "127.0.0.1", false}, SelfCase{"::ffff:7f00:2", "127.0.0.1", false},
        SelfCase{"127.0.0.1", "::1", false},
        // Same address, another port: another server.
        SelfCase{"127.0.0.1", "127.0.0.1", false, 53, 5353},
        SelfCase{"127.0.0.1", "127.0.0.1", true, 5353, 5353},
        // Listening everywhere: every loopback address at the daemon's port.
        SelfCase{"127.0.1.1", "0.0.0.0", true}, SelfCase{"::1", "::", true},
        SelfCase{"127.0.1.1", "0.0.0.0", false, 53, 5353},
        // Ordinary servers, and texts that only look loopback-ish.
        SelfCase{"192.0.2.1", "127.0.0.1", false}, SelfCase{"2001:4860:4860::8888", "::1", false},
        SelfCase{"128.0.0.1", "127.0.0.1", false}, SelfCase{"::2", "127.0.0.1", false},
        SelfCase{"::127.0.0.1", "127.0.0.1", false},
        // Not numeric: never used by the socket layer either.
        SelfCase{"localhost", "127.0.0.1", false}, SelfCase{"", "127.0.0.1", false},
        SelfCase{"1.2.3.4", "not-an-address", false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

} // namespace
} // namespace steward::dns
