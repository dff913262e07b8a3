#include "StewardDNSCore/FilterPolicy.h"

#include "StewardDNSCore/Unicode.h"

namespace steward::dns {

const std::vector<std::string>& FilterPolicy::privateRelayNames() {
    static const std::vector<std::string> names{"mask.icloud.com", "mask-h2.icloud.com"};
    return names;
}

bool FilterPolicy::isPrivateRelayName(std::string_view lowerName) {
    for (const auto& n : privateRelayNames()) {
        if (n == lowerName) {
            return true;
        }
    }
    return false;
}

void LookupName::assign(std::string_view name) {
    // Names from queries arrive lower-cased already; only others are mapped.
    if (isLowercaseAscii(name)) {
        text_.assign(name);
    } else {
        text_ = lowercased(name);
    }
    if (!text_.empty() && text_.back() == '.') {
        text_.pop_back();
    }
    levels_.clear();
    // The name itself and each parent that still holds a dot: a top-level
    // label alone is never looked up.
    for (std::size_t at = 0;;) {
        const std::size_t dot = text_.find('.', at);
        if (dot == std::string::npos) {
            break;
        }
        levels_.push_back({at, DomainSet::hash(std::string_view(text_).substr(at))});
        at = dot + 1;
    }
}

void FilterPolicy::prefetch(const LookupName& name, Prefetch stage) const {
    if (paused) {
        return;
    }
    for (std::size_t i = 0; i < name.levels(); ++i) {
        const std::uint64_t hash = name.level(i).hash;
        for (const DomainSet* set : {&content, &ads, &exceptions}) {
            if (stage == Prefetch::table) {
                set->prefetch(hash);
            } else {
                set->prefetchEntry(hash);
            }
        }
    }
}

Decision FilterPolicy::decide(const LookupName& lookup) const {
    if (paused) {
        return Decision::allow();
    }
    const std::string_view name = lookup.text();
    if (name.empty()) {
        return Decision::allow();
    }
    if (isPrivateRelayName(name)) {
        return Decision::privateRelayOff();
    }
    if (!safeSearch.empty()) {
        if (auto it = safeSearch.find(name); it != safeSearch.end()) {
            return Decision::safeSearch(it->second);
        }
    }
    // A name without a dot has no levels; it is still looked up as itself.
    const auto levelAt = [&](std::size_t i) {
        return lookup.levels() == 0 ? LookupName::Level{name, DomainSet::hash(name)}
                                    : lookup.level(i);
    };
    const LookupName::Level whole = levelAt(0);
    if (exceptions.contains(whole.text, whole.hash)) {
        return Decision::allow();
    }
    bool adSeen = false;
    for (std::size_t i = 0;; ++i) {
        const LookupName::Level level = levelAt(i);
        if (content.contains(level.text, level.hash)) {
            return Decision::content();
        }
        if (ads.contains(level.text, level.hash)) {
            adSeen = true;
        }
        if (i + 1 >= lookup.levels()) {
            break;
        }
        const LookupName::Level parent = lookup.level(i + 1);
        if (exceptions.contains(parent.text, parent.hash)) {
            break;
        }
    }
    return adSeen ? Decision::ad() : Decision::allow();
}

} // namespace steward::dns
