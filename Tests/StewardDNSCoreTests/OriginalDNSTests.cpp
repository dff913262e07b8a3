/*
 * Follows the path from the kernel's route tables to the recorded DNS servers and back. The
 * default route readers give interface names, text combines these with the servers into
 * tab-separated lines, and allAddresses reads the servers from that result. The table rows model
 * whole machines as text, so no real route files are needed. A last test covers the line reader on
 * malformed input.
 */
#include "StewardDNSCore/OriginalDNS.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

const std::string kRouteTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// A link's own network, which is not a default route.
const std::string kIpv4LinkRoute = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// Destination and mask are both zero, which makes this the default route. Addresses are hex in
// little-endian order: 010200C0 is 192.0.2.1.
const std::string kIpv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
const std::string kIpv6LinkRoute = "20010db8000000000000000000000000 40 "
                                   "00000000000000000000000000000000 00 "
                                   "00000000000000000000000000000000 00000100 00000001 00000000 "
                                   "00000001     wlan0\n";
// Here the prefix length of 00 marks the default route, and the interface name is in the last
// column.
const std::string kIpv6Default = "00000000000000000000000000000000 00 "
                                 "00000000000000000000000000000000 00 "
                                 "fe800000000000000000000000000001 00000400 00000001 00000000 "
                                 "00450003     wlan0\n";
// The kernel's own unreachable default on loopback.
const std::string kIpv6Unreachable = "00000000000000000000000000000000 00 "
                                     "00000000000000000000000000000000 00 "
                                     "00000000000000000000000000000000 ffffffff 00000001 "
                                     "00000000 00200200       lo\n";

// The two route tables and servers of one machine, with the exact file they must produce.
struct MachineCase {
    const char* name;
    std::string ipv4, ipv6;
    std::vector<std::string> servers;
    std::string file;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MachineCase& c, std::ostream* os) {
    *os << c.name;
}

class Machine : public ::testing::TestWithParam<MachineCase> {};

TEST_P(Machine, RecordsItsServersForTheDaemon) {
    const MachineCase& c = GetParam();
    std::vector<std::string> interfaces = OriginalDNS::ipv4DefaultRoutes(c.ipv4);
    // IPv4 interfaces go first, which fixes the line order in the file. An interface with both
    // default routes is passed twice, and text must write it once.
    for (const auto& name : OriginalDNS::ipv6DefaultRoutes(c.ipv6))
        interfaces.push_back(name);
    const std::string file = OriginalDNS::text(interfaces, c.servers);
    EXPECT_EQ(file, c.file);
    // Whatever the machine, the servers it used are read back from it.
    std::vector<std::string> expected = c.servers;
    if (file.empty())
        expected.clear();
    EXPECT_EQ(OriginalDNS::allAddresses(file), expected);
}

// Every interface gets the full server list, so in BothOnTwoLinks the same server stands on two
// lines but is read back once. Without a default route, a placeholder name keeps the servers from
// being lost. An interface without servers is written with the word "empty", which must read back
// as no addresses. Only when both are missing is the file empty.
INSTANTIATE_TEST_SUITE_P(
    Routes, Machine,
    ::testing::Values(
        MachineCase{"Ipv4Only",
                    kRouteTitles + kIpv4LinkRoute + kIpv4Default,
                    kIpv6Unreachable,
                    {"192.0.2.53"},
                    "eth0\t192.0.2.53\n"},
        MachineCase{"Ipv6Only",
                    kRouteTitles + kIpv4LinkRoute,
                    kIpv6LinkRoute + kIpv6Default,
                    {"2001:db8::53", "192.0.2.53"},
                    "wlan0\t2001:db8::53 192.0.2.53\n"},
        MachineCase{"BothOnOneLink",
                    kRouteTitles + "wlan0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n",
                    kIpv6Default,
                    {"192.0.2.53"},
                    "wlan0\t192.0.2.53\n"},
        MachineCase{"BothOnTwoLinks",
                    kRouteTitles + kIpv4Default,
                    kIpv6Default,
                    {"192.0.2.53"},
                    "eth0\t192.0.2.53\nwlan0\t192.0.2.53\n"},
        MachineCase{"NoRouteKeepsTheServers",
                    kRouteTitles + kIpv4LinkRoute,
                    kIpv6LinkRoute + kIpv6Unreachable,
                    {"192.0.2.53"},
                    "(no default route)\t192.0.2.53\n"},
        MachineCase{
            "NoRouteFilesUnreadable", "", "", {"192.0.2.53"}, "(no default route)\t192.0.2.53\n"},
        MachineCase{"NoRouteAndNoServers", kRouteTitles, "", {}, ""},
        MachineCase{"ARouteWithoutServers", kRouteTitles + kIpv4Default, "", {}, "eth0\tempty\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Of these lines, "\tx" lacks a name, "Wi-Fi\t" lacks a value and one has no tab, which leaves
// three. The double space in the last entry must not produce an empty address.
TEST(OriginalDNS, ReadsOnlyLinesWithATabAndTextOnBothSides) {
    const auto lines = OriginalDNS::lines("wi-fi\t192.0.2.1\n\tx\nWi-Fi\t\nno tab here\n"
                                          "eth0\tempty\nlan\t192.0.2.3  192.0.2.4\n\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].name, "wi-fi");
    EXPECT_EQ(OriginalDNS::addresses(lines[1]), std::vector<std::string>{});
    EXPECT_EQ(OriginalDNS::addresses(lines[2]),
              (std::vector<std::string>{"192.0.2.3", "192.0.2.4"}));
    EXPECT_EQ(OriginalDNS::allAddresses("a\t192.0.2.1 192.0.2.2\nb\t192.0.2.2 192.0.2.3\n"),
              (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
}

} // namespace
} // namespace steward::dns
