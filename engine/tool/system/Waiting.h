#pragma once

#include <chrono>
#include <functional>

namespace steward::engine {

// How long a program just started (the filter, the block page and its
// signer, the app blocker) may take to be ready: its socket answering, its
// marks in place. A program not ready by then counts as not started.
inline constexpr std::chrono::milliseconds kStartBound{10000};

// The clock a wait runs on: the machine's monotonic clock and a real sleep,
// or a test's own, so what it waits for comes about at a time the test
// decides and not at the speed of the machine.
struct WaitClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;

    static const WaitClock& machine();
};

// Looks whether `ready` holds every `interval` until it does (true) or
// `bound` has passed since the wait began (false, after one last look).
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound,
               const WaitClock& clock = WaitClock::machine(),
               std::chrono::milliseconds interval = std::chrono::milliseconds(100));

} // namespace steward::engine
