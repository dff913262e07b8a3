/*
 * Answers blocked sites with one generated page, over plain and TLS sockets. The loop thread waits
 * on epoll, accepts, and keeps each connection in reading_ until its request head is whole; it
 * then moves it to waiting_, where a worker takes it, runs the HTTP library over it through
 * ConnectionStream, and closes it. Ownership travels with the unique_ptr, so one thread at a time
 * handles a connection. While the threads run, lock_ guards both containers, withWorkers_ and
 * stopping_. stop() joins the threads before it closes the descriptors they wait on.
 */
#include "Server.h"

#include "StewardBlockPageCore/Page.h"
#include "StewardBlockPageCore/SiteName.h"

#include <httplib.h>
#include <openssl/err.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::blockpage {
namespace {

// Both the least time between sweeps and the longest sleep in epoll_wait, so deadlines are checked
// even when no socket has anything to report.
constexpr auto kSweepEvery = std::chrono::milliseconds(250);
constexpr auto kLinger = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                       "Content-Length: 0\r\nConnection: close\r\n\r\n";

// The site the request being served on this thread is for, when its TLS
// handshake named one.
thread_local const std::optional<std::string>* handshakeSite = nullptr;
// Tells the page handler which name to use: over TLS the handshake's, otherwise the Host header's.
thread_local bool overTls = false;

// Rounds toward zero, so 0.4 ms left gives 0 and poll looks once without sleeping. A passed
// deadline gives 0 too, since poll takes a negative timeout as no limit at all.
int remainingMs(Server::Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Server::Clock::now());
    return left.count() <= 0 ? 0 : int(left.count());
}

