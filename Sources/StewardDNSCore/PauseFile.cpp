#include "StewardDNSCore/PauseFile.h"

#include "StewardDNSCore/Unicode.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace steward::dns {

namespace {

// Digits with an optional fraction: "12", "12.", "12.5", ".5". No sign, no
// exponent, no "inf" or "nan": an end of "inf" would be a pause without end.
std::optional<double> plainDecimal(std::string_view s) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (i != s.size() || digits == 0) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

namespace PauseFile {

std::optional<PauseWindow> window(std::string_view text) {
    // A file that is not UTF-8 counts as absent, whatever its tokens say.
    if (!isValidUtf8(text)) {
        return std::nullopt;
    }
    std::string_view first;
    std::string_view last;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n') {
            ++i;
        }
        if (i > begin) {
            const std::string_view token = text.substr(begin, i - begin);
            if (count == 0) {
                first = token;
            }
            last = token;
            ++count;
        }
    }
    if (count < 2) {
        return std::nullopt;
    }
    const auto start = plainDecimal(first);
    const auto end = plainDecimal(last);
    if (!start || !end) {
        return std::nullopt;
    }
    return PauseWindow{*start, *end};
}

bool pausedNow(std::string_view text, double nowSeconds) {
    const auto w = window(text);
    return w && w->start <= nowSeconds && nowSeconds < w->end;
}

} // namespace PauseFile

} // namespace steward::dns
