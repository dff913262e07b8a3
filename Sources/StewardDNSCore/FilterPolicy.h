#pragma once

// The daemon's filtering knowledge at one moment, and the one decision it
// makes for a query name. A policy is built whole and never changed while
// queries use it: the daemon shares it as std::shared_ptr<const FilterPolicy>,
// so a query's snapshot costs a reference count, not a copy of the lists.

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/DomainSet.h"

#include <cstdint>
#include <functional>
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

// Looked up by std::string_view without building a std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};

using SafeSearchMap = std::unordered_map<std::string, SafeSearchEntry, NameHash, std::equal_to<>>;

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

// A name made ready for the lists: lower-cased, without its one trailing dot,
// and with the hash of every level a decision may look up (the name and each
// parent above its top-level label) computed once. Reused from query to query
// it keeps its memory.
class LookupName {
public:
    LookupName() = default;
    explicit LookupName(std::string_view name) { assign(name); }

    // `name` in any letter case, with or without one trailing dot.
    void assign(std::string_view name);

    std::string_view text() const { return text_; }

    struct Level {
        std::string_view text;
        std::uint64_t hash;
    };
    std::size_t levels() const { return levels_.size(); }
    Level level(std::size_t i) const {
        return {std::string_view(text_).substr(levels_[i].offset), levels_[i].hash};
    }

private:
    struct Offset {
        std::size_t offset;
        std::uint64_t hash;
    };
    std::string text_;
    std::vector<Offset> levels_;
};

struct FilterPolicy {
    DomainSet content;
    DomainSet ads;
    DomainSet exceptions;
    SafeSearchMap safeSearch;
    bool paused = false;

    // `name` in any letter case, with or without one trailing dot.
    Decision decide(std::string_view name) const { return decide(LookupName(name)); }
    Decision decide(const LookupName& name) const;

    // Whether the name or a parent of it is an exception (while not paused).
    bool excepted(const LookupName& name) const;

    // Loads into the cache what decide(name) will read from the lists: first
    // call it with `table` for every name of a batch, then with `texts`, then
    // decide each. The memory waits of the whole batch then overlap instead of
    // coming one after another. Changes no result.
    enum class Prefetch { table, texts };
    void prefetch(const LookupName& name, Prefetch stage) const;

    // The two names through which the system's private relay probes whether
    // the network allows relaying.
    static bool isPrivateRelayName(std::string_view lowerName);
    static const std::vector<std::string>& privateRelayNames();
};

} // namespace steward::dns