// True means poll reported something, which may be an error or hangup; the caller's next read or
// write finds out which. After a signal the time left is worked out again from the fixed deadline,
// so interruptions can't stretch the wait.
bool waitFor(int fd, short events, Server::Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r > 0) {
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

// If the lookup fails or the family is neither IPv4 nor IPv6, the result is an empty address and
// port 0.
void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (r == 0 && address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (r == 0 && address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

} // namespace

// The HTTP library's request handling, reached on connections of our own.
class PageHttp : public httplib::Server {
public:
    explicit PageHttp(std::size_t bodyBytes) {
        set_payload_max_length(bodyBytes);
        set_pre_routing_handler(
            [bodyBytes](const httplib::Request& request, httplib::Response& response) {
                // A body too large for the page is refused before it is read.
                if (request.has_header("Content-Length") &&
                    std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) >
                        bodyBytes) {
                    // The comparison is strict: with a limit of 65536, a declared length of 65536
                    // goes on to the page and 65537 gets this 413.
                    response.status = 413;
                    return HandlerResponse::Handled;
                }
                return HandlerResponse::Unhandled;
            });
        // Runs on the worker's thread inside process_request, which is how it can see the
        // thread-local values serve() set just before. The pointer is followed only when overTls
        // is true, and serve() sets the two together.
        const auto page = [](const httplib::Request& request, httplib::Response& response) {
            const std::optional<std::string> site =
                overTls ? *handshakeSite : siteFromHost(request.get_header_value("Host"));
            response.status = 200;
            // The page stands at the blocked site's own address, so a stored copy could be shown
            // there later in place of the site.
            response.set_header("Cache-Control", "no-store");
            response.set_header("Content-Security-Policy", contentSecurityPolicy());
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Referrer-Policy", "no-referrer");
            response.set_header("X-Frame-Options", "DENY");
            response.set_content(pageFor(site), "text/html; charset=utf-8");
        };
        // The pattern ignores the path: what the page shows depends on the site alone.
        const std::string any = ".*";
        Get(any, page);
        Post(any, page);
        Put(any, page);
        Patch(any, page);
        Delete(any, page);
        Options(any, page);
    }

    using httplib::Server::process_request;
};

struct Server::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    bool handshaken = false;
    // Mirrors whether EPOLLOUT is registered for the descriptor, so epoll_ctl is called only when
    // that changes.
    bool wantsWrite = false;
    std::optional<std::string> site; // the handshake's checked name
    std::string buffer;              // read, not yet handed to the HTTP library
    // Set at accept and not renewed, so the handshake counts toward the head's deadline. It also
    // decides which connection is the oldest.
    Clock::time_point started;

    // Dropping the owning pointer is what closes a connection. SSL_set_fd leaves the descriptor
    // with its caller, so SSL_free doesn't close it and the close below is the only one.
    ~Connection() {
        if (ssl) {
            SSL_free(ssl);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

// A connection as the HTTP library reads and writes it: the head already
// read first, then the socket, each wait bounded by the reply's deadline.
class ConnectionStream : public httplib::Stream {
public:
    // The buffer is held by reference and must outlive the stream. The deadline is one fixed
    // moment shared by all reads and writes, not a fresh allowance for each.
    ConnectionStream(int fd, SSL* ssl, std::string& buffer, Server::Clock::time_point deadline)
        : fd_(fd), ssl_(ssl), buffer_(buffer), deadline_(deadline) {}

    bool is_readable() const override {
        // Bytes already taken off the socket, whether in the buffer or decrypted inside OpenSSL,
        // wouldn't show up in a poll of the descriptor.
        return offset_ < buffer_.size() || (ssl_ && SSL_pending(ssl_) > 0);
    }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, deadline_); }

    ssize_t read(char* data, size_t size) override {
        // A call is answered from the buffer or from the connection, never both: with 100 bytes
        // left and 4096 asked for, it returns 100, and the next call goes to the socket. This
        // avoids waiting for more while there is something to hand over.
        if (offset_ < buffer_.size()) {
            const size_t n = std::min(size, buffer_.size() - offset_);
            std::memcpy(data, buffer_.data() + offset_, n);
            offset_ += n;
            return ssize_t(n);
        }
        return transfer(
            POLLIN, [&] { return SSL_read(ssl_, data, int(std::min<size_t>(size, 1 << 20))); },
            [&] { return ::recv(fd_, data, size, 0); });
    }

    ssize_t write(const char* data, size_t size) override {
        // OpenSSL wants an unfinished write repeated with the same arguments, and the loop in
        // transfer() does so because data and size don't change between tries. The cap of 1 MiB
        // keeps the length within an int.
        return transfer(
            POLLOUT, [&] { return SSL_write(ssl_, data, int(std::min<size_t>(size, 1 << 20))); },
            [&] { return ::send(fd_, data, size, MSG_NOSIGNAL); });
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    // One read or write, over TLS or the plain socket: `want` is what the
    // operation waits for, though TLS may ask for the other way first (a
    // renegotiation); each wait ends at the reply's deadline.
    template <typename TlsStep, typename SocketStep>
    ssize_t transfer(short want, TlsStep tls, SocketStep plain) const {
        for (;;) {
            short wait = want;
            if (ssl_) {
                // SSL_get_error also looks at this thread's error queue, so an entry left by an
                // earlier call could make a plain request to wait look like a failure.
                ERR_clear_error();
                const int n = tls();
                if (n > 0) {
                    return n;
                }
                const int error = SSL_get_error(ssl_, n);
                if (error == SSL_ERROR_WANT_READ) {
                    wait = POLLIN;
                } else if (error == SSL_ERROR_WANT_WRITE) {
                    wait = POLLOUT;
                } else {
                    return -1;
                }
            } else {
                const ssize_t n = plain();
                // Zero is passed on as the end of the stream. Over TLS the peer's close ends in -1
                // instead, through the branch above.
                if (n >= 0) {
                    return n;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    return -1;
                }
            }
            if (!waitFor(fd_, wait, deadline_)) {
                return -1;
            }
        }
    }

    int fd_;
    SSL* ssl_;
    std::string& buffer_;
    size_t offset_ = 0;
    Server::Clock::time_point deadline_;
};

} // namespace

// The authority is captured as a bare pointer and used whenever a leaf is issued, so it must
// outlive the server. Without one the issue function is empty, and the other constructor then
// leaves HTTPS off.
Server::Server(int http, int https, const Authority* authority, Limits limits)
    : Server(http, https,
             authority ? LeafCache::Issue(
                             [authority](const std::string& host, SystemClock::time_point now) {
                                 return issueLeaf(*authority, host, now);
                             })
                       : LeafCache::Issue(),
             limits) {}

Server::Server(int http, int https, LeafCache::Issue issue, Limits limits)
    : limits_(limits), http_(std::make_unique<PageHttp>(limits.bodyBytes)),
      placeholder_(placeholderLeaf(SystemClock::now())) {
    listeners_.push_back({http, false});
    // HTTPS needs both a socket and a way to issue leaves. With a socket alone, the branch at the
    // end closes it, since the server owns what it was given.
    if (https >= 0 && issue) {
        listeners_.push_back({https, true});
        leaves_ = std::make_unique<LeafCache>(std::move(issue), limits_.leaves);
        tls_ = SSL_CTX_new(TLS_server_method());
        // A failed context isn't reported here; start() sees two listeners without a context and
        // returns false.
        if (tls_) {
            SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
            SSL_CTX_set_options(tls_, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
            SSL_CTX_set_session_cache_mode(tls_, SSL_SESS_CACHE_OFF);
            SSL_CTX_set_num_tickets(tls_, 0);
            // A handshake without a usable name gets the placeholder.
            SSL_CTX_use_certificate(tls_, placeholder_.certificate.get());
            SSL_CTX_use_PrivateKey(tls_, placeholder_.key.get());
            // The callback runs inside SSL_do_handshake, on the loop thread. The context keeps
            // this pointer, so the server must stay at one address for as long as handshakes can
            // run.
            SSL_CTX_set_client_hello_cb(
                tls_,
                [](SSL* ssl, int* alert, void* self) {
                    return Server::chooseCertificate(ssl, alert, self);
                },
                this);
        }
    } else if (https >= 0) {
        ::close(https);
    }
}

Server::~Server() {
    // The threads use the listeners and the TLS context, so they have to be finished before either
    // is released.
    stop();
    for (const Listener& listener : listeners_) {
        if (listener.fd >= 0) {
            ::close(listener.fd);
        }
    }
    if (tls_) {
        SSL_CTX_free(tls_);
    }
}

// Reads the server name from the ClientHello itself, so nothing but the
// bytes the caller sent can name a site, and hands the handshake its leaf.
int Server::chooseCertificate(SSL* ssl, int* alert, void* self) {
    auto* server = static_cast<Server*>(self);
    auto* connection = static_cast<Connection*>(SSL_get_app_data(ssl));
    const unsigned char* data = nullptr;
    size_t size = 0;
    std::optional<std::string> site;
    // server_name: a list length, then entries of type, length, name; the
    // one entry type defined is a host name (0).
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &data, &size) == 1 && size >= 5) {
        const size_t listLength = (size_t(data[0]) << 8) | data[1];
        const size_t nameLength = (size_t(data[3]) << 8) | data[4];
        // Both lengths must agree with the extension's real size before the name is touched. An
        // 11-byte name makes a list of 1 + 2 + 11 = 14 bytes in an extension of 16: 14 + 2 equals
        // 16, and 11 + 5 doesn't exceed it. The earlier check for 5 bytes covers the indices 0 to
        // 4.
        if (listLength + 2 == size && data[2] == 0 && nameLength + 5 <= size &&
            nameLength <= kMaxSiteName + 1) {
            site = siteName(std::string_view(reinterpret_cast<const char*>(data + 5), nameLength));
        }
    }
    if (!site || !connection) {
        return SSL_CLIENT_HELLO_SUCCESS; // the placeholder; closed after the handshake
    }
    try {
        // This can throw, and an exception must not travel through OpenSSL's C code, so it is
        // turned into an alert below.
        const std::shared_ptr<const Leaf> leaf = server->leaves_->leafFor(*site);
        // OpenSSL takes its own references to the certificate and key, so the cache may drop the
        // leaf while the handshake still uses it.
        if (SSL_use_certificate(ssl, leaf->certificate.get()) != 1 ||
            SSL_use_PrivateKey(ssl, leaf->key.get()) != 1) {
            *alert = SSL_AD_INTERNAL_ERROR;
            return SSL_CLIENT_HELLO_ERROR;
        }
    } catch (const CertificateError&) {
        *alert = SSL_AD_INTERNAL_ERROR;
        return SSL_CLIENT_HELLO_ERROR;
    }
    // Set only once the leaf is in place, because advance() takes an empty site to mean that the
    // placeholder was used and closes the connection.
    connection->site = std::move(site);
    return SSL_CLIENT_HELLO_SUCCESS;
}

