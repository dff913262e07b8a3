/*
 * Builds tables of upstream servers from made-up system settings and compares them with what is
 * expected: primary servers, and servers for single domains. The settings come from one of two
 * stores, a JSON file of keys or a set of resolv.conf and route files, and both pass through the
 * same reading step, which leaves out the daemon's own listen address. Servers recorded in
 * "dns-original.txt" come before what the system names now. The last test repeats the refresh on
 * shared state, where the result depends on the table already held.
 */
#include "StewardDNS/Daemon.h"
#include "StewardDNS/NetworkDNS.h"
#include "StewardDNS/NetworkStore.h"
#include "StewardDNSCore/OriginalDNS.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

using testkit::TempDir;

// One made-up system and the table it must give. The order of the primary servers matters; the
// scoped map goes from a match domain to its servers.
struct DiscoveryCase {
    const char* label;
    std::string store;    // JSON
    std::string original; // "dns-original.txt", empty for none
    std::vector<std::string> primary;
    std::map<std::string, std::vector<std::string>> scoped;
};

// Discovery finds addresses without ports, so each expected server is given the DNS port.
std::vector<Upstream> on53(const std::vector<std::string>& hosts) {
    std::vector<Upstream> list;
    for (const auto& host : hosts)
        list.emplace_back(host, 53);
    return list;
}

TEST(NetworkDiscovery, FollowsTheOrderOfPreference) {
    // The start of a JSON object, with a trailing comma so that a case can add its own keys. It
    // makes S1 the primary service and names it "Wi-Fi", the name looked up in "dns-original.txt".
    const std::string wifi = R"("State:/Network/Global/IPv4": {"PrimaryService": "S1"},
        "Setup:/Network/Service/S1": {"UserDefinedName": "Wi-Fi"},)";
    const std::vector<DiscoveryCase> cases = {
        {"original servers win over a system that names only the daemon",
         "{" + wifi + R"("State:/Network/Global/DNS": {"ServerAddresses": ["10.9.9.9"]}})",
         "Ethernet\t192.0.2.7\nWi-Fi\t192.0.2.1  192.0.2.2 10.9.9.9\n",
         {"192.0.2.1", "192.0.2.2"},
         {}},
        {"empty falls through to the setup entry",
         "{" + wifi +
             R"("Setup:/Network/Service/S1/DNS": {"ServerAddresses": ["10.9.9.9", "192.0.2.3"]},
            "State:/Network/Service/S1/DNS": {"ServerAddresses": ["192.0.2.4"]},
            "State:/Network/Global/DNS": {"ServerAddresses": ["192.0.2.5"]}})",
         "Wi-Fi\tempty\n",
         {"192.0.2.3"},
         {}},
        {"then the state entry",
         "{" + wifi + R"("Setup:/Network/Service/S1/DNS": {"ServerAddresses": ["::"]},
            "State:/Network/Service/S1/DNS": {"ServerAddresses": ["192.0.2.4"]},
            "State:/Network/Global/DNS": {"ServerAddresses": ["192.0.2.5"]}})",
         "",
         {"192.0.2.4"},
         {}},
        {"then the global entry, without the daemon itself in any spelling",
         "{" + wifi + R"("State:/Network/Global/DNS": {"ServerAddresses":
            ["168364297", "::ffff:10.9.9.9", "0.0.0.0", "::", "127.0.0.53", "192.0.2.5"]}})",
         "Wi-Fi\tempty\nWi-Fi\t10.9.9.9\n",
         {"192.0.2.5"},
         {}},
        {"a local resolver on another loopback address is an upstream",
         R"({"State:/Network/Global/DNS": {"ServerAddresses": ["127.0.1.1", "::1"]}})",
         "",
         {"127.0.1.1", "::1"},
         {}},
        {"the IPv6 primary service when there is no IPv4 one",
         R"({"State:/Network/Global/IPv6": {"PrimaryService": "S6"},
            "State:/Network/Service/S6/DNS": {"ServerAddresses": ["2001:db8::53"]}})",
         "",
         {"2001:db8::53"},
         {}},
        {"the listen address is never an upstream",
         R"({"State:/Network/Global/DNS": {"ServerAddresses": ["10.9.9.9", "192.0.2.6"]}})",
         "",
         {"192.0.2.6"},
         {}},
        {"values of the wrong type count as absent",
         R"({"State:/Network/Global/IPv4": {"PrimaryService": ["S1"]},
            "State:/Network/Global/DNS": {"ServerAddresses": "192.0.2.1"}})",
         "",
         {},
         {}},
        {"split DNS: lower-cased domains, later keys win, empty lists passed over",
         R"({"State:/Network/Global/DNS": {"ServerAddresses": ["192.0.2.1"]},
            "State:/Network/Service/VPN/DNS": {"ServerAddresses": ["192.0.2.20"],
                "SupplementalMatchDomains": ["Corp.EXAMPLE", "", "lab.example"]},
            "State:/Network/Service/VPN2/DNS": {"ServerAddresses": ["192.0.2.30"],
                "SupplementalMatchDomains": ["lab.example"]},
            "State:/Network/Service/Dead/DNS": {"ServerAddresses": ["10.9.9.9"],
                "SupplementalMatchDomains": ["dead.example"]},
            "Setup:/Network/Service/X/DNS": {"ServerAddresses": ["192.0.2.40"],
                "SupplementalMatchDomains": ["setup.example"]}})",
         "",
         {"192.0.2.1"},
         {{"corp.example", {"192.0.2.20"}}, {"lab.example", {"192.0.2.30"}}}},
        {"a store that cannot be read gives an empty table", "not json", "", {}, {}},
    };
    for (const auto& row : cases) {
        TempDir dir;
        dir.write("store.json", row.store);
        // Without recorded servers the file is missing altogether, not empty.
        if (!row.original.empty())
            dir.write("dns-original.txt", row.original);
        const auto store = makeJsonFileStore(dir.file("store.json"));
        const Upstreams table = NetworkDNS::read(*store, {dir.path(), "10.9.9.9"});
        EXPECT_EQ(table.primary, on53(row.primary)) << row.label;
        // In the split DNS row, "lab.example" is claimed by VPN and VPN2 and goes to VPN2, the
        // later key. "dead.example" disappears because its only server is the daemon itself,
        // "setup.example" because it stands under a Setup key, and the empty domain is passed
        // over.
        std::map<std::string, std::vector<Upstream>> scoped;
        for (const auto& [domain, hosts] : row.scoped)
            scoped[domain] = on53(hosts);
        EXPECT_EQ(table.scoped, scoped) << row.label;
    }
}

