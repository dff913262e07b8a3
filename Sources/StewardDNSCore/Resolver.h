#pragma once

// The single decision point for one incoming query: the complete answer to
// send back, or the ordered servers to forward it to unchanged.

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/FilterPolicy.h"
#include "StewardDNSCore/Upstreams.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace steward::dns {

struct Action {
    enum class Kind { reply, forward };

    Kind kind = Kind::reply;
    Bytes reply;              // for reply: the whole message to send
    std::vector<Upstream> to; // for forward: the servers, in order

    static Action makeReply(Bytes bytes) { return {Kind::reply, std::move(bytes), {}}; }
    static Action makeForward(std::vector<Upstream> servers) {
        return {Kind::forward, {}, std::move(servers)};
    }

    bool operator==(const Action&) const = default;
};

namespace Resolver {

inline constexpr std::array<std::uint8_t, 4> blockPageV4{127, 0, 0, 1};
inline constexpr std::array<std::uint8_t, 4> adV4{0, 0, 0, 0};
inline constexpr std::array<std::uint8_t, 4> healthV4{127, 0, 0, 53};

// The one name the daemon always answers itself (A 127.0.0.53), even while
// paused; whatever checks that the daemon is alive asks for it.
inline constexpr std::string_view healthName = "health.steward-dns.invalid";

Action action(ByteView query, const FilterPolicy& policy, const Upstreams& upstreams);

// At most this many CNAME records are read from a forwarded answer; a chain
// longer than that is refused.
inline constexpr std::size_t maxAliases = 16;

// A forwarded answer checked before it reaches the client: where the CNAME
// records of `reply` lead the asked name to a name the policy answers itself
// (listed, an ad, a SafeSearch rewrite, the private relay's), the answer that
// name would get, under the query's own question; SERVFAIL where the chain
// is longer than maxAliases or can't be read (a truncated reply: its
// truncated head, so the client asks again over TCP). Nothing where the
// reply goes as it is: no alias, none the policy answers, a pause, or an
// asked name that is itself an exception.
std::optional<Bytes> screenReply(ByteView query, ByteView reply, const FilterPolicy& policy);

// One query read once and made ready for the lists. Kept from batch to batch,
// it keeps its memory.
struct PreparedQuery {
    ByteView bytes;
    bool readable = false; // its question could be read
    DNSQuestion question;
    LookupName name; // the question's name, when readable
};

// Reads `query` (which must outlive `prepared`'s use) and starts loading the
// list slots its decision will read.
void prepare(PreparedQuery& prepared, ByteView query, const FilterPolicy& policy);

// For a batch, once every query of it is prepared: starts loading the listed
// texts those slots point at. Answering a batch in these three passes lets
// the memory waits of all its queries overlap. Changes no result.
void prefetchEntries(const PreparedQuery& prepared, const FilterPolicy& policy);

// The same as action(prepared.bytes, ...), without reading the query again.
Action action(const PreparedQuery& prepared, const FilterPolicy& policy,
              const Upstreams& upstreams);

} // namespace Resolver

} // namespace steward::dns