// The threads start last, so when this returns false none is running. Descriptors opened before
// the failure stay in their members, and stop() closes them.
bool Server::start() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wakeup_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wakeup_ < 0 || (listeners_.size() > 1 && !tls_)) {
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeup_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeup_, &event);
    for (const Listener& listener : listeners_) {
        // acceptFrom() accepts until there is nothing left; on a blocking socket that last call
        // would hold up the whole loop.
        fcntl(listener.fd, F_SETFL, fcntl(listener.fd, F_GETFL) | O_NONBLOCK);
        event.data.fd = listener.fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, listener.fd, &event) != 0) {
            return false;
        }
    }
    loopThread_ = std::thread([this] { loop(); });
    // At least one worker is started even if the limit is 0, since otherwise complete requests
    // would queue forever.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.workers); ++i) {
        workers_.emplace_back([this] { work(); });
    }
    return true;
}

void Server::stop() {
    {
        std::lock_guard guard(lock_);
        if (stopping_) {
            return;
        }
        // Changed under the lock so that a worker can't test the flag, miss the notification and
        // then go to sleep.
        stopping_ = true;
    }
    ready_.notify_all();
    // Ends a running epoll_wait at once instead of after its timeout. The counter is never read
    // back, as the loop ends next.
    if (wakeup_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeup_, &one, sizeof one);
    }
    if (loopThread_.joinable()) {
        loopThread_.join();
    }
    // A worker finishes the connection it has in hand first, so this can wait as long as a reply
    // takes.
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    // Connections still being read or queued are closed here without a reply.
    reading_.clear();
    waiting_.clear();
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
    if (wakeup_ >= 0) {
        ::close(wakeup_);
    }
    epoll_ = wakeup_ = -1;
}

