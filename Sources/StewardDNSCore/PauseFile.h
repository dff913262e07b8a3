#pragma once

// The daemon's reading of "paused.until": start and end in seconds since the
// epoch, separated by spaces or line feeds only (a tab does not separate).

#include <optional>
#include <string_view>

namespace steward::dns {

struct PauseWindow {
    double start = 0;
    double end = 0;
};

namespace PauseFile {

// The first and the last token, each wholly a plain decimal number
// ("123", "123.5", ".5"); nothing for fewer than two tokens, for text that is
// not valid UTF-8, or anything else.
std::optional<PauseWindow> window(std::string_view text);

// Paused exactly when start <= now < end.
bool pausedNow(std::string_view text, double nowSeconds);

} // namespace PauseFile

} // namespace steward::dns
