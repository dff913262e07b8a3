#pragma once

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/Upstreams.h"

#include <optional>
#include <vector>

namespace steward::dns {

// The first reply from the servers, tried in order over TCP, that belongs to
// the query: each server is asked under a fresh random id, and the reply with
// that id and the query's question is passed on with the query's own id; nothing when none
// answered. Each server may take timeoutSeconds to connect, and as long again per read and write.
// (UDP forwards go through UdpForwarder.)
std::optional<Bytes> forwardTCP(ByteView query, const std::vector<Upstream>& servers,
                                int timeoutSeconds = 4);

} // namespace steward::dns