// Moves from one stage to the next happen within one hold of the lock, so a connection in transit
// is neither missed nor counted twice.
std::size_t Server::openConnections() {
    std::lock_guard guard(lock_);
    return reading_.size() + waiting_.size() + withWorkers_;
}

void Server::loop() {
    auto lastSweep = Clock::now();
    epoll_event events[64];
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) {
                return;
            }
        }
        // If a signal interrupts the wait, the result is -1, the event loop below does nothing,
        // and the sweep still gets its turn.
        const int n = epoll_wait(epoll_, events, 64, int(kSweepEvery.count()));
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeup_) {
                continue;
            }
            bool listening = false;
            for (const Listener& listener : listeners_) {
                if (listener.fd == fd) {
                    acceptFrom(listener);
                    listening = true;
                }
            }
            if (!listening) {
                advance(fd);
            }
        }
        const auto now = Clock::now();
        if (now - lastSweep >= kSweepEvery) {
            lastSweep = now;
            std::lock_guard guard(lock_);
            sweepLocked(now);
        }
    }
}

void Server::acceptFrom(const Listener& listener) {
    for (;;) {
        const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: the oldest unfinished connection makes
                // room, or the newcomer waits in the backlog until one closes.
                std::lock_guard guard(lock_);
                // The size shows whether anything was dropped. Retrying is worthwhile only then;
                // with nothing to drop, accept4 would fail the same way over and over.
                const std::size_t before = reading_.size();
                dropOldestUnfinishedLocked();
                if (reading_.size() < before) {
                    continue;
                }
            }
            return;
        }
        std::lock_guard guard(lock_);
        // Only connections still being read can be dropped. If all 2048 of the default limit are
        // queued or with workers, nothing gives way and the newcomer is closed.
        if (reading_.size() + waiting_.size() + withWorkers_ >= limits_.connections) {
            dropOldestUnfinishedLocked();
            if (reading_.size() + waiting_.size() + withWorkers_ >= limits_.connections) {
                ::close(fd);
                continue;
            }
        }
        // The page goes out in a few writes and the connection closes after
        // it: nothing is gained by holding a write back.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        // From here on the connection owns the descriptor, so each early continue below closes it,
        // and frees its TLS state, without further code.
        connection->fd = fd;
        connection->started = Clock::now();
        if (listener.tls) {
            connection->ssl = SSL_new(tls_);
            if (!connection->ssl || SSL_set_fd(connection->ssl, fd) != 1) {
                continue;
            }
            // Lets chooseCertificate() find the connection. The pointer stays good when the
            // unique_ptr moves between containers, as the object itself stays put.
            SSL_set_app_data(connection->ssl, connection.get());
            SSL_set_accept_state(connection->ssl);
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            continue;
        }
        reading_.emplace(fd, std::move(connection));
    }
}

