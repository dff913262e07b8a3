#pragma once

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/Upstreams.h"

#include <optional>
#include <vector>

namespace steward::dns {

// How long each upstream may take; the daemon uses the defaults, tests of
// the forwarding code may shorten them.
struct ForwardTimeouts {
    int udpSeconds = 2;
    int tcpSeconds = 4;
};

// The first reply from the servers, tried in order, that belongs to the
// query, passed on exactly as received; nothing when none answered.
std::optional<Bytes> forwardUDP(ByteView query, const std::vector<Upstream>& servers,
                                ForwardTimeouts timeouts = {});
std::optional<Bytes> forwardTCP(ByteView query, const std::vector<Upstream>& servers,
                                ForwardTimeouts timeouts = {});

} // namespace steward::dns
