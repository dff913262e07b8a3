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

// True when a forward to `host`:`port` would come back to this machine's own
// resolver: the address and port the daemon listens on (`listen` compared as
// a parsed address, every numeric spelling the socket layer accepts counting:
// "127.1", "2130706433", "::ffff:127.0.0.1"), any loopback address at the
// daemon's port when it listens on an unspecified address, the unspecified
// addresses themselves (they reach this machine), and systemd-resolved's
// local stubs 127.0.0.53 and 127.0.0.54, which forward to this resolver once
// protection is on. Any other loopback address is a local resolver of its
// own (a network manager's dnsmasq on 127.0.1.1, say) and a valid upstream.
// A host that is not a numeric address is not.
bool pointsBackAtDaemon(std::string_view host, std::uint16_t port, std::string_view listen,
                        std::uint16_t listenPort);

} // namespace steward::dns
