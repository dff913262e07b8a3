/*
 * Takes a query down a fixed ladder in action: malformed, not a readable question of class IN, the
 * health name, then the policy's decision. The first rung that applies gives a reply or a list of
 * servers. prepare has to run first, because it fills the PreparedQuery that prefetchEntries and
 * action read. screenReply comes later, on an upstream's answer, and shares decidedAnswer with
 * action, so an alias to a listed name gets the answer the name itself would get. No state is kept
 * here between calls.
 */
#include "StewardDNSCore/Resolver.h"

namespace steward::dns {

namespace Resolver {

namespace {

constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAAAA = 28;

// Lets callers pass a builder's result straight on: a builder that gives nothing becomes SERVFAIL.
// action also passes nullopt on purpose to refuse a malformed query.
Action replyOrServFail(std::optional<Bytes> reply, ByteView query) {
    if (reply) {
        return Action::makeReply(std::move(*reply));
    }
    // A query that reaches here has a readable question, so this always answers.
    return Action::makeReply(DNSMessage::servFail(query).value_or(Bytes{}));
}

// Only an A query gets the address. Every other type, AAAA included, gets an empty answer, so the
// client finds no other route to the real host.
std::optional<Bytes> blockedAnswer(ByteView query, std::uint16_t type,
                                   const std::array<std::uint8_t, 4>& v4) {
    if (type == typeA) {
        return DNSMessage::addressA(query, v4);
    }
    return DNSMessage::noData(query);
}

std::optional<Bytes> safeSearchAnswer(ByteView query, std::uint16_t type,
                                      const SafeSearchEntry& rewrite) {
    // A rewrite may lack either address family. The missing one is answered with no data rather
    // than forwarded, since the upstream would return the unrewritten address.
    if (type == typeA && rewrite.v4) {
        return DNSMessage::addressA(query, *rewrite.v4);
    }
    if (type == typeAAAA && rewrite.v6) {
        return DNSMessage::addressAAAA(query, *rewrite.v6);
    }
    return DNSMessage::noData(query);
}

// The answer to a query the policy decides itself; nothing for allow.
std::optional<Bytes> decidedAnswer(ByteView query, std::uint16_t type, const Decision& decision) {
    switch (decision.kind) {
    case Decision::Kind::allow:
        // Both callers handle allow before calling, so to them nullopt means that the message
        // could not be built, and they send SERVFAIL.
        return std::nullopt;
    case Decision::Kind::content:
        return blockedAnswer(query, type, blockPageV4);
    case Decision::Kind::ad:
        return blockedAnswer(query, type, adV4);
    case Decision::Kind::privateRelayOff:
        return DNSMessage::nxDomain(query);
    case Decision::Kind::safeSearch:
        return safeSearchAnswer(query, type, decision.rewrite);
    }
    return std::nullopt;
}

// Queries the lists are not asked about (another class, opcode or question
// count) still must not carry a listed name past the filter: an upstream
// that answers them would hand back the real address.
bool namesAListedName(ByteView query, const FilterPolicy& policy) {
    LookupName lookup;
    // One listed name among several is enough. With no names to read the result is false, and the
    // caller forwards the query.
    for (const std::string& name : DNSMessage::questionNames(query)) {
        lookup.assign(name);
        if (policy.decide(lookup).kind != Decision::Kind::allow) {
            return true;
        }
    }
    return false;
}

} // namespace

// When the question can't be read, `name` isn't assigned and may still hold the previous query's
// name, as the object is reused. Check `readable` before using it.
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
    // The order of the two tests matters: `qclass` means something only when the question was
    // read.
    if (!prepared.readable || question.qclass != DNSMessage::classIN) {
        if (namesAListedName(query, policy)) {
            return replyOrServFail(prepared.readable ? DNSMessage::responseHead(query, 5, 0)
                                                     : DNSMessage::refused(query),
                                   query);
        }
        // The per-domain servers are matched only for readable IN questions; everything else goes
        // to the primary ones.
        return Action::makeForward(upstreams.primary);
    }
    // Tested before the policy is asked, so neither a list nor a pause can change the health
    // answer.
    if (question.name == healthName) {
        return replyOrServFail(question.type == typeA ? DNSMessage::addressA(query, healthV4)
                                                      : DNSMessage::noData(query),
                               query);
    }
    const Decision decision = policy.decide(prepared.name);
    if (decision.kind == Decision::Kind::allow) {
        return Action::makeForward(upstreams.servers(question.name));
    }
    return replyOrServFail(decidedAnswer(query, question.type, decision), query);
}

std::optional<Bytes> screenReply(ByteView query, ByteView reply, const FilterPolicy& policy) {
    // Most answers hold no alias: the header alone tells what needs no reading.
    if (policy.paused || reply.size() < DNSMessage::headerSize ||
        (reply[6] == 0 && reply[7] == 0)) {
        // Bytes 6 and 7 are the header's answer count, so two zeros mean there is no record to
        // follow.
        return std::nullopt;
    }
    const DNSMessage::AliasChain chain = DNSMessage::aliasChain(reply, maxAliases);
    if (chain.read == DNSMessage::AliasChain::Read::whole && chain.names.empty()) {
        return std::nullopt;
    }
    const auto question = DNSMessage::question(query);
    const auto refusal = [&]() -> std::optional<Bytes> {
        // 0x02 in byte 2 is the TC flag. The head built below gets the same flag, which makes the
        // client retry over TCP instead of taking a failure as final.
        const bool truncated = (reply[2] & 0x02) != 0;
        if (truncated && question) {
            auto head = DNSMessage::responseHead(query, 0, 0);
            if (head) {
                (*head)[2] |= 0x02;
                return head;
            }
        }
        return DNSMessage::servFail(query);
    };
    // The part of the chain that wasn't read could lead to a listed name, so the names that were
    // read are not enough to pass the reply.
    if (chain.read != DNSMessage::AliasChain::Read::whole) {
        return refusal();
    }
    LookupName name;
    if (question) {
        name.assign(question->name);
        // An exception for the asked name covers wherever its aliases lead, so it is tested before
        // any of them.
        if (policy.excepted(name)) {
            return std::nullopt;
        }
    }
    for (const std::string& alias : chain.names) {
        name.assign(alias);
        const Decision decision = policy.decide(name);
        if (decision.kind == Decision::Kind::allow) {
            continue;
        }
        // decidedAnswer builds A and AAAA data, which fits only an IN question.
        if (!question || question->qclass != DNSMessage::classIN) {
            return refusal();
        }
        auto answer = decidedAnswer(query, question->type, decision);
        // Returning nullopt would tell the caller to pass the reply on, so a failed build becomes
        // SERVFAIL.
        return answer ? std::move(answer) : DNSMessage::servFail(query);
    }
    return std::nullopt;
}

// For a single query there are no memory waits to overlap, so prefetchEntries is left out.
Action action(ByteView query, const FilterPolicy& policy, const Upstreams& upstreams) {
    PreparedQuery prepared;
    prepare(prepared, query, policy);
    return action(prepared, policy, upstreams);
}

} // namespace Resolver

} // namespace steward::dns
