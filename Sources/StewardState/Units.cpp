/*
 * Fills in a systemd unit's placeholders by plain text replacement, with folder names escaped
 * first so that a "%" in them stays literal.
 */
#include "StewardState/Units.h"

namespace steward::statefile {
namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

// The search resumes behind the inserted value, so a value that contains its own placeholder isn't
// replaced again and the loop ends.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

} // namespace

std::string renderUnitText(std::string_view pattern, std::string_view stateFolder,
                           std::string_view root) {
    while (!pattern.empty() && pattern.back() == '\n') {
        pattern.remove_suffix(1);
    }
    std::string text(pattern);
    replaceAll(text, "@STATE@", escaped(stateFolder));
    replaceAll(text, "@INTERVAL@", std::to_string(kWatchdogInterval));
    // An empty root stands for the real system and becomes "/".
    replaceAll(text, "@ROOT@", root.empty() ? std::string("/") : escaped(root));
    return text + '\n';
}

} // namespace steward::statefile
