// Slow and greedy clients on loopback: a request dripped a byte at a time is
// cut off at the whole-request deadline, and one address cannot hold more
// than its share of connections, so everyone else is still answered.
#include "BackendProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace backendtest;

namespace {

// A raw TCP connection from a chosen loopback address.
class Raw {
public:
    Raw(const char* from, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from, &src.sin_addr);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0)
            throw std::runtime_error("cannot connect from " + std::string(from));
    }
    ~Raw() { close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool send(const std::string& text) const {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Whatever the server sent before closing, or "" if it is still open
    // after waitMs. closed() tells which.
    std::string readAll(int waitMs) {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                return out;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return out;
            }
            out.append(buf, static_cast<size_t>(n));
        }
    }
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

const char kRequestStart[] = "GET /rest/v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\n";

std::string fullRequest(const BackendProcess& b) {
    return std::string(kRequestStart) + "apikey: " + b.key() + "\r\nConnection: close\r\n\r\n";
}

TEST(SlowClients, ADrippedRequestIsCutOffAtTheWholeRequestDeadline) {
    // Each byte arrives well inside the per-read limit; only the deadline for
    // the whole request ends it.
    BackendProcess b({"--request-deadline", "1"});
    Raw slow("127.0.0.2", b.port());
    ASSERT_TRUE(slow.send(kRequestStart));
    int drips = 0;
    while (!slow.closed() && drips < 100) {
        slow.send("X");
        slow.readAll(100); // the drip interval, cut short when the server closes
        ++drips;
    }
    EXPECT_TRUE(slow.closed()) << "still open after " << drips << " drips";
    // An honest request on a fresh connection is answered as usual.
    Raw honest("127.0.0.2", b.port());
    ASSERT_TRUE(honest.send(fullRequest(b)));
    std::string answer = honest.readAll(5000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST(SlowClients, OneAddressHoldsNoMoreThanItsCapAndOthersAreStillServed) {
    BackendProcess b({"--max-client-connections", "4"});
    constexpr int kSlow = 40;
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<Raw>("127.0.0.2", b.port()));
        slow.back()->send(kRequestStart);
    }
    // While all forty drip, another address gets every answer.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread honest([&] {
        for (int i = 0; i < 10; ++i)
            if (b.get("/rest/v1/devices", "").status == 200)
                ++answered;
        done = true;
    });
    int rounds = 0;
    while (!done && rounds < 200) {
        for (auto& s : slow)
            if (!s->closed())
                s->send("X");
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the drip interval
        ++rounds;
    }
    honest.join();
    EXPECT_EQ(answered, 10);

    // The server turns the excess away as its threads reach them; wait
    // (bounded) until every connection over the cap has been answered.
    std::vector<std::string> got(kSlow);
    int refused = 0, held = 0;
    for (int wait = 0; wait < 200; ++wait) {
        refused = held = 0;
        for (int i = 0; i < kSlow; ++i) {
            if (!slow[i]->closed())
                got[i] += slow[i]->readAll(0);
            if (!slow[i]->closed())
                ++held;
            else if (got[i].rfind("HTTP/1.1 503", 0) == 0)
                ++refused;
        }
        if (held <= 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(held, 4);
    EXPECT_EQ(refused, kSlow - 4);
}

} // namespace