void Server::advance(int fd) {
    std::unique_lock guard(lock_);
    // An earlier event of the same batch may have closed this connection, for instance to make
    // room for a newcomer.
    const auto found = reading_.find(fd);
    if (found == reading_.end()) {
        return;
    }
    Connection& c = *found->second;
    guard.unlock(); // only this thread touches a connection being read
    // EPOLLOUT stays on only while TLS asks for it. Sockets are writable most of the time, so
    // leaving it on would wake the loop without end.
    const auto wantWrite = [&](bool on) {
        if (c.wantsWrite != on) {
            c.wantsWrite = on;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP | (on ? EPOLLOUT : 0u);
            event.data.fd = fd;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
        }
    };
    // Destroys the connection that c refers to, so each caller returns right after it.
    const auto close = [&] {
        std::lock_guard again(lock_);
        closeLocked(fd);
    };
    // A TLS step that didn't complete: the connection waits the way TLS
    // asks, or closes on anything else.
    const auto unfinished = [&](int r) {
        const int error = SSL_get_error(c.ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            wantWrite(error == SSL_ERROR_WANT_WRITE);
        } else {
            close();
        }
    };
    if (c.ssl && !c.handshaken) {
        ERR_clear_error();
        const int r = SSL_do_handshake(c.ssl);
        if (r != 1) {
            unfinished(r);
            return;
        }
        c.handshaken = true;
        if (!c.site) {
            close(); // no site was named: nothing to show
            return;
        }
    }
    char chunk[4096];
    // Reads until the connection would block. That matters for TLS: bytes OpenSSL has already
    // taken in no longer make the descriptor readable, so stopping early could leave a complete
    // head unnoticed.
    for (;;) {
        ssize_t n;
        if (c.ssl) {
            ERR_clear_error();
            const int r = SSL_read(c.ssl, chunk, sizeof chunk);
            if (r <= 0) {
                unfinished(r);
                return;
            }
            n = r;
        } else {
            n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                return;
            }
            if (n <= 0) {
                close();
                return;
            }
        }
        // The blank line may be split between reads, so the search goes back 3 bytes. If 100 bytes
        // are held and end in the first three of the four, it starts at 97 and finds the match
        // once the last byte arrives.
        const std::size_t searchFrom = c.buffer.size() >= 3 ? c.buffer.size() - 3 : 0;
        c.buffer.append(chunk, std::size_t(n));
        const std::size_t end = c.buffer.find(kHeadEnd, searchFrom);
        // A head that ends exactly at the limit is accepted. One that ends beyond it fails this
        // test and falls to the refusal below, as the buffer is then over the limit too. Body
        // bytes read along with the head stay in the buffer for the worker.
        if (end != std::string::npos && end + kHeadEnd.size() <= limits_.headBytes) {
            guard.lock();
            auto connection = std::move(reading_.at(fd));
            reading_.erase(fd);
            // Has to happen before a worker can take the connection, or the loop could still get
            // events for a socket that is no longer its own.
            epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
            waiting_.push_back(std::move(connection));
            guard.unlock();
            ready_.notify_one();
            return;
        }
        if (c.buffer.size() > limits_.headBytes) {
            // Refused in as many words as fit in the socket's buffer now.
            if (c.ssl) {
                SSL_write(c.ssl, kTooLarge.data(), int(kTooLarge.size()));
            } else {
                [[maybe_unused]] const ssize_t sent =
                    ::send(fd, kTooLarge.data(), kTooLarge.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            close();
            return;
        }
    }
}

// The caller holds the lock. Does nothing when no connection is being read, which acceptFrom()
// detects from the unchanged count.
void Server::dropOldestUnfinishedLocked() {
    auto oldest = reading_.end();
    for (auto it = reading_.begin(); it != reading_.end(); ++it) {
        if (oldest == reading_.end() || it->second->started < oldest->second->started) {
            oldest = it;
        }
    }
    if (oldest != reading_.end()) {
        closeLocked(oldest->first);
    }
}

void Server::closeLocked(int fd) {
    // Comes before the erase, which closes the descriptor; afterwards its number would be invalid
    // or already belong to another connection.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    reading_.erase(fd);
}

// Overdue connections are collected first, because erasing from the map while walking it would
// break the iteration. A client sending one byte a second gains nothing: with a 10-second limit it
// goes at the first sweep after 10 seconds.
void Server::sweepLocked(Clock::time_point now) {
    std::vector<int> late;
    for (const auto& [fd, connection] : reading_) {
        if (now - connection->started > limits_.headDeadline) {
            late.push_back(fd);
        }
    }
    for (const int fd : late) {
        closeLocked(fd);
    }
}

void Server::work() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock guard(lock_);
            ready_.wait(guard, [&] { return stopping_ || !waiting_.empty(); });
            // Stopping wins over waiting work; what is left in the queue is closed by stop().
            if (stopping_) {
                return;
            }
            connection = std::move(waiting_.front());
            waiting_.pop_front();
            ++withWorkers_;
        }
        serve(*connection);
        // The descriptor is closed before the count goes down, so the limit on open connections
        // holds in between.
        connection.reset();
        std::lock_guard guard(lock_);
        --withWorkers_;
    }
}

