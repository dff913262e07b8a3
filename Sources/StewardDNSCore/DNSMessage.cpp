#include "StewardDNSCore/DNSMessage.h"

#include "StewardDNSCore/Unicode.h"

#include <algorithm>

namespace steward::dns {

namespace {

constexpr std::size_t maxPointers = 16;
constexpr std::size_t maxNameLength = 255;

std::uint16_t read16(ByteView m, std::size_t at) {
    return static_cast<std::uint16_t>((m[at] << 8) | m[at + 1]);
}

void write16(Bytes& m, std::size_t at, std::uint16_t value) {
    m[at] = static_cast<std::uint8_t>(value >> 8);
    m[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Appends the question's name without compression. Only called on a name
// readName has accepted, so every label and pointer is in bounds and the
// pointers are few.
void appendSpeltOutName(ByteView m, Bytes& out) {
    std::size_t pos = DNSMessage::headerSize;
    while (m[pos] != 0) {
        if ((m[pos] & 0xC0) == 0xC0) {
            pos = (static_cast<std::size_t>(m[pos] & 0x3F) << 8) | m[pos + 1];
            continue;
        }
        out.insert(out.end(), m.begin() + static_cast<std::ptrdiff_t>(pos),
                   m.begin() + static_cast<std::ptrdiff_t>(pos + 1 + m[pos]));
        pos += 1 + m[pos];
    }
    out.push_back(0);
}

// Walks the name starting at `offset`, following compression pointers, and
// hands each label to `visit(label, first)`. False for a name that runs past
// the message, uses a reserved label type, takes more than 16 pointers, is
// longer than 255 bytes or has a label that is not UTF-8. On success `offset`
// is the position just after the name's own bytes.
template <typename Visit> bool walkName(ByteView message, std::size_t& offset, Visit&& visit) {
    std::size_t pos = offset;
    std::size_t pointers = 0;
    bool jumped = false;
    std::size_t length = 0;
    while (true) {
        if (pos >= message.size()) {
            return false;
        }
        const std::uint8_t b = message[pos];
        if (b == 0) {
            if (!jumped) {
                offset = pos + 1;
            }
            return true;
        }
        const std::uint8_t top = b & 0xC0;
        if (top == 0x40 || top == 0x80) {
            return false;
        }
        if (top == 0xC0) {
            if (pos + 1 >= message.size() || pointers >= maxPointers) {
                return false;
            }
            if (!jumped) {
                offset = pos + 2;
            }
            const std::size_t target = (static_cast<std::size_t>(b & 0x3F) << 8) | message[pos + 1];
            if (target >= message.size()) {
                return false;
            }
            ++pointers;
            jumped = true;
            pos = target;
            continue;
        }
        const std::size_t labelLength = b;
        if (message.size() - pos - 1 < labelLength) {
            return false;
        }
        const bool first = length == 0;
        length += labelLength + 1;
        if (length > maxNameLength) {
            return false;
        }
        const std::string_view label(reinterpret_cast<const char*>(message.data() + pos + 1),
                                     labelLength);
        if (!isValidUtf8(label)) {
            return false;
        }
        visit(label, first);
        pos += 1 + labelLength;
    }
}

bool skipName(ByteView message, std::size_t& offset) {
    return walkName(message, offset, [](std::string_view, bool) {});
}

bool looksLikeStandardQuery(ByteView m) {
    return m.size() >= DNSMessage::headerSize && m[2] <= 7 && read16(m, 4) == 1;
}

// Appends one answer record for the question (its name by a pointer to offset 12).
void appendRecord(Bytes& out, DNSType type, ByteView rdata) {
    const auto t = static_cast<std::uint16_t>(type);
    const auto len = static_cast<std::uint16_t>(rdata.size());
    const std::uint32_t ttl = DNSMessage::ttl;
    out.insert(out.end(),
               {0xC0, 0x0C, static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t & 0xFF),
                0x00, 0x01, static_cast<std::uint8_t>(ttl >> 24),
                static_cast<std::uint8_t>(ttl >> 16), static_cast<std::uint8_t>(ttl >> 8),
                static_cast<std::uint8_t>(ttl), static_cast<std::uint8_t>(len >> 8),
                static_cast<std::uint8_t>(len & 0xFF)});
    out.insert(out.end(), rdata.begin(), rdata.end());
}

// The answer head with room for one address record after it, so building an
// answer takes one allocation.
std::optional<Bytes> head(ByteView query, std::uint8_t rcode, std::uint16_t answers,
                          std::size_t room);

std::optional<Bytes> addressAnswer(ByteView query, DNSType type, ByteView address,
                                   std::size_t length) {
    if (address.size() != length) {
        return std::nullopt;
    }
    auto answer = head(query, 0, 1, 12 + length);
    if (!answer) {
        return std::nullopt;
    }
    appendRecord(*answer, type, address);
    return answer;
}

std::optional<Bytes> head(ByteView query, std::uint8_t rcode, std::uint16_t answers,
                          std::size_t room) {
    std::size_t offset = DNSMessage::headerSize;
    if (!skipName(query, offset) || query.size() - offset < 4) {
        return std::nullopt;
    }
    Bytes head;
    head.reserve(offset + 4 + room); // exact unless the query's name was compressed
    head.insert(head.end(), query.begin(),
                query.begin() + static_cast<std::ptrdiff_t>(DNSMessage::headerSize));
    // The question goes back spelt out: a compression pointer copied as it is
    // would point at bytes the answer does not carry.
    appendSpeltOutName(query, head);
    head.insert(head.end(), query.begin() + static_cast<std::ptrdiff_t>(offset),
                query.begin() + static_cast<std::ptrdiff_t>(offset + 4));
    head[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));
    head[3] = static_cast<std::uint8_t>(0x80 | (rcode & 0x0F));
    write16(head, 6, answers);
    write16(head, 8, 0);
    write16(head, 10, 0);
    return head;
}

} // namespace

std::optional<DNSType> dnsTypeFrom(std::uint16_t raw) {
    if (raw == 1) {
        return DNSType::a;
    }
    if (raw == 28) {
        return DNSType::aaaa;
    }
    return std::nullopt;
}

namespace DNSMessage {

std::optional<std::uint16_t> id(ByteView message) {
    if (message.size() < 2) {
        return std::nullopt;
    }
    return read16(message, 0);
}

namespace {

bool readNameInto(ByteView message, std::size_t& offset, std::string& name) {
    name.clear();
    return walkName(message, offset, [&](std::string_view label, bool first) {
        if (!first) {
            name.push_back('.');
        }
        appendLowercased(name, label);
    });
}

} // namespace

std::optional<std::string> readName(ByteView message, std::size_t& offset) {
    std::string name;
    if (!readNameInto(message, offset, name)) {
        return std::nullopt;
    }
    return name;
}

bool readQuestion(ByteView message, DNSQuestion& out) {
    if (!looksLikeStandardQuery(message)) {
        return false;
    }
    std::size_t offset = headerSize;
    if (!readNameInto(message, offset, out.name) || message.size() - offset < 4) {
        return false;
    }
    out.type = read16(message, offset);
    out.qclass = read16(message, offset + 2);
    return true;
}

std::optional<DNSQuestion> question(ByteView message) {
    DNSQuestion out;
    if (!readQuestion(message, out)) {
        return std::nullopt;
    }
    return out;
}

bool isMalformedQuery(ByteView message) {
    return looksLikeStandardQuery(message) && !question(message);
}

std::optional<Bytes> responseHead(ByteView query, std::uint8_t rcode, std::uint16_t answers) {
    return head(query, rcode, answers, 0);
}

std::optional<Bytes> addressA(ByteView query, ByteView address) {
    return addressAnswer(query, DNSType::a, address, 4);
}

std::optional<Bytes> addressAAAA(ByteView query, ByteView address) {
    return addressAnswer(query, DNSType::aaaa, address, 16);
}

std::optional<Bytes> noData(ByteView query) {
    return responseHead(query, 0, 0);
}

std::optional<Bytes> nxDomain(ByteView query) {
    return responseHead(query, 3, 0);
}

std::optional<Bytes> servFail(ByteView query) {
    if (auto head = responseHead(query, 2, 0)) {
        return head;
    }
    if (query.size() < headerSize) {
        return std::nullopt;
    }
    Bytes head(headerSize, 0);
    head[0] = query[0];
    head[1] = query[1];
    head[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));
    head[3] = 0x82;
    return head;
}

std::optional<Bytes> refused(ByteView query) {
    if (query.size() < headerSize) {
        return std::nullopt;
    }
    Bytes head(headerSize, 0);
    head[0] = query[0];
    head[1] = query[1];
    head[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));
    head[3] = 0x85;
    return head;
}