TEST(NetworkDiscovery, MissingStoreFileGivesAnEmptyTable) {
    const auto store = makeJsonFileStore("/nonexistent/store.json");
    // A missing store and a missing directory are no error: the result equals a default-made
    // table.
    EXPECT_EQ(NetworkDNS::read(*store, {"/nonexistent", "127.0.0.1"}), Upstreams{});
}

TEST(NetworkDiscovery, OriginalServersMatchTheServiceNameExactly) {
    TempDir dir;
    // Only the last line counts. The others differ in case, have a blank after the name, have no
    // name, have no address after the tab, or have no tab at all. A matching line with nothing
    // after its tab does not end the search.
    dir.write("dns-original.txt", "wi-fi\t192.0.2.1\nWi-Fi \t192.0.2.2\n\tx\nWi-Fi\t\n"
                                  "no tab here\nWi-Fi\t192.0.2.3\t192.0.2.4\n");
    // Everything after the first tab belongs to the address part, so the
    // matching line's part is "192.0.2.3\t192.0.2.4", split at spaces only.
    EXPECT_EQ(NetworkDNS::originalManualDNS("Wi-Fi", {dir.path(), "127.0.0.1"}),
              on53({"192.0.2.3\t192.0.2.4"}));
    dir.write("dns-original.txt", "Wi-Fi\t127.0.0.1 0.0.0.0\nWi-Fi\t192.0.2.9\n");
    EXPECT_EQ(NetworkDNS::originalManualDNS("Wi-Fi", {dir.path(), "127.0.0.1"}), on53({}));
    // The address text is not checked for its form, as the tab case above shows, so it is the
    // invalid UTF-8 byte that makes this yield nothing.
    dir.write("dns-original.txt", "Wi-Fi\t192.0.2.9\xff\n");
    EXPECT_EQ(NetworkDNS::originalManualDNS("Wi-Fi", {dir.path(), "127.0.0.1"}), on53({}));
}

