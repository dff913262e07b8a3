#pragma once

// The heartbeat ("heartbeat"): when the service last went round, in UTC to
// the second ("2026-03-01T12:00:00Z") and a line feed. The installer writes
// the first, each watchdog round the next; the app goes by when the file
// last changed.

#include <ctime>
#include <string>

namespace steward::statefile {

// The file's text for a moment, in seconds since the epoch.
std::string heartbeatText(std::time_t when);

} // namespace steward::statefile
