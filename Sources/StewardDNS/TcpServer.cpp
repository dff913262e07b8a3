/*
 * One epoll thread accepts connections and collects length-prefixed queries in per-connection
 * buffers; worker threads answer them and send the replies. A descriptor goes from readFrom
 * through the queue to work and then back to the epoll set, and withWorker tells which side may
 * use it. One mutex guards the connections, the per-peer counts and the queue, and work releases
 * it while it computes and sends a reply. The reader sleeps until the nearest deadline sweepLocked
 * reports, unless a socket or the eventfd wakes it. stop joins the threads before it closes the
 * descriptors they use.
 */
#include "StewardDNS/TcpServer.h"

#include "StewardDNS/Sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::dns {
namespace {

constexpr size_t frameLimit = 2 + 65535;

// The address without the port: what one client's share is counted by.
std::string peerOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6) {
        // The raw address bytes are the key, 16 for IPv6 and 4 for IPv4, so keys of the two
        // families never collide.
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        return std::string(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    return std::string(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
}

int millisecondsUntil(TcpServer::Clock::duration wait) {
    using namespace std::chrono;
    // The cast truncates, so a millisecond is added first: 0.4 ms left becomes 1 and not 0, which
    // would make the caller spin. A wait cut to 60 seconds only causes an extra pass.
    const auto ms = duration_cast<milliseconds>(wait + milliseconds(1)).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

// The whole reply within the limit, on a socket that does not block.
bool sendWithin(int fd, std::span<const std::uint8_t> data, TcpServer::Clock::duration limit) {
    // One deadline covers the whole reply, so a client that drains it slowly gains no time with
    // each partial send.
    const auto deadline = TcpServer::Clock::now() + limit;
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data = data.subspan(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        const auto left = deadline - TcpServer::Clock::now();
        if (left <= TcpServer::Clock::duration::zero())
            return false;
        pollfd writable{fd, POLLOUT, 0};
        // A poll that times out also goes back to send, and the check of the time left then ends
        // the loop.
        if (::poll(&writable, 1, millisecondsUntil(left)) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

TcpServer::TcpServer(int listening, Limits limits, Answer answer)
    : listening(listening), limits(limits), answer(std::move(answer)) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::start() {
    if (::listen(listening, 64) != 0)
        return false;
    // acceptAll loops until accept4 reports EAGAIN; on a blocking socket that last call would hang
    // the reader.
    const int flags = ::fcntl(listening, F_GETFL);
    ::fcntl(listening, F_SETFL, flags | O_NONBLOCK);
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    wakeup = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Descriptors opened before a failure are left for stop, which the destructor calls.
    if (epoll < 0 || wakeup < 0)
        return false;
    epoll_event listen{EPOLLIN, {.fd = listening}};
    epoll_event wake{EPOLLIN, {.fd = wakeup}};
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, listening, &listen) != 0 ||
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, wakeup, &wake) != 0)
        return false;
    // The threads start last because they use epoll and wakeup without the lock; neither may
    // change while they run.
    reader = std::thread([this] { readLoop(); });
    for (size_t i = 0; i < limits.workers; ++i)
        workers.emplace_back([this] { work(); });
    return true;
}

void TcpServer::stop() {
    {
        std::lock_guard guard(lock);
        if (stopping)
            return;
        stopping = true;
    }
    wake();
    ready.notify_all();
    // Joined without the lock, which the threads need in order to leave. A worker in the middle of
    // a query finishes its answer and send first, so stop can take that long.
    if (reader.joinable())
        reader.join();
    for (auto& worker : workers)
        worker.join();
    workers.clear();
    std::lock_guard guard(lock);
    // closeLocked erases the entry, so the first one is fetched anew each time. It also needs the
    // epoll descriptor, which is closed only afterwards.
    while (!connections.empty())
        closeLocked(connections.begin()->first);
    if (epoll >= 0)
        ::close(epoll);
    if (wakeup >= 0)
        ::close(wakeup);
    epoll = wakeup = -1;
}

void TcpServer::wake() {
    if (wakeup >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeup, &one, sizeof one);
    }
}

void TcpServer::readLoop() {
    epoll_event events[64];
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard guard(lock);
            if (stopping)
                return;
            if (const auto next = sweepLocked(Clock::now()))
                timeout = millisecondsUntil(*next);
        }
        const int count = ::epoll_wait(epoll, events, 64, timeout);
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listening) {
                acceptAll();
            } else if (fd == wakeup) {
                // Reading resets the counter; otherwise the eventfd would stay readable and
                // epoll_wait would return at once every time.
                std::uint64_t value = 0;
                [[maybe_unused]] const auto got = ::read(wakeup, &value, sizeof value);
            } else {
                readFrom(fd);
            }
        }
    }
}

void TcpServer::acceptAll() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: taken everything; anything else: try at the next event
        }
        std::lock_guard guard(lock);
        std::string peer = peerOf(address);
        const auto share = perPeer.find(peer);
        const bool peerFull = share != perPeer.end() && share->second >= limits.connectionsPerPeer;
        // The peer's share is checked first, because closing one of its own connections also
        // lowers the total. With 512 open and 64 from this peer, one is closed, 511 remain and the
        // second test passes without closing another.
        const bool made =
            (!peerFull || closeLongestWaitingLocked(&peer)) &&
            (connections.size() < limits.connections || closeLongestWaitingLocked(nullptr));
        if (!made) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->peer = peer;
        connection->idleSince = Clock::now();
        // One-shot: after an event the descriptor stays silent until it is armed again, so the
        // reader is not woken for a connection a worker holds.
        epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.fd = fd}};
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        // Looked up anew, since making room may have erased this peer's entry.
        ++perPeer[peer];
        connections.emplace(fd, std::move(connection));
    }
}

