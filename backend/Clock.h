// The server's notion of now: the system clock plus an offset that tests move
// forward through the admin endpoint, so expiry is tested without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace backend {

class Clock {
public:
    int64_t nowMicros() const;
    int64_t nowSeconds() const { return nowMicros() / 1000000; }
    void advance(int64_t seconds) { offsetMicros_ += seconds * 1000000; }

private:
    std::atomic<int64_t> offsetMicros_{0};
};

// "2026-12-16T12:00:00.123456+00:00": fixed width, so text order is time order.
std::string isoTime(int64_t micros);

} // namespace backend
