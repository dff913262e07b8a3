#pragma once

// The daemon's whole knowledge of the DNS wire format: reading the one question
// of a query, reading names with compression pointers, building the daemon's own
// answers by copying the query's header and question, and matching upstream
// replies to queries. Every function is pure and bounds-checked: messages come
// from the network and may be truncated, loop through pointers or lie in their
// counts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace steward::dns {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The two record types the daemon answers itself.
enum class DNSType : std::uint16_t { a = 1, aaaa = 28 };

// Yields nothing for any number other than 1 or 28.
std::optional<DNSType> dnsTypeFrom(std::uint16_t raw);

struct DNSQuestion {
    std::string name; // labels lower-cased, joined with "."; root is ""
    std::uint16_t type = 0;
    std::uint16_t qclass = 0;

    bool operator==(const DNSQuestion&) const = default;
};

namespace DNSMessage {

inline constexpr std::size_t headerSize = 12;
inline constexpr std::uint32_t ttl = 60;
// The Internet class: the one clients look addresses up in.
inline constexpr std::uint16_t classIN = 1;

// Bytes 0-1; nothing under 2 bytes.
std::optional<std::uint16_t> id(ByteView message);

// The question of a standard query (>= 12 bytes, byte 2 <= 7, QDCOUNT 1, a
// readable name followed by type and class).
std::optional<DNSQuestion> question(ByteView message);
// The same into `out`, reusing its memory; false where question() yields
// nothing (`out` is then unspecified).
bool readQuestion(ByteView message, DNSQuestion& out);

// The header looks like a standard query but its question cannot be read.
bool isMalformedQuery(ByteView message);

// Reads the name starting at `offset`. On success `offset` is the position just
// after the name's own bytes (its zero byte, or its first pointer's two bytes).
// On failure `offset` is unspecified.
std::optional<std::string> readName(ByteView message, std::size_t& offset);

// The query's header and question (nothing after it), rewritten as an answer
// head with this RCODE (low four bits) and ANCOUNT.
std::optional<Bytes> responseHead(ByteView query, std::uint8_t rcode, std::uint16_t answers);

// One A (4-byte address) or AAAA (16-byte address) answer; nothing for an
// address of another length or a query whose head cannot be built.
std::optional<Bytes> addressA(ByteView query, ByteView address);
std::optional<Bytes> addressAAAA(ByteView query, ByteView address);

std::optional<Bytes> noData(ByteView query);   // NOERROR, no records, no SOA
std::optional<Bytes> nxDomain(ByteView query); // RCODE 3

// RCODE 2 with the question copied; for a query whose question cannot be
// copied but that has a full header, the 12-byte header-only form (QDCOUNT 0).
// Nothing under 12 bytes.
std::optional<Bytes> servFail(ByteView query);

// RCODE 5 as a bare 12-byte header (every count 0, RD kept), like the
// header-only SERVFAIL: it needs no readable question, so it fits queries of
// any form. Nothing under 12 bytes.
std::optional<Bytes> refused(ByteView query);

// The names in the question section of a query of any opcode and question
// count, in order, up to the first that cannot be read; none for a response
// (QR set) or a message under 12 bytes.
std::vector<std::string> questionNames(ByteView message);

// Where the CNAME records of a response's answer section lead its question's
// name, as a client may follow them: every name an Internet-class CNAME
// record leads to from the question's name or from a name so reached (of two
// aliases of one name, both), each once, in the order reached (the
// question's own name not among them). Records of other classes lead
// nowhere. A record is followed at most once, so a loop ends the chain.
struct AliasChain {
    enum class Read {
        whole,      // every record of the section read
        tooLong,    // more CNAME records than the bound: `names` is empty
        unreadable, // a record runs past the message, or a CNAME's name can't be read
    };
    Read read = Read::whole;
    std::vector<std::string> names;
};

// Reads a response (QR set, one question) for aliasChain(). Records of other
// types are stepped over by their lengths, their names not followed, so the
// work is bounded by the message's size and `bound` CNAME records. A message
// that isn't such a response has no chain.
AliasChain aliasChain(ByteView response, std::size_t bound);

// Whether an upstream reply belongs to the query: same ID, QR set, and (when
// the query has a question) QDCOUNT 1 with the same name (case-insensitively)
// and type. Class, RCODE and records are not examined.
bool answers(ByteView response, ByteView query);

} // namespace DNSMessage

} // namespace steward::dns
