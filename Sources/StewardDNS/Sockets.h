#pragma once

#include "StewardDNSCore/DNSMessage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace steward::dns {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The address of a numeric IPv4 or IPv6 host; host names are never looked up.
std::optional<SocketAddress> sockaddrFor(const std::string& host, std::uint16_t port, int socktype);

// A socket of the given type bound to host:port, or nothing. A failed bind is
// logged as "cannot bind host:port (reason)". With shareAcrossThreads the UDP
// port can be bound again by further receiving sockets of this process.
std::optional<int> bindSocket(int socktype, const std::string& host, std::uint16_t port,
                              bool shareAcrossThreads = false);

// A socket connected to host:port with send and receive time-outs of
// timeoutSeconds, or nothing.
std::optional<int> connectTo(const std::string& host, std::uint16_t port, int socktype,
                             int timeoutSeconds);

void setTimeouts(int fd, int seconds);

// Exactly count bytes from a stream socket; nothing when the peer closes, the
// read fails or times out first.
std::optional<Bytes> readExactly(int fd, size_t count);

// Sends every byte, repeating partial sends; false when a send fails or sends
// nothing.
bool sendAll(int fd, std::span<const std::uint8_t> data);

// The message with its two-byte big-endian length prefix.
Bytes framed(std::span<const std::uint8_t> message);

} // namespace steward::dns
