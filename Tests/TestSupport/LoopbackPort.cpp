/*
 * Finds a port by binding a UDP and a TCP socket to the same loopback address, then closes both so
 * that the caller's server can bind it.
 */
#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::test {

std::uint16_t freeLoopbackPort() {
    // The kernel picks a free UDP port; it is kept when TCP can have it too.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: binding UDP with port 0 lets the kernel choose, getsockname writes
        // the choice into `address`, and TCP then tries that same port. A failure at any step
        // leads to another attempt.
        const bool free = udp >= 0 && tcp >= 0 &&
                          ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                          ::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (tcp >= 0)
            ::close(tcp);
        if (udp >= 0)
            ::close(udp);
        if (free)
            return ntohs(address.sin_port);
    }
    return 0;
}

} // namespace steward::test
