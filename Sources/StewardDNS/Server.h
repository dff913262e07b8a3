#pragma once

#include "StewardDNS/ListLoader.h"
#include "StewardDNS/Locked.h"
#include "StewardDNS/Settings.h"
#include "StewardDNS/TcpServer.h"
#include "StewardDNS/UdpForwarder.h"
#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/FilterPolicy.h"
#include "StewardDNSCore/Resolver.h"
#include "StewardDNSCore/Upstreams.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace steward::dns {

using UpstreamsHandle = std::shared_ptr<const Upstreams>;

// What the network side shares with the rest of the daemon.
struct SharedState {
    Settings settings;
    Locked<PolicyHandle> policy{std::make_shared<const FilterPolicy>()};
    Locked<UpstreamsHandle> upstreams{std::make_shared<const Upstreams>()};
    // Whether discovery found no servers and the last table was kept (said
    // once in the log). Touched only by discovery: at start-up, then on the
    // timer's thread.
    bool keepingUpstreams = false;
};

// What to do with one received message.
struct Outcome {
    enum class Kind { drop, reply, forward };
    Kind kind = Kind::drop;
    Bytes reply;
    std::vector<Upstream> to;
};

// Decides one message against snapshots of the policy and the table, and
// writes the per-query line when verbose. Everything but a forward is
// answered by the caller at once.
Outcome decide(const Resolver::PreparedQuery& query, bool tcp, const FilterPolicy& policy,
               const Upstreams& upstreams, bool verbose);
Outcome decide(ByteView query, bool tcp, const FilterPolicy& policy, const Upstreams& upstreams,
               bool verbose);

// The listening side: receiving threads for UDP (each on its own socket bound
// to the same port), the TCP side (one reading thread, a capped set of
// workers), and the bounded forwarder that carries UDP forwards.
class Server {
public:
    struct Limits {
        size_t udpThreads = 2;
        TcpServer::Limits tcp{};
        size_t forwarderThreads = 2;
        size_t forwardsInFlight = 4096;
    };

    Server(SharedState& state, Limits limits);
    ~Server();

    // Binds every UDP socket and then the TCP socket; false (after logging
    // the failed bind) when any of them cannot be bound.
    bool bind();
    // Starts the UDP threads, then listens on TCP; false when that listen
    // failed (UDP keeps serving).
    bool start();
    void stop();

private:
    void serveUDP(int fd);
    std::optional<Bytes> answerTCP(ByteView query);

    SharedState& state;
    Limits limits;
    UdpForwarder forwards;
    std::vector<int> udpSockets;
    int tcpSocket = -1;
    std::vector<std::thread> threads;
    std::unique_ptr<TcpServer> tcp;
    std::atomic<bool> stopping{false};
};

} // namespace steward::dns