std::vector<std::string> questionNames(ByteView message) {
    std::vector<std::string> names;
    if (message.size() < headerSize || (message[2] & 0x80) != 0) {
        return names;
    }
    const std::uint16_t count = read16(message, 4);
    std::size_t offset = headerSize;
    for (std::uint16_t i = 0; i < count; ++i) {
        auto name = readName(message, offset);
        if (!name) {
            break;
        }
        names.push_back(std::move(*name));
        if (message.size() - offset < 4) {
            break;
        }
        offset += 4;
    }
    return names;
}

namespace {

constexpr std::uint16_t typeCNAME = 5;

// Steps over a name without following its pointers: its labels up to the zero
// byte or the first pointer. False where it runs past the message or uses a
// reserved label type.
bool stepOverName(ByteView message, std::size_t& offset) {
    while (offset < message.size()) {
        const std::uint8_t b = message[offset];
        if (b == 0) {
            offset += 1;
            return true;
        }
        const std::uint8_t top = b & 0xC0;
        if (top == 0xC0) {
            if (message.size() - offset < 2) {
                return false;
            }
            offset += 2;
            return true;
        }
        if (top != 0) {
            return false;
        }
        offset += 1 + b;
    }
    return false;
}

} // namespace

AliasChain aliasChain(ByteView response, std::size_t bound) {
    AliasChain chain;
    if (response.size() < headerSize || (response[2] & 0x80) == 0 || read16(response, 4) != 1) {
        return chain;
    }
    std::size_t offset = headerSize;
    std::string asked;
    if (!readNameInto(response, offset, asked) || response.size() - offset < 4) {
        chain.read = AliasChain::Read::unreadable;
        return chain;
    }
    offset += 4;
    struct Alias {
        std::string owner;
        std::string target;
        bool followed = false;
    };
    std::vector<Alias> aliases;
    const std::uint16_t count = read16(response, 6);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t owner = offset;
        if (!stepOverName(response, offset) || response.size() - offset < 10) {
            chain.read = AliasChain::Read::unreadable;
            return chain;
        }
        const std::uint16_t type = read16(response, offset);
        const std::uint16_t recordClass = read16(response, offset + 2);
        const std::size_t length = read16(response, offset + 8);
        const std::size_t data = offset + 10;
        if (response.size() - data < length) {
            chain.read = AliasChain::Read::unreadable;
            return chain;
        }
        offset = data + length;
        // A client looks up addresses in the Internet class only: an alias
        // of another class leads it nowhere.
        if (type != typeCNAME || recordClass != classIN) {
            continue;
        }
        if (aliases.size() >= bound) {
            chain.read = AliasChain::Read::tooLong;
            return chain;
        }
        Alias alias;
        std::size_t ownerEnd = owner;
        std::size_t targetEnd = data;
        if (!readNameInto(response, ownerEnd, alias.owner) ||
            !readNameInto(response, targetEnd, alias.target) || targetEnd != data + length) {
            chain.read = AliasChain::Read::unreadable;
            return chain;
        }
        aliases.push_back(std::move(alias));
    }
    // Every name reached, each once, through every record from a name
    // already reached: a client may follow any of two aliases of one name,
    // so each of them leads somewhere. Each record is followed at most
    // once, so a loop ends the chain.
    for (std::size_t at = 0; at <= chain.names.size(); ++at) {
        const std::string name = at == 0 ? asked : chain.names[at - 1];
        for (Alias& alias : aliases) {
            if (alias.followed || alias.owner != name) {
                continue;
            }
            alias.followed = true;
            if (alias.target != asked && std::find(chain.names.begin(), chain.names.end(),
                                                   alias.target) == chain.names.end()) {
                chain.names.push_back(alias.target);
            }
        }
    }
    return chain;
}

bool answers(ByteView response, ByteView query) {
    if (response.size() < headerSize || query.size() < headerSize || response[0] != query[0] ||
        response[1] != query[1] || (response[2] & 0x80) == 0) {
        return false;
    }
    const auto asked = question(query);
    if (!asked) {
        return true;
    }
    if (read16(response, 4) != 1) {
        return false;
    }
    std::size_t offset = headerSize;
    const auto name = readName(response, offset);
    if (!name || response.size() - offset < 4) {
        return false;
    }
    return *name == asked->name && read16(response, offset) == asked->type;
}

} // namespace DNSMessage

} // namespace steward::dns
