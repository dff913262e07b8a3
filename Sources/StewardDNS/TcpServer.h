#pragma once

#include "StewardDNSCore/DNSMessage.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace steward::dns {

// DNS over TCP without a thread per connection. One thread accepts and reads
// every connection without blocking, so a client that sends nothing, or one
// byte every few seconds, costs a buffer and not a thread. A query read whole
// goes to a capped set of workers that answer it (forwarding when needed) and
// hand the connection back for the next one. A connection is closed when a
// query is not complete within its deadline, or when it stays idle between
// queries too long. At a cap (all connections, or one address's share, which
// every local user shares on loopback) a new connection is still taken: the
// one that has waited longest on its client is closed to make room, so
// connections held open by one client can't shut everyone else out.
class TcpServer {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        size_t workers = 32;
        size_t connections = 512;                                // open at once, from everyone
        size_t connectionsPerPeer = 64;                          // open at once, from one address
        Clock::duration queryDeadline = std::chrono::seconds(5); // first byte to last
        Clock::duration idleLimit = std::chrono::seconds(10);    // between queries
        Clock::duration sendLimit = std::chrono::seconds(10);    // one reply
    };

    // Gives the reply to one whole query; nothing closes the connection.
    using Answer = std::function<std::optional<Bytes>(ByteView query)>;

    TcpServer(int listening, Limits limits, Answer answer);
    ~TcpServer();

    bool start(); // false when the listening socket cannot listen
    void stop();

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        Bytes buffer;                   // received, not yet answered
        Clock::time_point queryStarted; // first byte of the query being read
        Clock::time_point idleSince;    // last reply, or the accept
        bool withWorker = false;
    };

    void readLoop();
    void acceptAll();
    void readFrom(int fd);
    void work();
    // Under the lock: whether the buffer holds a whole query, or an empty
    // frame, which asks for the close.
    static std::optional<size_t> wholeQuery(const Connection& connection);
    // Since when the connection has waited on its client: its last reply (or
    // the accept) when it holds nothing, else the first byte of its query.
    static Clock::time_point waitingSince(const Connection& connection);
    // Under the lock: closes the connection that has waited longest among
    // those no worker holds (of `peer` alone, when given); false when there
    // is none.
    bool closeLongestWaitingLocked(const std::string* peer);
    void closeLocked(int fd);
    std::optional<Clock::duration> sweepLocked(Clock::time_point now);
    void wake();

    int listening;
    Limits limits;
    Answer answer;
    int epoll = -1;
    int wakeup = -1;
    bool stopping = false;
    std::mutex lock;
    std::condition_variable ready;
    std::map<int, std::unique_ptr<Connection>> connections;
    std::map<std::string, size_t> perPeer;
    std::deque<int> queue; // connections holding a whole query
    std::thread reader;
    std::vector<std::thread> workers;
};

} // namespace steward::dns
