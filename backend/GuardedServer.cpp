/*
 * Serves each accepted connection on a pool thread and bounds how long it waits for the client.
 * process_and_close_socket counts the connection against its peer address, hands the socket to
 * serve or answers it with refuse, and closes it in both cases. serve waits for a request's first
 * byte, wraps the socket in a fresh DeadlineStream and lets the HTTP library's process_request
 * read and answer through it, until a limit, an error or a close ends the loop. The counts in
 * open_ are shared between the pool threads under mu_.
 */
#include "GuardedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace backend {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads the remote end when peer is true, else the local one. On false, from a failed call or a
// family other than IPv4 and IPv6, ip and port keep what the caller put there.
bool addressOf(socket_t sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&ss), &len)
                  : getsockname(sock, reinterpret_cast<sockaddr*>(&ss), &len);
    if (rc != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    } else {
        return false;
    }
    ip = text;
    return true;
}

// Waits for the socket until timeoutMs or the deadline, whichever is first.
bool waitFor(socket_t sock, short events, int timeoutMs, SteadyClock::time_point deadline) {
    for (;;) {
        // Worked out anew after an interrupted poll, so signals can't push the wait past the
        // deadline. With timeoutMs 5000 and 2000 ms left, poll waits at most 2000.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                .count();
        if (left <= 0)
            return false;
        pollfd p{sock, events, 0};
        int rc = poll(&p, 1, static_cast<int>(std::min<long long>(left, timeoutMs)));
        if (rc < 0 && errno == EINTR)
            continue;
        // A hang-up or socket error also counts as ready; the recv or send that follows reports
        // it.
        return rc > 0;
    }
}

// One request's view of the connection: reads stop at the request deadline,
// writes at a deadline that starts with the answer's first byte.
class DeadlineStream : public httplib::Stream {
public:
    // Built once the request's first byte is waiting, so the read deadline excludes idle time.
    // limits is held by reference and must outlive the stream.
    DeadlineStream(socket_t sock, const ConnectionLimits& limits)
        : sock_(sock), limits_(limits),
          readDeadline_(SteadyClock::now() + std::chrono::milliseconds(limits.requestDeadlineMs)) {}

    bool is_readable() const override {
        return off_ < len_ || waitFor(sock_, POLLIN, limits_.readTimeoutMs, readDeadline_);
    }
    bool is_writable() const override {
        return waitFor(sock_, POLLOUT, limits_.readTimeoutMs, writeDeadline());
    }

    ssize_t read(char* ptr, size_t size) override {
        if (off_ < len_) {
            size_t n = std::min(size, len_ - off_);
            std::memcpy(ptr, buf_ + off_, n);
            off_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable())
            return -1;
        // Headers are read a byte at a time, so small reads go through a buffer.
        bool direct = size >= sizeof buf_;
        ssize_t n;
        do
            n = recv(sock_, direct ? ptr : buf_, direct ? size : sizeof buf_, 0);
        while (n < 0 && errno == EINTR);
        // Zero (the peer closed) and errors go straight back. Past this point n is at least 1, so
        // the read below is served from the buffer and recurses only once.
        if (n <= 0 || direct)
            return n;
        off_ = 0;
        len_ = static_cast<size_t>(n);
        return read(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Set at the first write only: time spent in the handler doesn't count, and later writes
        // of the same answer share one deadline.
        if (!writeStart_)
            writeStart_ = SteadyClock::now();
        if (!is_writable())
            return -1;
        ssize_t n;
        do
            n = send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    SteadyClock::time_point writeDeadline() const {
        return writeStart_.value_or(SteadyClock::now()) +
               std::chrono::milliseconds(limits_.requestDeadlineMs);
    }

    socket_t sock_;
    const ConnectionLimits& limits_;
    SteadyClock::time_point readDeadline_;
    std::optional<SteadyClock::time_point> writeStart_;
    char buf_[4096];
    size_t off_ = 0;
    size_t len_ = 0;
};

void refuse(socket_t sock) {
    static const std::string body = "{\"error\":\"Too many connections from one address.\","
                                    "\"message\":\"Too many connections from one address.\"}";
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    // One small answer into an empty send buffer: it never blocks.
    send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
    new_task_queue = [n = limits_.threads] { return new httplib::ThreadPool(n); };
}

void GuardedServer::widenBacklog() {
    if (svr_sock_ != INVALID_SOCKET)
        ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string peer;
    int port = 0;
    // If the address can't be read, peer stays empty and such connections share one count.
    addressOf(sock, true, peer, port);
    bool admitted = false;
    {
        // The check and the increment share one lock, or two threads could both take the last
        // place. With a cap of 8, the ninth connection held at once is refused.
        std::lock_guard<std::mutex> lock(mu_);
        int& held = open_[peer];
        if (held < limits_.maxConnectionsPerClient) {
            ++held;
            admitted = true;
        }
    }
    bool ok = false;
    if (admitted) {
        ok = serve(sock);
        std::lock_guard<std::mutex> lock(mu_);
        // Dropping the entry at zero keeps the map to addresses that hold a connection.
        if (--open_[peer] == 0)
            open_.erase(peer);
    } else {
        refuse(sock);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

bool GuardedServer::serve(socket_t sock) {
    bool ok = false;
    for (int left = limits_.maxRequestsPerConnection; left > 0; --left) {
        // Idle until the next request begins; the deadline runs from there.
        auto idleUntil = SteadyClock::now() + std::chrono::milliseconds(limits_.idleMs);
        if (svr_sock_ == INVALID_SOCKET || !waitFor(sock, POLLIN, limits_.idleMs, idleUntil))
            break;
        DeadlineStream stream(sock, limits_);
        bool closed = false;
        // The second argument is true on the last allowed request, so the answer itself tells the
        // client that the connection closes.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed)
            break;
    }
    return ok;
}

} // namespace backend
