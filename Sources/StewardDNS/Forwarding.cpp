#include "StewardDNS/Forwarding.h"

#include "StewardDNS/Sockets.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace steward::dns {
namespace {

// Closes the socket on every path out of a server's attempt.
struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

} // namespace

std::optional<Bytes> forwardUDP(ByteView query, const std::vector<Upstream>& servers,
                                ForwardTimeouts timeouts) {
    // Not zero-filled: a reply touches only its own bytes, so a pool of
    // forwarding threads does not keep 64 KiB resident each.
    thread_local const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[65535]);
    for (const auto& server : servers) {
        const auto fd = connectTo(server.host, server.port, SOCK_DGRAM, timeouts.udpSeconds);
        if (!fd)
            continue;
        Closer closer{*fd};
        if (::send(*fd, query.data(), query.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(query.size()))
            continue;
        // Replies that do not belong are skipped, but only until the deadline:
        // a stream of stray datagrams cannot stretch the wait.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(timeouts.udpSeconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd entry{*fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t n = ::recv(*fd, buffer.get(), 65535, 0);
            if (n < 0)
                break;
            const ByteView reply(buffer.get(), static_cast<size_t>(n));
            if (DNSMessage::answers(reply, query))
                return Bytes(reply.begin(), reply.end());
        }
    }
    return std::nullopt;
}

std::optional<Bytes> forwardTCP(ByteView query, const std::vector<Upstream>& servers,
                                ForwardTimeouts timeouts) {
    const Bytes message = framed(query);
    for (const auto& server : servers) {
        const auto fd = connectTo(server.host, server.port, SOCK_STREAM, timeouts.tcpSeconds);
        if (!fd)
            continue;
        Closer closer{*fd};
        if (!sendAll(*fd, message))
            continue;
        const auto length = readExactly(*fd, 2);
        if (!length)
            continue;
        auto reply = readExactly(*fd, static_cast<size_t>((*length)[0] << 8 | (*length)[1]));
        if (reply && DNSMessage::answers(*reply, query))
            return reply;
    }
    return std::nullopt;
}

} // namespace steward::dns
