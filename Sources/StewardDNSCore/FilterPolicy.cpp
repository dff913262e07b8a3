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

Decision FilterPolicy::decide(std::string_view rawName) const {
    if (paused) {
        return Decision::allow();
    }
    std::string name = lowercased(rawName);
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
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
    if (exceptions.contains(name)) {
        return Decision::allow();
    }
    std::string_view level = name;
    bool adSeen = false;
    while (true) {
        if (content.contains(level)) {
            return Decision::content();
        }
        if (ads.contains(level)) {
            adSeen = true;
        }
        const auto dot = level.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        const std::string_view parent = level.substr(dot + 1);
        // A top-level label alone is never looked up as a parent.
        if (parent.find('.') == std::string_view::npos) {
            break;
        }
        if (exceptions.contains(parent)) {
            break;
        }
        level = parent;
    }
    return adSeen ? Decision::ad() : Decision::allow();
}

} // namespace steward::dns
