#pragma once

#include <cstddef>

namespace steward::dns {

// How many processors the daemon may run on: its affinity mask (which a
// container or `taskset` narrows), else the machine's count; at least 1.
std::size_t usableProcessors();

} // namespace steward::dns
