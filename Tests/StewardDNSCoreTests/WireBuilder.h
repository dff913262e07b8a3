#pragma once

// Builds DNS messages byte by byte for the tables, including the broken ones
// no well-behaved client sends.

#include "StewardDNSCore/DNSMessage.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace steward::dns::test {

inline Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "www.Example.com" -> 3 www 7 Example 3 com 0 (no escaping: "." always splits).
inline Bytes wireName(std::string_view dotted) {
    Bytes out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        auto dot = dotted.find('.', start);
        if (dot == std::string_view::npos) {
            dot = dotted.size();
        }
        out.push_back(static_cast<std::uint8_t>(dot - start));
        out.insert(out.end(), dotted.begin() + start, dotted.begin() + dot);
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

inline Bytes header(std::uint16_t id, std::uint8_t byte2, std::uint16_t qdcount,
                    std::uint16_t ancount = 0, std::uint16_t nscount = 0, std::uint16_t arcount = 0,
                    std::uint8_t byte3 = 0) {
    auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    return Bytes{hi(id),      lo(id),      byte2,       byte3,       hi(qdcount), lo(qdcount),
                 hi(ancount), lo(ancount), hi(nscount), lo(nscount), hi(arcount), lo(arcount)};
}

inline Bytes u16(std::uint16_t v) {
    return Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
}

// A standard query: RD set, one question, nothing else.
inline Bytes query(std::string_view name, std::uint16_t type, std::uint16_t qclass = 1,
                   std::uint16_t id = 0x1234, std::uint8_t byte2 = 0x01) {
    return header(id, byte2, 1) + wireName(name) + u16(type) + u16(qclass);
}

// An EDNS OPT record as a client adds it in the additional section.
inline Bytes optRecord() {
    return Bytes{0x00, 0x00, 0x29, 0x10, 0x00, 0, 0, 0, 0, 0x00, 0x00};
}

} // namespace steward::dns::test
