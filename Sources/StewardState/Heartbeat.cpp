/*
 * Formats a moment as a single UTC line, whatever the machine's time zone.
 */
#include "StewardState/Heartbeat.h"

#include <ctime>

namespace steward::statefile {

std::string heartbeatText(std::time_t when) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32] = {};
    // A four-digit year takes 22 bytes with the line feed and the closing null, within the 32.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ\n", &utc);
    return text;
}

} // namespace steward::statefile
