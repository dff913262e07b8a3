#pragma once

#include "StewardBlockPageCore/Certificates.h"

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace steward::blockpage {

class PageHttp;

// The block page over HTTP and HTTPS. One thread accepts every connection
// and, without blocking, takes each through its TLS handshake and reads its
// request head, so a client that sends nothing, or a byte now and then,
// costs a buffer and never a thread. A connection whose head is complete
// goes to a small set of workers that let the HTTP library read the request
// and write the page. What stays unfinished past its deadline is closed;
// when the connections reach their cap, the oldest unfinished one makes
// room for the newcomer.
class Server {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t workers = 16;
        std::size_t connections = 2048;                          // open at once
        std::size_t headBytes = 16 * 1024;                       // request line and headers
        std::size_t bodyBytes = 64 * 1024;                       // a request's body
        Clock::duration headDeadline = std::chrono::seconds(10); // accept to a whole head
        Clock::duration replyDeadline = std::chrono::seconds(5); // the body read, the page sent
        std::size_t leaves = 512;                                // sites with a certificate kept
    };

    // `https` may be -1 (no HTTPS; `issue` is then unused and may be
    // empty). Both sockets are bound and listening; the server takes them.
    // `issue` makes a site's leaf (asks the signer, on a real machine).
    Server(int http, int https, LeafCache::Issue issue, Limits limits);
    // Leaves signed here with `authority`'s key (may be null without HTTPS).
    Server(int http, int https, const Authority* authority, Limits limits);
    ~Server();

    bool start(); // false when a socket can't be watched
    void stop();

    std::size_t openConnections();
    const LeafCache* leaves() const { return leaves_.get(); }

private:
    struct Connection;
    struct Listener {
        int fd = -1;
        bool tls = false;
    };

    void loop();
    void acceptFrom(const Listener& listener);
    void advance(int fd);
    void work();
    void serve(Connection& connection);
    void dropOldestUnfinishedLocked();
    void closeLocked(int fd);
    void sweepLocked(Clock::time_point now);
    static int chooseCertificate(SSL* ssl, int* alert, void* self);

    std::vector<Listener> listeners_;
    Limits limits_;
    std::unique_ptr<LeafCache> leaves_;
    std::unique_ptr<PageHttp> http_;
    Leaf placeholder_;
    SSL_CTX* tls_ = nullptr;
    int epoll_ = -1;
    int wakeup_ = -1;
    bool stopping_ = false;
    std::mutex lock_;
    std::condition_variable ready_;
    std::map<int, std::unique_ptr<Connection>> reading_; // in the accepting thread's care
    std::deque<std::unique_ptr<Connection>> waiting_;    // heads complete, for a worker
    std::size_t withWorkers_ = 0;
    std::thread loopThread_;
    std::vector<std::thread> workers_;
};

} // namespace steward::blockpage
