/*
 * Checks and lower-cases a host name in one pass, copying bytes while tracking where the current
 * label began. siteFromHost strips a port and leaves the rest to siteName, so both apply the same
 * rules.
 */
#include "SiteName.h"

#include <algorithm>

namespace steward::blockpage {

std::optional<std::string> siteName(std::string_view text) {
    if (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > kMaxSiteName) {
        return std::nullopt;
    }
    std::string name;
    name.reserve(text.size());
    std::size_t labelStart = 0;
    bool allDigits = true; // in the current label
    // Runs one step past the last character so that the final label is checked by the same branch
    // as those before a dot.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            const std::size_t length = i - labelStart;
            // The zero length is tested first; only then are the label's first and last characters
            // there to read.
            if (length == 0 || length > 63 || text[labelStart] == '-' || text[i - 1] == '-') {
                return std::nullopt;
            }
            // A last label of digits only is an address, not a name.
            if (i == text.size() && allDigits) {
                return std::nullopt;
            }
            if (i < text.size()) {
                name.push_back('.');
            }
            labelStart = i + 1;
            allDigits = true;
            continue;
        }
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            name.push_back(char(c - 'A' + 'a'));
            allDigits = false;
        } else if ((c >= 'a' && c <= 'z') || c == '-') {
            name.push_back(c);
            allDigits = false;
        } else if (c >= '0' && c <= '9') {
            name.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    return name;
}

std::optional<std::string> siteFromHost(std::string_view host) {
    // "example.com:443" splits into name and port. A bracketed IPv6 literal fails in siteName on
    // its bracket.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        host = host.substr(0, colon);
    }
    return siteName(host);
}

} // namespace steward::blockpage