void TcpServer::readFrom(int fd) {
    std::lock_guard guard(lock);
    const auto found = connections.find(fd);
    // An earlier event of the same batch may have closed this descriptor, for example when
    // acceptAll made room.
    if (found == connections.end() || found->second->withWorker)
        return;
    Connection& connection = *found->second;
    const bool wasEmpty = connection.buffer.empty();
    std::uint8_t chunk[4096];
    // Reads what is there, up to one frame's worth beyond what is held; more
    // waits in the kernel until this connection's query is answered.
    while (connection.buffer.size() < frameLimit) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            connection.buffer.insert(connection.buffer.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeLocked(fd); // closed by the client, or failed
        return;
    }
    // Only the first byte starts the clock; later bytes do not extend the deadline.
    if (wasEmpty && !connection.buffer.empty())
        connection.queryStarted = Clock::now();
    const auto whole = wholeQuery(connection);
    if (whole && *whole == 0) {
        closeLocked(fd);
    } else if (whole) {
        // Not armed again here; work does that once no whole query is left in the buffer.
        connection.withWorker = true;
        queue.push_back(fd);
        ready.notify_one();
    } else {
        epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.fd = fd}};
        ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
    }
}

TcpServer::Clock::time_point TcpServer::waitingSince(const Connection& connection) {
    return connection.buffer.empty() ? connection.idleSince : connection.queryStarted;
}

bool TcpServer::closeLongestWaitingLocked(const std::string* peer) {
    const Connection* longest = nullptr;
    for (const auto& [fd, connection] : connections) {
        // A worker sends on its descriptor without the lock, so closing it here could let the
        // number be reused for another client.
        if (connection->withWorker || (peer && connection->peer != *peer))
            continue;
        if (!longest || waitingSince(*connection) < waitingSince(*longest))
            longest = connection.get();
    }
    if (!longest)
        return false;
    closeLocked(longest->fd);
    return true;
}

std::optional<size_t> TcpServer::wholeQuery(const Connection& connection) {
    const Bytes& buffer = connection.buffer;
    if (buffer.size() < 2)
        return std::nullopt;
    // Big-endian: bytes 1 and 44 give 300, and the query is whole once 302 bytes are held. A zero
    // length is returned as a value, so callers must test for it separately.
    const size_t size = static_cast<size_t>(buffer[0] << 8 | buffer[1]);
    if (size != 0 && buffer.size() < 2 + size)
        return std::nullopt;
    return size;
}

void TcpServer::work() {
    for (;;) {
        int fd = -1;
        Bytes query;
        {
            std::unique_lock guard(lock);
            ready.wait(guard, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            fd = queue.front();
            queue.pop_front();
            // The entry must exist: while withWorker is set, only the worker holding the
            // connection closes it.
            Connection& connection = *connections.at(fd);
            const size_t size = *wholeQuery(connection);
            const auto start = connection.buffer.begin();
            query.assign(start + 2, start + 2 + static_cast<std::ptrdiff_t>(size));
            connection.buffer.erase(start, start + 2 + static_cast<std::ptrdiff_t>(size));
        }
        const auto reply = answer(query);
        // After a partly sent reply the client could no longer tell where the next frame begins,
        // so a failed send ends the connection.
        const bool sent = reply && sendWithin(fd, framed(*reply), limits.sendLimit);
        {
            std::lock_guard guard(lock);
            if (!sent || stopping) {
                closeLocked(fd);
                continue;
            }
            Connection& connection = *connections.at(fd);
            const auto now = Clock::now();
            connection.idleSince = now;
            if (!connection.buffer.empty())
                connection.queryStarted = now;
            const auto next = wholeQuery(connection);
            if (next && *next == 0) {
                closeLocked(fd);
                continue;
            }
            if (next) { // a pipelined query, answered in turn by this worker's pass
                // Goes to the back of the queue, behind other clients' queries, with withWorker
                // still set.
                queue.push_back(fd);
                ready.notify_one();
                continue;
            }
            // Cleared under the same lock as the arming; a reader that saw the flag still set
            // would use up the one-shot event and leave the connection unread.
            connection.withWorker = false;
            epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.fd = fd}};
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
        }
        wake(); // the reader's next deadline may now be sooner
    }
}

void TcpServer::closeLocked(int fd) {
    const auto found = connections.find(fd);
    if (found == connections.end())
        return;
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    // Counts that reach zero are erased, so the map holds only addresses with open connections.
    const auto share = perPeer.find(found->second->peer);
    if (share != perPeer.end() && --share->second == 0)
        perPeer.erase(share);
    connections.erase(found);
}

std::optional<TcpServer::Clock::duration> TcpServer::sweepLocked(Clock::time_point now) {
    // Collected first, because closeLocked erases from the map being walked.
    std::vector<int> expired;
    std::optional<Clock::time_point> soonest;
    for (const auto& [fd, connection] : connections) {
        if (connection->withWorker)
            continue;
        const Clock::time_point ends =
            waitingSince(*connection) +
            (connection->buffer.empty() ? limits.idleLimit : limits.queryDeadline);
        if (ends <= now)
            expired.push_back(fd);
        else if (!soonest || ends < *soonest)
            soonest = ends;
    }
    for (const int fd : expired)
        closeLocked(fd);
    if (!soonest)
        return std::nullopt;
    return *soonest - now;
}

} // namespace steward::dns
