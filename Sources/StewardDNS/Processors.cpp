/*
 * Asks the kernel for the calling thread's affinity, and the standard library only if that gives
 * no count.
 */
#include "StewardDNS/Processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace steward::dns {

std::size_t usableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::size_t count = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        count = static_cast<std::size_t>(CPU_COUNT(&allowed));
    // This may be 0 too, hence the floor below.
    if (count == 0)
        count = std::thread::hardware_concurrency();
    return std::max<std::size_t>(count, 1);
}

} // namespace steward::dns
