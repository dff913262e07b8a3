#pragma once

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/Upstreams.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <span>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace steward::dns {

// Carries out UDP forwards without a thread per waiting query: each forward
// is an exchange on its own connected socket, watched by a few event-loop
// threads. A receiving thread hands an exchange over and goes straight back
// to its clients; the number of exchanges in flight is bounded, so a dead
// upstream costs sockets up to the bound and no more.
//
// Per exchange the servers are tried in order: a server whose socket cannot
// be set up, whose send falls short, whose socket reports an error, or that
// sends nothing belonging to the query within the time-out is passed over.
// Each query sent upstream carries a fresh random id; the first reply with
// that id and the query's question goes to the client as received, with the
// client's own id put back, or what `screen` puts in its place. When no
// server is left the client gets SERVFAIL.
class UdpForwarder {
public:
    // Given the query and the reply that belongs to it: the message to send
    // instead, or nothing to send the reply itself. Runs on a loop thread.
    using Screen = std::function<std::optional<Bytes>(ByteView query, ByteView reply)>;

    UdpForwarder(size_t threads, size_t capacity, int timeoutSeconds = 2, Screen screen = {});
    ~UdpForwarder();
    UdpForwarder(const UdpForwarder&) = delete;
    UdpForwarder& operator=(const UdpForwarder&) = delete;

    // Takes over one forward whose reply goes out through `replyFd` to
    // `client`; false (nothing is sent) when the bound is reached.
    bool forward(ByteView query, std::vector<Upstream> servers, int replyFd,
                 const sockaddr_storage& client, socklen_t clientLength);

    void stop();

private:
    struct Exchange {
        Bytes query; // bytes 0-1: the id of the current upstream query
        std::uint16_t clientId = 0;
        std::vector<Upstream> servers;
        size_t next = 0; // the server to try after the current one
        int socket = -1;
        unsigned attempt = 0;
        std::chrono::steady_clock::time_point sentAt;
        int replyFd = -1;
        sockaddr_storage client{};
        socklen_t clientLength = 0;
    };
    struct Deadline {
        std::chrono::steady_clock::time_point when;
        std::uint64_t id;
        unsigned attempt;
        bool operator>(const Deadline& other) const { return when > other.when; }
    };
    struct Loop {
        int epoll = -1;
        int wake = -1; // eventfd, used only to stop
        std::mutex lock;
        // Exchanges already sent by a receiving thread, not yet taken in.
        std::vector<std::pair<std::uint64_t, std::unique_ptr<Exchange>>> incoming;
        std::unordered_map<std::uint64_t, std::unique_ptr<Exchange>> live;
        std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines;
        std::thread thread;
    };

    void run(Loop& loop);
    void takeIncoming(Loop& loop);
    // Sends to the next usable server and watches its socket; false when no
    // server is left.
    bool sendToNextServer(Loop& loop, std::uint64_t id, Exchange& exchange);
    void moveOn(Loop& loop, std::uint64_t id, Exchange& exchange);
    // Sends `reply` (if any) to the client under the client's id and ends
    // the exchange.
    void finish(Loop& loop, std::uint64_t id, Exchange& exchange, std::span<std::uint8_t> reply);
    static std::optional<Bytes> failureFor(Exchange& exchange);
    void onReadable(Loop& loop, std::uint64_t id);

    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<size_t> inFlight{0};
    std::atomic<size_t> turn{0};
    std::atomic<std::uint64_t> nextId{1};
    size_t capacity;
    std::chrono::seconds timeout;
    Screen screen;
    std::atomic<bool> stopping{false};
};

} // namespace steward::dns
