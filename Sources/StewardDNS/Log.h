#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace steward::dns {

// "2026-03-01T08:15:30Z steward-dns: <message>\n" for the given moment.
std::string logLine(std::time_t when, std::string_view message);

// Writes one log line for now to standard error in a single write, so lines
// from different threads never interleave within a line.
void log(std::string_view message);

// Writes text to standard error as it is, in a single write (no timestamp).
void writeStderr(std::string_view text);

} // namespace steward::dns
