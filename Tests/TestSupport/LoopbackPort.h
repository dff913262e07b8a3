// A free port on loopback, for a test that starts a server of its own or
// needs an address nothing answers on.
#pragma once

#include <cstdint>

namespace steward::test {

// A port on 127.0.0.1 that was free for both UDP and TCP a moment ago; 0 when
// none was found.
std::uint16_t freeLoopbackPort();

} // namespace steward::test
