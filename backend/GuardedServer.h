// The HTTP server with limits a slow or greedy client cannot get around: a
// deadline for reading each whole request and another for writing its answer
// (not per read, so a byte dripped every few seconds does not keep a thread),
// an idle limit between requests on a kept-alive connection, and a cap on the
// connections one address holds open at once.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

namespace backend {

struct ConnectionLimits {
    int requestDeadlineMs = 30000; // to read a whole request, and again to write its answer
    int readTimeoutMs = 5000;      // the longest wait for any single read or write
    int idleMs = 5000;             // a kept-alive connection waiting for its next request
    int maxRequestsPerConnection = 100;
    int maxConnectionsPerClient = 8;
    int threads = 32;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits);

    // Once bound: lets as many connections wait to be accepted as the system
    // allows, rather than the handful the HTTP library asks for, so that many
    // clients connecting at once are queued, not turned away unanswered.
    void widenBacklog();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool serve(socket_t sock);

    ConnectionLimits limits_;
    std::mutex mu_;
    std::map<std::string, int> open_; // connections held, by peer address
};

} // namespace backend
