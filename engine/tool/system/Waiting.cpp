#include "system/Waiting.h"

#include <algorithm>
#include <thread>

namespace steward::engine {

const WaitClock& WaitClock::machine() {
    static const WaitClock clock{
        [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
    return clock;
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds bound,
               const WaitClock& clock, std::chrono::milliseconds interval) {
    const auto deadline = clock.now() + bound;
    while (true) {
        if (ready()) {
            return true;
        }
        // A look can itself take a while (a query waiting for its answer):
        // the deadline holds whatever the looks cost.
        const auto now = clock.now();
        if (now >= deadline) {
            return false;
        }
        clock.sleep(
            std::min(interval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
    }
}

} // namespace steward::engine
