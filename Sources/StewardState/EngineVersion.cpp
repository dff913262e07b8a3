/*
 * Reads and writes the engine's version as text, with versionDigits stripping white space before
 * parseEngineVersion checks what is left.
 */
#include "StewardState/EngineVersion.h"

namespace steward::statefile {

// White space goes from the middle too, so "1 2\n" becomes "12"; other characters stay for the
// caller to judge.
std::string versionDigits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            digits += c;
        }
    }
    return digits;
}

std::optional<long long> parseEngineVersion(std::string_view text) {
    const std::string digits = versionDigits(text);
    if (digits.empty() || digits.size() > 15) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Fifteen digits stay far below the limit of long long, so this can't overflow; leading
        // zeros vanish, "007" giving 7.
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string engineVersionText(long long version) {
    return std::to_string(version) + '\n';
}

} // namespace steward::statefile
