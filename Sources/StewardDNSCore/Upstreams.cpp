/*
 * Picks the servers for a query name and detects upstreams that would loop back to the daemon. The
 * loop check parses both hosts into one 16-byte form, so they are compared as addresses and not as
 * text. Nothing here looks a name up on the network.
 */
#include "StewardDNSCore/Upstreams.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <optional>

namespace steward::dns {

namespace {

// An address as 16 bytes, IPv4 in its IPv4-mapped form, so every spelling of
// one address compares equal.
using Address = std::array<std::uint8_t, 16>;

std::optional<Address> parseNumeric(std::string_view host) {
    // c_str() ends at the first NUL, so without this test a host with text after a NUL would be
    // judged by its beginning alone.
    if (host.empty() || host.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(host);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Accepts numeric text only, so getaddrinfo never sends a DNS query from here.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(copy.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) {
        return std::nullopt;
    }
    std::optional<Address> out;
    if (results->ai_family == AF_INET) {
        sockaddr_in sin{};
        std::memcpy(&sin, results->ai_addr, sizeof sin);
        Address a{};
        a[10] = 0xFF;
        a[11] = 0xFF;
        std::memcpy(a.data() + 12, &sin.sin_addr, 4);
        out = a;
    } else if (results->ai_family == AF_INET6) {
        sockaddr_in6 sin6{};
        std::memcpy(&sin6, results->ai_addr, sizeof sin6);
        Address a{};
        std::memcpy(a.data(), &sin6.sin6_addr, 16);
        out = a;
    }
    freeaddrinfo(results);
    return out;
}

bool isV4Mapped(const Address& a) {
    for (int i = 0; i < 10; ++i) {
        if (a[i] != 0) {
            return false;
        }
    }
    return a[10] == 0xFF && a[11] == 0xFF;
}

bool isUnspecified(const Address& a) {
    const Address none{};
    Address mappedNone{};
    mappedNone[10] = 0xFF;
    mappedNone[11] = 0xFF;
    return a == none || a == mappedNone;
}

bool isLoopback(const Address& a) {
    if (isV4Mapped(a)) {
        return a[12] == 127;
    }
    for (int i = 0; i < 15; ++i) {
        if (a[i] != 0) {
            return false;
        }
    }
    return a[15] == 1;
}

bool isResolvedStub(const Address& a) {
    return isV4Mapped(a) && a[12] == 127 && a[13] == 0 && a[14] == 0 &&
           (a[15] == 53 || a[15] == 54);
}

} // namespace

// The result refers into this table, so it holds only while the table is unchanged.
const std::vector<Upstream>& Upstreams::servers(std::string_view name) const {
    const std::vector<Upstream>* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [domain, list] : scoped) {
        // A domain without servers is passed over, leaving its names to a shorter match or to
        // `primary`.
        if (list.empty()) {
            continue;
        }
        // The dot test keeps matches on whole labels. For "corp.example", "a.corp.example" has "."
        // at index 14 - 12 - 1 = 1 and matches; "xcorp.example" has "x" at index 0 and doesn't.
        const bool matches =
            name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                               name[name.size() - domain.size() - 1] == '.');
        if (matches && (best == nullptr || domain.size() > bestLength)) {
            best = &list;
            bestLength = domain.size();
        }
    }
    return best != nullptr ? *best : primary;
}

bool pointsBackAtDaemon(std::string_view host, std::uint16_t port, std::string_view listen,
                        std::uint16_t listenPort) {
    const auto address = parseNumeric(host);
    if (!address) {
        return false;
    }
    // These count whatever the port, so they are tested before the ports are compared.
    if (isUnspecified(*address) || isResolvedStub(*address)) {
        return true;
    }
    if (port != listenPort) {
        return false;
    }
    const auto own = parseNumeric(listen);
    if (own && isUnspecified(*own)) {
        return isLoopback(*address) || *own == *address;
    }
    return own && *own == *address;
}

} // namespace steward::dns
