#pragma once

// "dns-original.txt": the DNS servers the machine used before protection,
// written once by the service at installation and read by the daemon (its
// upstream) and by the service (its own lookups). One line per network
// service: its name, a tab, and either "empty" or the servers separated by
// spaces. On Linux a service is an interface with a default route.

#include <string>
#include <string_view>
#include <vector>

namespace steward::dns::OriginalDNS {

// The line a machine without any default route records its servers under:
// no interface can carry this name (it holds spaces).
inline constexpr std::string_view kNoDefaultRoute = "(no default route)";

// The interfaces of the default routes in /proc/net/route (IPv4) and
// /proc/net/ipv6_route (IPv6), in the kernel's order, without loopback.
std::vector<std::string> ipv4DefaultRoutes(std::string_view procNetRoute);
std::vector<std::string> ipv6DefaultRoutes(std::string_view procNetIpv6Route);

// The file for a machine whose default routes leave through `interfaces`
// (IPv4 ones, then IPv6 ones; repeats collapse) and whose resolver names
// `servers`. With no default route at all the servers are kept all the
// same, under kNoDefaultRoute: a machine offline or on a network without a
// route still has them to forward to. Empty when there is nothing to keep.
std::string text(const std::vector<std::string>& interfaces,
                 const std::vector<std::string>& servers);

struct Line {
    std::string name;
    std::string servers; // everything after the first tab: "empty" or addresses
};

// The lines that count: a tab with text on both sides of it.
std::vector<Line> lines(std::string_view text);

// A line's addresses, split at spaces; none for "empty".
std::vector<std::string> addresses(const Line& line);

// Every address the file names, in order, once each.
std::vector<std::string> allAddresses(std::string_view text);

} // namespace steward::dns::OriginalDNS
