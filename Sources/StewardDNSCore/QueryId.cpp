#include "StewardDNSCore/QueryId.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace steward::dns {

std::uint16_t randomQueryId() {
    // Drawn a batch at a time: one system call serves many queries.
    thread_local std::array<std::uint16_t, 256> batch{};
    thread_local std::size_t left = 0;
    if (left == 0) {
        auto* bytes = reinterpret_cast<char*>(batch.data());
        std::size_t filled = 0;
        while (filled < sizeof batch) {
            const ssize_t n = ::getrandom(bytes + filled, sizeof batch - filled, 0);
            if (n > 0)
                filled += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR)
                std::abort(); // the kernel always has a random source; never fall back to a
                              // guessable one
        }
        left = batch.size();
    }
    return batch[--left];
}

void setQueryId(std::span<std::uint8_t> message, std::uint16_t id) {
    if (message.size() < 2)
        return;
    message[0] = static_cast<std::uint8_t>(id >> 8);
    message[1] = static_cast<std::uint8_t>(id & 0xFF);
}

} // namespace steward::dns
