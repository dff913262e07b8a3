#include "StewardDNSCore/Resolver.h"

namespace steward::dns {

namespace Resolver {

namespace {

constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAAAA = 28;
constexpr std::uint16_t classIN = 1;

Action replyOrServFail(std::optional<Bytes> reply, ByteView query) {
    if (reply) {
        return Action::makeReply(std::move(*reply));
    }
    // A query that reaches here has a readable question, so this always answers.
    return Action::makeReply(DNSMessage::servFail(query).value_or(Bytes{}));
}

std::optional<Bytes> blockedAnswer(ByteView query, std::uint16_t type,
                                   const std::array<std::uint8_t, 4>& v4) {
    if (type == typeA) {
        return DNSMessage::addressA(query, v4);
    }
    return DNSMessage::noData(query);
}

std::optional<Bytes> safeSearchAnswer(ByteView query, std::uint16_t type,
                                      const SafeSearchEntry& rewrite) {
    if (type == typeA && rewrite.v4) {
        return DNSMessage::addressA(query, *rewrite.v4);
    }
    if (type == typeAAAA && rewrite.v6) {
        return DNSMessage::addressAAAA(query, *rewrite.v6);
    }
    return DNSMessage::noData(query);
}

// Queries the lists are not asked about (another class, opcode or question
// count) still must not carry a listed name past the filter: an upstream
// that answers them would hand back the real address.
bool namesAListedName(ByteView query, const FilterPolicy& policy) {
    LookupName lookup;
    for (const std::string& name : DNSMessage::questionNames(query)) {
        lookup.assign(name);
        if (policy.decide(lookup).kind != Decision::Kind::allow) {
            return true;
        }
    }
    return false;
}

} // namespace

void prepare(PreparedQuery& prepared, ByteView query, const FilterPolicy& policy) {
    prepared.bytes = query;
    prepared.readable = DNSMessage::readQuestion(query, prepared.question);
    if (prepared.readable) {
        prepared.name.assign(prepared.question.name);
        policy.prefetch(prepared.name, FilterPolicy::Prefetch::table);
    }
}

void prefetchEntries(const PreparedQuery& prepared, const FilterPolicy& policy) {
    if (prepared.readable) {
        policy.prefetch(prepared.name, FilterPolicy::Prefetch::texts);
    }
}

Action action(const PreparedQuery& prepared, const FilterPolicy& policy,
              const Upstreams& upstreams) {
    const ByteView query = prepared.bytes;
    if (!prepared.readable && DNSMessage::isMalformedQuery(query)) {
        return replyOrServFail(std::nullopt, query);
    }
    const DNSQuestion& question = prepared.question;
    if (!prepared.readable || question.qclass != classIN) {
        if (namesAListedName(query, policy)) {
            return replyOrServFail(prepared.readable ? DNSMessage::responseHead(query, 5, 0)
                                                     : DNSMessage::refused(query),
                                   query);
        }
        return Action::makeForward(upstreams.primary);
    }
    if (question.name == healthName) {
        return replyOrServFail(question.type == typeA ? DNSMessage::addressA(query, healthV4)
                                                      : DNSMessage::noData(query),
                               query);
    }
    const Decision decision = policy.decide(prepared.name);
    switch (decision.kind) {
    case Decision::Kind::allow:
        return Action::makeForward(upstreams.servers(question.name));
    case Decision::Kind::content:
        return replyOrServFail(blockedAnswer(query, question.type, blockPageV4), query);
    case Decision::Kind::ad:
        return replyOrServFail(blockedAnswer(query, question.type, adV4), query);
    case Decision::Kind::privateRelayOff:
        return replyOrServFail(DNSMessage::nxDomain(query), query);
    case Decision::Kind::safeSearch:
        return replyOrServFail(safeSearchAnswer(query, question.type, decision.rewrite), query);
    }
    return Action::makeForward(upstreams.servers(question.name));
}

Action action(ByteView query, const FilterPolicy& policy, const Upstreams& upstreams) {
    PreparedQuery prepared;
    prepare(prepared, query, policy);
    return action(prepared, policy, upstreams);
}

} // namespace Resolver

} // namespace steward::dns
