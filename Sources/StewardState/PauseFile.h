#pragma once

// "paused.until": the approved pause, as two numbers of seconds since the
// epoch, start and end, separated by white space; the service writes
// "<start> <end>\n" in whole seconds. Every program that looks at a pause
// reads it here, so they all agree on whether one is running.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace steward::statefile {

struct PauseTimes {
    double start = 0;
    double end = 0;

    // A pause holds from its start up to, not including, its end.
    bool holds(double nowSeconds) const { return start <= nowSeconds && nowSeconds < end; }
};

// Exactly two tokens between ASCII white space (space, tab, line feed,
// carriage return, vertical tab, form feed), each a decimal number: an
// optional sign, digits with an optional fraction ("12", "12.", "12.5",
// ".5") and an optional exponent, finite. Anything else, a byte order mark
// or bytes that are not ASCII included, is no pause.
std::optional<PauseTimes> readPause(std::string_view text);

// Whether the file's text holds a pause running at `nowSeconds`.
bool pausedAt(std::string_view text, double nowSeconds);

// The file's text for a pause from `start` to `end`.
std::string pauseText(std::int64_t start, std::int64_t end);

} // namespace steward::statefile
