/*
 * Wraps the socket calls used for listening and for talking to upstreams. Both bindSocket and
 * connectTo build their address with sockaddrFor and return a descriptor that the caller must
 * close; on failure they close it themselves. readExactly, sendAll and framed then move whole
 * messages over a stream.
 */
#include "StewardDNS/Sockets.h"

#include "StewardDNS/Log.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

namespace steward::dns {

std::optional<SocketAddress> sockaddrFor(const std::string& host, std::uint16_t port,
                                         int socktype) {
    addrinfo hints{};
    // Numeric only: a host name fails here instead of starting a name lookup.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socktype;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &results) != 0)
        return std::nullopt;
    std::optional<SocketAddress> address;
    if (results != nullptr && results->ai_addrlen <= sizeof(sockaddr_storage)) {
        address.emplace();
        std::memcpy(&address->storage, results->ai_addr, results->ai_addrlen);
        address->length = results->ai_addrlen;
        address->family = results->ai_family;
    }
    // The address was copied out above, so the result does not point into this list.
    freeaddrinfo(results);
    return address;
}

std::optional<int> bindSocket(int socktype, const std::string& host, std::uint16_t port,
                              bool shareAcrossThreads) {
    const auto address = sockaddrFor(host, port, socktype);
    if (!address)
        return std::nullopt;
    const int fd = ::socket(address->family, socktype | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Each socket sharing the port needs this before its bind, the first one included.
    if (shareAcrossThreads)
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(fd, address->get(), address->length) != 0) {
        // Saved at once, since building the log line may change errno.
        const int error = errno;
        log("cannot bind " + host + ":" + std::to_string(port) + " (" + std::strerror(error) + ")");
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// The limit holds for each blocking call separately, and 0 seconds means no limit.
void setTimeouts(int fd, int seconds) {
    timeval limit{};
    limit.tv_sec = seconds;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::optional<int> connectTo(const std::string& host, std::uint16_t port, int socktype,
                             int timeoutSeconds) {
    const auto address = sockaddrFor(host, port, socktype);
    if (!address)
        return std::nullopt;
    const int fd = ::socket(address->family, socktype | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    // The send time-out also bounds connect() on Linux.
    setTimeouts(fd, timeoutSeconds);
    // For a datagram socket this only fixes the peer and sends nothing.
    if (::connect(fd, address->get(), address->length) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

std::optional<Bytes> readExactly(int fd, size_t count) {
    Bytes buffer(count);
    size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::recv(fd, buffer.data() + filled, count - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed the stream; a time-out arrives as an error. Either way the
        // bytes read so far are discarded.
        if (n <= 0)
            return std::nullopt;
        filled += static_cast<size_t>(n);
    }
    return buffer;
}

bool sendAll(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a broken connection into an error return, where SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data = data.subspan(static_cast<size_t>(n));
    }
    return true;
}

// Puts the length that DNS over TCP requires before the message, high byte first: 300 bytes get
// the prefix 1, 44. The message must not exceed 65535 bytes, the most two bytes can express.
Bytes framed(std::span<const std::uint8_t> message) {
    Bytes out;
    out.reserve(message.size() + 2);
    out.push_back(static_cast<std::uint8_t>(message.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(message.size() & 0xFF));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

} // namespace steward::dns