TEST(ResolvConfStore, ReadsNameserversAndFallsBackFromTheLocalStub) {
    struct Row {
        const char* label;
        std::string resolvConf, resolvedFile;
        std::vector<std::string> primary;
    };
    const std::vector<Row> rows = {
        {"plain file",
         "# comment\nsearch example\nnameserver 192.0.2.1\n nameserver\t2001:db8::1 ; x\n",
         "",
         {"192.0.2.1", "2001:db8::1"}},
        {"only the stub: resolved's own upstreams",
         "nameserver 127.0.0.53\noptions edns0\n",
         "nameserver 192.0.2.7\nnameserver 192.0.2.8\n",
         {"192.0.2.7", "192.0.2.8"}},
        {"the stub among others: the stub dropped",
         "nameserver 127.0.0.53\nnameserver 192.0.2.9\n",
         "nameserver 192.0.2.7\n",
         {"192.0.2.9"}},
        {"a network manager's local resolver, and the daemon itself dropped",
         "nameserver 127.0.1.1\nnameserver 127.0.0.1\n",
         "",
         {"127.0.1.1"}},
        {"commented-out servers", "#nameserver 192.0.2.1\n;nameserver 192.0.2.2\n", "", {}},
    };
    for (const auto& row : rows) {
        TempDir dir;
        dir.write("resolv.conf", row.resolvConf);
        dir.write("resolved.conf", row.resolvedFile);
        // A default route exists but no "dns-original.txt", so the interface leads to no recorded
        // servers and resolv.conf decides.
        dir.write("route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                           "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n");
        // The last path, the IPv6 routes, names a file that does not exist; that must not stop the
        // rest from being read.
        const auto store = makeResolvConfStore({dir.file("resolv.conf"), dir.file("resolved.conf"),
                                                dir.file("route"), dir.file("none")});
        EXPECT_EQ(NetworkDNS::read(*store, {dir.path(), "127.0.0.1"}).primary, on53(row.primary))
            << row.label;
    }
}

TEST(ResolvConfStore, DefaultRouteInterfaceNamesTheServiceForOriginalServers) {
    TempDir dir;
    dir.write("resolv.conf", "nameserver 127.0.0.1\n");
    // Addresses here are hexadecimal with the bytes reversed: 0000A8C0 is 192.168.0.0. The wlan0
    // line is therefore an ordinary network route; the eth0 line, with destination and mask zero,
    // is the default one.
    dir.write("route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                       "wlan0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                       "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n");
    dir.write("dns-original.txt", "wlan0\t192.0.2.50\neth0\t192.0.2.60\n");
    const auto store = makeResolvConfStore(
        {dir.file("resolv.conf"), dir.file("none"), dir.file("route"), dir.file("none")});
    EXPECT_EQ(NetworkDNS::read(*store, {dir.path(), "127.0.0.1"}).primary, on53({"192.0.2.60"}));
}

// Once protection is on, the machine's resolv.conf names only the filter:
// whatever the machine's routes, the servers recorded at installation stay
// the upstream.
TEST(ResolvConfStore, AnInstalledMachineForwardsToItsRecordedServersWhateverItsRoutes) {
    // Used alone, this is a table without any routes.
    const std::string titles = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
    const std::string ipv4 = titles + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n";
    // The IPv6 table has no title line. A destination of all zeros with prefix length 00 makes
    // this a default route, through wlan0.
    const std::string ipv6 = "00000000000000000000000000000000 00 "
                             "00000000000000000000000000000000 00 "
                             "fe800000000000000000000000000001 00000400 00000001 00000000 "
                             "00450003     wlan0\n";
    struct Row {
        const char* label;
        std::string atInstall4, atInstall6; // the routes when the servers were recorded
        std::string now4, now6;             // and now
    };
    // Each row pairs the routes at the time of recording with the routes now. The hard rows are
    // those where the two differ: servers recorded for eth0 must still be found when wlan0 holds
    // the default route, or when there is none.
    const std::vector<Row> rows = {
        {"IPv4 only", ipv4, "", ipv4, ""},
        {"IPv6 only", titles, ipv6, titles, ipv6},
        {"no default route", titles, "", titles, ""},
        {"installed offline, online since", titles, "", ipv4, ""},
        {"installed online, offline since", ipv4, "", titles, ""},
        {"installed on one link, moved to another", ipv4, "", titles, ipv6},
    };
    for (const auto& row : rows) {
        TempDir dir;
        // The file is made with the OriginalDNS functions instead of being written out by hand, so
        // the test also holds the form they write to the form discovery reads. With no default
        // route the interface list is empty, and the server must still be found later.
        std::vector<std::string> interfaces = OriginalDNS::ipv4DefaultRoutes(row.atInstall4);
        for (const auto& name : OriginalDNS::ipv6DefaultRoutes(row.atInstall6))
            interfaces.push_back(name);
        dir.write("dns-original.txt", OriginalDNS::text(interfaces, {"192.0.2.53"}));
        dir.write("resolv.conf", "nameserver 127.0.0.1\n");
        dir.write("route", row.now4);
        // A row without IPv6 routes leaves an empty file here, not a missing one.
        dir.write("ipv6_route", row.now6);
        const auto store = makeResolvConfStore(
            {dir.file("resolv.conf"), dir.file("none"), dir.file("route"), dir.file("ipv6_route")});
        EXPECT_EQ(NetworkDNS::read(*store, {dir.path(), "127.0.0.1"}).primary, on53({"192.0.2.53"}))
            << row.label;
    }
}

TEST(RefreshUpstreams, NeverTradesATableWithServersForOneWithout) {
    TempDir dir;
    SharedState state;
    state.settings.dir = dir.path();
    state.settings.listen = "127.0.0.1";
    // Made once for the whole test, while the file behind it changes, so each refresh has to read
    // the file anew.
    const auto store = makeJsonFileStore(dir.file("store.json"));
    // The text goes into the JSON array as it stands, so callers include the quotes, and an empty
    // text gives an empty array.
    const auto withServers = [&](const std::string& servers) {
        dir.write("store.json",
                  R"({"State:/Network/Global/DNS": {"ServerAddresses": [)" + servers + "]}}");
    };

    withServers(R"("192.0.2.1")");
    refreshUpstreams(state, *store);
    // ASSERT, because the steps below mean nothing unless there is a table to keep.
    ASSERT_EQ(state.upstreams.get()->primary, on53({"192.0.2.1"}));

    // Nothing found, twice: the table stays, and the log says why once.
    withServers(R"("127.0.0.1")");
    // The only server named is now the listen address, which is left out, so both refreshes find
    // nothing to use.
    testing::internal::CaptureStderr();
    refreshUpstreams(state, *store);
    refreshUpstreams(state, *store);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.upstreams.get()->primary, on53({"192.0.2.1"}));
    EXPECT_NE(said.find("the system names no server but this filter; keeping 192.0.2.1"),
              std::string::npos)
        << said;
    // Searches again from just after the first match, so a second "keeping" would be found. The
    // check above has already made sure that there is a first.
    EXPECT_EQ(said.find("keeping", said.find("keeping") + 1), std::string::npos) << said;

    // Servers again: taken, and a later loss is said again.
    withServers(R"("192.0.2.2")");
    // A refresh that finds servers replaces the table and also ends the silence, which is why the
    // next loss is logged again.
    refreshUpstreams(state, *store);
    EXPECT_EQ(state.upstreams.get()->primary, on53({"192.0.2.2"}));
    // An empty list is treated like one that names only the daemon: the table stays.
    withServers("");
    testing::internal::CaptureStderr();
    refreshUpstreams(state, *store);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("keeping 192.0.2.2"), std::string::npos);
    EXPECT_EQ(state.upstreams.get()->primary, on53({"192.0.2.2"}));
}

} // namespace
} // namespace steward::dns
