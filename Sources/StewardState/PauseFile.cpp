/*
 * Reads and writes the pause as two numbers in text, its start and its end. readPause splits the
 * text at white space and hands both words to decimal, which checks the form before converting;
 * pausedAt builds on it, so text that can't be read counts as no pause.
 */
#include "StewardState/PauseFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace steward::statefile {
namespace {

constexpr std::string_view kSpace = " \t\n\r\v\f";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t digitsFrom(std::string_view s, std::size_t i) {
    while (i < s.size() && isDigit(s[i])) {
        ++i;
    }
    return i;
}

// The decimal form only: no "inf", "nan" or hexadecimal float, which
// from_chars would take, and an end of "inf" would be a pause without end.
std::optional<double> decimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    const std::size_t intStart = i;
    i = digitsFrom(s, i);
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and a lone
    // sign don't.
    std::size_t digits = i - intStart;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        i = digitsFrom(s, i);
        digits += i - fracStart;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        const std::size_t expStart = i;
        i = digitsFrom(s, i);
        if (i == expStart) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    // from_chars takes a minus but not a plus.
    if (s.front() == '+') {
        s.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A well-formed number can still be too large: "1e999" is out of range and gives nothing.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<PauseTimes> readPause(std::string_view text) {
    std::string_view tokens[2];
    std::size_t count = 0;
    std::size_t i = text.find_first_not_of(kSpace);
    while (i != std::string_view::npos) {
        // Checked before storing, since tokens has room for two: a third word makes the whole text
        // unreadable.
        if (count == 2) {
            return std::nullopt;
        }
        const std::size_t end = std::min(text.find_first_of(kSpace, i), text.size());
        tokens[count++] = text.substr(i, end - i);
        i = text.find_first_not_of(kSpace, end);
    }
    if (count != 2) {
        return std::nullopt;
    }
    const auto start = decimal(tokens[0]);
    const auto end = decimal(tokens[1]);
    if (!start || !end) {
        return std::nullopt;
    }
    // The order of the two isn't checked here, so an end before the start is returned as it
    // stands.
    return PauseTimes{*start, *end};
}

bool pausedAt(std::string_view text, double nowSeconds) {
    const auto pause = readPause(text);
    return pause && pause->holds(nowSeconds);
}

// Whole numbers from 100 to 200 become "100 200\n", which readPause takes back as 100.0 and 200.0.
std::string pauseText(std::int64_t start, std::int64_t end) {
    return std::to_string(start) + ' ' + std::to_string(end) + '\n';
}

} // namespace steward::statefile