void Server::serve(Connection& c) {
    // One deadline covers reading the body, sending the page and the lingering at the end.
    const Clock::time_point deadline = Clock::now() + limits_.replyDeadline;
    ConnectionStream stream(c.fd, c.ssl, c.buffer, deadline);
    handshakeSite = &c.site;
    overTls = c.ssl != nullptr;
    bool closed = false;
    // The first true tells the library to close after this request, so a connection carries one
    // request and isn't kept alive.
    http_->process_request(stream, true, closed, nullptr);
    handshakeSite = nullptr;
    if (c.ssl) {
        ERR_clear_error();
        SSL_shutdown(c.ssl);
    }
    // What the client still sends is read and dropped for a moment, so the
    // page isn't lost to a reset before the client has read it.
    ::shutdown(c.fd, SHUT_WR);
    // A reply finished 1 second into its 5 gets the full 500 ms; one finished at 4.8 seconds gets
    // only the 200 ms left.
    const Clock::time_point lingerUntil = std::min(deadline, Clock::now() + kLinger);
    char sink[4096];
    std::size_t drained = 0;
    while (drained < kLingerBytes && waitFor(c.fd, POLLIN, lingerUntil)) {
        // Reads the raw socket even under TLS, as the bytes are only thrown away.
        const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
        if (n <= 0) {
            break;
        }
        drained += std::size_t(n);
    }
}

} // namespace steward::blockpage
