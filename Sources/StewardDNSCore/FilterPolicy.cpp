/*
 * Decides how a looked-up name is treated by matching it and its parent domains against the
 * policy's sets. LookupName::assign normalises the text and hashes every level once; prefetch,
 * excepted and decide then reuse those hashes. Nearer levels are checked before their parents, and
 * a paused policy allows everything.
 */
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
    // "example.com." and "example.com" must hash alike; "." becomes empty and gets no levels.
    if (!text_.empty() && text_.back() == '.') {
        text_.pop_back();
    }
    levels_.clear();
    if (text_.empty()) {
        return;
    }
    // The name itself, then each parent that still holds a dot: a top-level
    // label alone is never looked up.
    levels_.push_back({0, DomainSet::hash(text_)});
    for (std::size_t dot = text_.find('.'); dot != std::string::npos;) {
        const std::size_t parent = dot + 1;
        dot = text_.find('.', parent);
        if (dot == std::string::npos) {
            break;
        }
        levels_.push_back({parent, DomainSet::hash(std::string_view(text_).substr(parent))});
    }
}

void FilterPolicy::prefetch(const LookupName& name, Prefetch stage) const {
    if (paused) {
        return;
    }
    for (std::size_t i = 0; i < name.levels(); ++i) {
        const std::uint64_t hash = name.level(i).hash;
        for (const DomainSet* set : {&content, &ads, &exceptions}) {
            // The table stage goes first, since prefetchEntry has to read the slots to find the
            // text.
            if (stage == Prefetch::table) {
                set->prefetch(hash);
            } else {
                set->prefetchEntry(hash);
            }
        }
    }
}

// Broader than decide(): an excepted parent counts here even when a nearer level is listed.
bool FilterPolicy::excepted(const LookupName& name) const {
    if (paused) {
        return false;
    }
    for (std::size_t i = 0; i < name.levels(); ++i) {
        const LookupName::Level level = name.level(i);
        if (exceptions.contains(level.text, level.hash)) {
            return true;
        }
    }
    return false;
}

Decision FilterPolicy::decide(const LookupName& lookup) const {
    if (paused) {
        return Decision::allow();
    }
    const std::string_view name = lookup.text();
    // An empty name has no levels, so level(0) below must not be reached.
    if (name.empty()) {
        return Decision::allow();
    }
    // This and safe search match the whole name and precede exceptions, so an exception can't lift
    // them.
    if (isPrivateRelayName(name)) {
        return Decision::privateRelayOff();
    }
    if (!safeSearch.empty()) {
        if (auto it = safeSearch.find(name); it != safeSearch.end()) {
            return Decision::safeSearch(it->second);
        }
    }
    const LookupName::Level whole = lookup.level(0);
    if (exceptions.contains(whole.text, whole.hash)) {
        return Decision::allow();
    }
    bool adSeen = false;
    for (std::size_t i = 0;; ++i) {
        const LookupName::Level level = lookup.level(i);
        if (content.contains(level.text, level.hash)) {
            return Decision::content();
        }
        if (ads.contains(level.text, level.hash)) {
            // Only remembered, because a parent may still match content, which takes precedence.
            adSeen = true;
        }
        if (i + 1 >= lookup.levels()) {
            break;
        }
        const LookupName::Level parent = lookup.level(i + 1);
        // Stops before the excepted parent's own listings, but keeps matches below it: with
        // "ads.example.com" in ads and "example.com" excepted, "ads.example.com" is still an ad.
        if (exceptions.contains(parent.text, parent.hash)) {
            break;
        }
    }
    return adSeen ? Decision::ad() : Decision::allow();
}

} // namespace steward::dns
