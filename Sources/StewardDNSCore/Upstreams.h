#pragma once

// The forwarding table: the primary servers and the split-DNS servers per
// domain, with the rule that picks the servers for a query name.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace steward::dns {

struct Upstream {
    std::string host; // numeric IPv4 or IPv6 address
    std::uint16_t port = 0;

    Upstream() = default;
    Upstream(std::string host, std::uint16_t port) : host(std::move(host)), port(port) {}

    bool operator==(const Upstream&) const = default;
};

struct Upstreams {
    std::vector<Upstream> primary;
    std::map<std::string, std::vector<Upstream>> scoped; // domain -> servers (sorted by domain)

    // The servers for a lower-case query name: the non-empty scoped entry with
    // the longest domain that equals the name or is a whole-label suffix of it
    // (the earlier entry wins a tie), else `primary`.
    const std::vector<Upstream>& servers(std::string_view name) const;

    bool operator==(const Upstreams&) const = default;
};

// True when `host` is a numeric address through which a forward would come
// back to this machine's own resolver: any of 127.0.0.0/8, ::1, those two in
// IPv4-mapped form, the unspecified addresses, or the address the daemon
// listens on (`listen`, compared as a parsed address). Every numeric spelling
// the socket layer accepts counts ("127.1", "2130706433", "0:0::1",
// "::ffff:127.0.0.1"). A host that is not a numeric address is not.
bool pointsBackAtDaemon(std::string_view host, std::string_view listen);

} // namespace steward::dns
