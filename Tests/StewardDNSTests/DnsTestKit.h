#pragma once

// A small DNS client, a scriptable fake upstream server and a handle on the
// real steward-dns process, written independently of the daemon's own codec
// so the end-to-end tests check the wire bytes against a second reading.

#include "ChildProcess.h"
#include "LoopbackPort.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace steward::dns::testkit {

using Bytes = std::vector<std::uint8_t>;

Bytes makeQuery(const std::string& name, std::uint16_t type, std::uint16_t id = 0x1234,
                std::uint16_t qclass = 1, std::uint8_t flags2 = 0x01);

struct Reply {
    Bytes raw;
    std::uint16_t id = 0;
    std::uint8_t rcode = 0;
    bool qr = false;
    std::uint16_t qdcount = 0, ancount = 0;
    std::uint16_t answerType = 0;
    std::uint32_t ttl = 0;
    Bytes rdata;                 // of the first answer record
    std::string address() const; // rdata as dotted quad or IPv6 text
};
std::optional<Reply> parseReply(const Bytes& raw);

enum class Transport { udp, tcp };
const char* name(Transport transport);

// One exchange with a server on host:port; nothing when no reply came within
// the time-out (or, over TCP, when the connection closed).
std::optional<Bytes> exchange(Transport transport, const std::string& host, std::uint16_t port,
                              const Bytes& query,
                              std::chrono::milliseconds timeout = std::chrono::seconds(3));

// A DNS server on loopback answering every standard query with one A record
// (the configured address), or staying silent. Counts what it received.
class FakeUpstream {
public:
    FakeUpstream(const std::string& host = "127.0.0.1", std::uint16_t port = 0,
                 std::string answer = "192.0.2.1");
    ~FakeUpstream();
    std::uint16_t port() const { return boundPort; }
    bool ok() const { return udp >= 0 && tcp >= 0; }
    std::atomic<bool> silent{false};
    std::atomic<int> received{0}; // over both transports
    std::atomic<int> receivedTcp{0};
    // Answers under this id instead of the query's (a forger who knows only
    // the client's id), when set.
    std::atomic<int> replyId{-1};
    std::vector<std::uint16_t> receivedIds() const; // in arrival order
    // Answers `name` (lower case, no trailing dot) with a CNAME record of
    // class `recordClass` to `target`, and the address record of the last
    // Internet-class target. Aliases of one name are answered in the order
    // given, as a hostile upstream may send several.
    void alias(const std::string& name, const std::string& target, std::uint16_t recordClass = 1);

private:
    void serveUdp();
    void serveTcp();
    Bytes answerFor(const Bytes& query);

    int udp = -1, tcp = -1;
    std::uint16_t boundPort = 0;
    std::string answer;
    std::atomic<bool> stopping{false};
    mutable std::mutex idsLock;
    std::vector<std::uint16_t> ids;
    struct Alias {
        std::string name;
        std::string target;
        std::uint16_t recordClass;
    };
    std::vector<Alias> aliases;
    std::thread udpThread, tcpThread;
};

std::string daemonBinary();

// The real daemon binary, run with the given arguments; its standard error is
// the log that the test reads.
class DaemonProcess : public test::ChildProcess {
public:
    explicit DaemonProcess(std::vector<std::string> arguments,
                           std::vector<std::string> environment = {})
        : ChildProcess(daemonBinary(), std::move(arguments), std::move(environment)) {}
};

// Polls until check() holds or the deadline passes.
template <typename Check>
bool eventually(Check check, std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (check())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace steward::dns::testkit
