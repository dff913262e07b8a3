#pragma once

// The daemon's filtering knowledge at one moment, and the one decision it
// makes for a query name. A policy is built whole and never changed while
// queries use it: the daemon shares it as std::shared_ptr<const FilterPolicy>,
// so a query's snapshot costs a reference count, not a copy of the lists.

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/DomainSet.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace steward::dns {

struct SafeSearchEntry {
    std::optional<Bytes> v4; // 4 bytes when it comes from a rewrite map
    std::optional<Bytes> v6; // 16 bytes

    bool operator==(const SafeSearchEntry&) const = default;
};

using SafeSearchMap = std::unordered_map<std::string, SafeSearchEntry>;

struct Decision {
    enum class Kind { safeSearch, allow, content, ad, privateRelayOff };

    Kind kind = Kind::allow;
    SafeSearchEntry rewrite; // only for safeSearch

    static Decision allow() { return {Kind::allow, {}}; }
    static Decision content() { return {Kind::content, {}}; }
    static Decision ad() { return {Kind::ad, {}}; }
    static Decision privateRelayOff() { return {Kind::privateRelayOff, {}}; }
    static Decision safeSearch(SafeSearchEntry entry) {
        return {Kind::safeSearch, std::move(entry)};
    }

    bool operator==(const Decision&) const = default;
};

struct FilterPolicy {
    DomainSet content;
    DomainSet ads;
    DomainSet exceptions;
    SafeSearchMap safeSearch;
    bool paused = false;

    // `name` in any letter case, with or without one trailing dot.
    Decision decide(std::string_view name) const;

    // The two names through which the system's private relay probes whether
    // the network allows relaying.
    static bool isPrivateRelayName(std::string_view lowerName);
    static const std::vector<std::string>& privateRelayNames();
};

} // namespace steward::dns
