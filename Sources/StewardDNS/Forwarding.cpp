/*
 * Sends a query over TCP to one server after another until a reply matches it. Any failure,
 * whether connecting, sending, reading or matching, moves on to the next server, and the closer
 * releases the socket each time.
 */
#include "StewardDNS/Forwarding.h"

#include "StewardDNS/Sockets.h"
#include "StewardDNSCore/QueryId.h"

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

std::optional<Bytes> forwardTCP(ByteView query, const std::vector<Upstream>& servers,
                                int timeoutSeconds) {
    const auto clientId = DNSMessage::id(query);
    Bytes message = framed(query);
    // A view past the two-byte length prefix, so setting the id changes the framed message in
    // place and the reply is matched against what was really sent.
    const std::span<std::uint8_t> sent = std::span<std::uint8_t>(message).subspan(2);
    for (const auto& server : servers) {
        const auto fd = connectTo(server.host, server.port, SOCK_STREAM, timeoutSeconds);
        if (!fd)
            continue;
        Closer closer{*fd};
        setQueryId(sent, randomQueryId());
        if (!sendAll(*fd, message))
            continue;
        const auto length = readExactly(*fd, 2);
        if (!length)
            continue;
        // The length arrives high byte first: bytes 1 and 44 mean 300.
        auto reply = readExactly(*fd, static_cast<size_t>((*length)[0] << 8 | (*length)[1]));
        if (reply && DNSMessage::answers(*reply, sent)) {
            if (clientId)
                setQueryId(*reply, *clientId);
            return reply;
        }
    }
    return std::nullopt;
}

} // namespace steward::dns
