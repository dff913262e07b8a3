/*
 * Reads the system clock in microseconds, shifted by the clock's offset, and writes such a count
 * as UTC text.
 */
#include "Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace backend {

int64_t Clock::nowMicros() const {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() + offsetMicros_;
}

std::string isoTime(int64_t micros) {
    time_t secs = static_cast<time_t>(micros / 1000000);
    int64_t frac = micros % 1000000;
    // Division truncates toward zero, so -1 gives second 0 and fraction -1; borrowing a second
    // makes that -1 and 999999.
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(frac));
    return buf;
}

} // namespace backend
