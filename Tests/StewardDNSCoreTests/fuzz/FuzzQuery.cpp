// Any bytes as an incoming query: the decision and every reply built from it
// must be sound, and nothing may read outside the message.

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/LogText.h"
#include "StewardDNSCore/Resolver.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace steward::dns;

namespace {

const FilterPolicy& policy() {
    static const FilterPolicy p = [] {
        FilterPolicy f;
        f.content = {"blocked.test", "a", "example.com"};
        f.ads = {"ads.test", "b.a"};
        f.exceptions = {"ok.blocked.test", "x.a"};
        f.safeSearch = {{"www.safe.test", {Bytes{1, 2, 3, 4}, Bytes(16, 7)}},
                        {"s", {Bytes{1, 2, 3, 4}, std::nullopt}},
                        {"bad.test", {Bytes{1, 2, 3}, Bytes{1}}}};
        return f;
    }();
    return p;
}

const Upstreams& upstreams() {
    static const Upstreams u{{{"192.0.2.1", 53}}, {{"corp.test", {{"10.0.0.1", 53}}}, {"a", {}}}};
    return u;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView query(data, size);
    const auto asked = DNSMessage::question(query);
    check(!(asked && DNSMessage::isMalformedQuery(query)));

    const Action action = Resolver::action(query, policy(), upstreams());
    if (action.kind == Action::Kind::forward) {
        check(action.to == upstreams().primary || action.to == upstreams().scoped.at("corp.test"));
        check(!DNSMessage::isMalformedQuery(query));
    } else {
        const Bytes& reply = action.reply;
        check(reply.size() >= DNSMessage::headerSize && reply.size() <= 512);
        check(reply[0] == data[0] && reply[1] == data[1]);
        check((reply[2] & 0xFE) == 0x80 && (reply[3] & 0xF0) == 0x80);
        check(reply[8] == 0 && reply[9] == 0 && reply[10] == 0 && reply[11] == 0);
        if (asked) {
            check(DNSMessage::answers(reply, query));
            std::size_t offset = DNSMessage::headerSize;
            const auto name = DNSMessage::readName(reply, offset);
            check(name && *name == asked->name);
            check(reply[6] == 0 && reply[7] <= 1);
            if (reply[7] == 0) {
                check(reply.size() == offset + 4);
            } else {
                const std::size_t at = offset + 4;
                check(reply.size() > at + 12 && reply[at] == 0xC0 && reply[at + 1] == 0x0C);
                const std::size_t length = (reply[at + 10] << 8) | reply[at + 11];
                check((length == 4 || length == 16) && reply.size() == at + 12 + length);
            }
        } else if (!asked) {
            check(reply.size() == DNSMessage::headerSize); // header-only SERVFAIL
        }
    }

    if (asked) {
        for (unsigned char c : escapedForLog(asked->name)) {
            check(c >= 0x20 && c != 0x7F);
        }
    }
    // Names may start anywhere a pointer can lead.
    for (std::size_t at = 0; at < size && at < 64; ++at) {
        std::size_t offset = at;
        if (DNSMessage::readName(query, offset)) {
            check(offset > at && offset <= size);
        }
    }
    // The message as a reply to itself, and to a fixed query.
    (void)DNSMessage::answers(query, query);
    static const Bytes fixed{0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 0,
                             0,    0,    1,    'a',  0,    0,    1, 0, 1};
    (void)DNSMessage::answers(query, fixed);
    (void)DNSMessage::servFail(query);
    // The message as an upstream's answer: its chain read within its bounds,
    // and whatever goes to the client in its place answers the query.
    const auto chain = DNSMessage::aliasChain(query, Resolver::maxAliases);
    check(chain.names.size() <= Resolver::maxAliases);
    if (const auto instead = Resolver::screenReply(fixed, query, policy())) {
        check(DNSMessage::answers(*instead, fixed));
    }
    return 0;
}
