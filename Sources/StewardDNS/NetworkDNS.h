#pragma once

#include "StewardDNS/NetworkStore.h"
#include "StewardDNSCore/Upstreams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace steward::dns::NetworkDNS {

// What the discovery needs besides the store: the state folder (for
// "dns-original.txt") and the daemon's own listen address, never used as an
// upstream.
struct Context {
    std::string dir;
    std::string listen;
    std::uint16_t port = 53; // the daemon's own
};

// The system's primary and split-DNS servers; an empty table when the store
// cannot be opened.
Upstreams read(NetworkStoreProvider& provider, const Context& context);

// The usable servers of one configuration entry: its "ServerAddresses",
// without any address that leads back to this resolver itself (a local
// resolver on another loopback address is kept).
std::vector<Upstream> servers(const std::optional<StoreDictionary>& entry, const Context& context);

// The servers "dns-original.txt" recorded for a service's user-visible name.
std::vector<Upstream> originalManualDNS(const std::string& serviceName, const Context& context);

// Every server "dns-original.txt" recorded, whatever the service: the last
// resort when the system names none that leads elsewhere than the daemon.
std::vector<Upstream> recordedDNS(const Context& context);

} // namespace steward::dns::NetworkDNS
