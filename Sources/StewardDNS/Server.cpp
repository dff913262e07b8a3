#include "StewardDNS/Server.h"

#include "StewardDNS/Forwarding.h"
#include "StewardDNS/Log.h"
#include "StewardDNS/Sockets.h"
#include "StewardDNSCore/LogText.h"
#include "StewardDNSCore/Resolver.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::dns {
namespace {

constexpr size_t batchSize = 32;
constexpr size_t bufferSize = 65535;
// One cache line more than 64 KiB between buffers, so the starts of a batch's
// datagrams do not all fall into the same cache set.
constexpr size_t bufferStride = 65536 + 64;

void logQuery(const Resolver::PreparedQuery& query, bool tcp, const Action& action) {
    if (!query.readable)
        return;
    std::string line = tcp ? "tcp " : "udp ";
    line += escapedForLog(query.question.name);
    line += " type " + std::to_string(query.question.type) + ": ";
    if (action.kind == Action::Kind::reply)
        line += "answered";
    else
        line += "forwarded to " +
                (action.to.empty() ? std::string("nobody") : escapedForLog(action.to.front().host));
    log(line);
}

// A forwarded answer whose aliases lead to a name the filter answers itself
// is answered as that name, under the policy of the moment it came back.
std::optional<Bytes> screenForwarded(ByteView query, ByteView reply, const FilterPolicy& policy,
                                     bool verbose) {
    auto instead = Resolver::screenReply(query, reply, policy);
    if (instead && verbose) {
        const auto question = DNSMessage::question(query);
        log((question ? escapedForLog(question->name) : std::string("a query")) +
            ": its answer's alias chain leads to a name the filter answers; answered as that name");
    }
    return instead;
}

} // namespace

Outcome decide(const Resolver::PreparedQuery& query, bool tcp, const FilterPolicy& policy,
               const Upstreams& upstreams, bool verbose) {
    Outcome outcome;
    const ByteView bytes = query.bytes;
    if (bytes.size() < DNSMessage::headerSize || (bytes[2] & 0x80) != 0)
        return outcome;
    Action action = Resolver::action(query, policy, upstreams);
    if (verbose)
        logQuery(query, tcp, action);
    if (action.kind == Action::Kind::reply) {
        outcome.kind = Outcome::Kind::reply;
        outcome.reply = std::move(action.reply);
    } else {
        outcome.kind = Outcome::Kind::forward;
        outcome.to = std::move(action.to);
    }
    return outcome;
}

Outcome decide(ByteView query, bool tcp, const FilterPolicy& policy, const Upstreams& upstreams,
               bool verbose) {
    Resolver::PreparedQuery prepared;
    Resolver::prepare(prepared, query, policy);
    return decide(prepared, tcp, policy, upstreams, verbose);
}

Server::Server(SharedState& state, Limits limits)
    : state(state), limits(limits),
      forwards(limits.forwarderThreads, limits.forwardsInFlight, 2,
               [&state](ByteView query, ByteView reply) {
                   const PolicyHandle policy = state.policy.get();
                   return screenForwarded(query, reply, *policy, state.settings.verbose);
               }) {}

Server::~Server() {
    stop();
    for (const int fd : udpSockets)
        ::close(fd);
    if (tcpSocket >= 0)
        ::close(tcpSocket);
}

bool Server::bind() {
    const auto& settings = state.settings;
    const bool shared = limits.udpThreads > 1;
    const auto first = bindSocket(SOCK_DGRAM, settings.listen, settings.port, shared);
    if (!first)
        return false;
    udpSockets.push_back(*first);
    // Further receiving sockets join the port the first one got (which
    // matters when the port asked for is 0).
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(*first, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::uint16_t port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    for (size_t i = 1; i < limits.udpThreads; ++i) {
        const auto more = bindSocket(SOCK_DGRAM, settings.listen, port, true);
        if (!more)
            return false;
        udpSockets.push_back(*more);
    }
    const auto tcp = bindSocket(SOCK_STREAM, settings.listen, settings.port);
    if (!tcp)
        return false;
    tcpSocket = *tcp;
    return true;
}

bool Server::start() {
    // Room for a burst while a receiving thread is off the CPU; the kernel
    // caps this at its own limit.
    const int receiveBuffer = 1 << 20;
    for (const int fd : udpSockets)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    for (const int fd : udpSockets)
        threads.emplace_back([this, fd] { serveUDP(fd); });
    tcp = std::make_unique<TcpServer>(tcpSocket, limits.tcp,
                                      [this](ByteView query) { return answerTCP(query); });
    return tcp->start();
}

void Server::stop() {
    if (stopping.exchange(true))
        return;
    for (const int fd : udpSockets)
        ::shutdown(fd, SHUT_RDWR);
    if (tcp)
        tcp->stop();
    for (auto& thread : threads)
        thread.join();
    threads.clear();
    forwards.stop();
}

// Receives datagrams in batches and answers everything that needs no upstream
// right here, so a dead or slow upstream never delays a blocked name, a
// rewrite or the health check. Only forwards leave this thread, handed to the
// forwarder without waiting for anything.
void Server::serveUDP(int fd) {
    // Left uninitialised on purpose: the kernel writes only what arrives, so
    // the untouched pages of these 2 MB never become resident.
    const std::unique_ptr<std::uint8_t[]> buffers(new std::uint8_t[batchSize * bufferStride]);
    std::vector<sockaddr_storage> senders(batchSize);
    std::vector<iovec> vectors(batchSize);
    std::vector<mmsghdr> messages(batchSize);
    std::vector<Resolver::PreparedQuery> prepared(batchSize);
    std::vector<Bytes> replies(batchSize);
    std::vector<iovec> replyVectors(batchSize);
    std::vector<mmsghdr> outgoing(batchSize);

    while (!stopping) {
        for (size_t i = 0; i < batchSize; ++i) {
            vectors[i] = {buffers.get() + i * bufferStride, bufferSize};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &senders[i];
            messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int received = ::recvmmsg(fd, messages.data(), batchSize, MSG_WAITFORONE, nullptr);
        if (stopping)
            break;
        if (received <= 0)
            continue;

        // One snapshot per batch: the batch is handled as of one moment.
        const PolicyHandle policy = state.policy.get();
        const UpstreamsHandle upstreams = state.upstreams.get();
        // Three passes, so the list lookups of the whole batch wait on memory
        // together rather than one after another.
        for (int i = 0; i < received; ++i)
            Resolver::prepare(prepared[i],
                              ByteView(buffers.get() + static_cast<size_t>(i) * bufferStride,
                                       messages[i].msg_len),
                              *policy);
        if (received > 1)
            for (int i = 0; i < received; ++i)
                Resolver::prefetchEntries(prepared[i], *policy);
        size_t answered = 0;
        for (int i = 0; i < received; ++i) {
            const ByteView query = prepared[i].bytes;
            Outcome outcome =
                decide(prepared[i], false, *policy, *upstreams, state.settings.verbose);
            if (outcome.kind == Outcome::Kind::reply) {
                replies[answered] = std::move(outcome.reply);
                replyVectors[answered] = {replies[answered].data(), replies[answered].size()};
                outgoing[answered] = {};
                outgoing[answered].msg_hdr.msg_name = &senders[i];
                outgoing[answered].msg_hdr.msg_namelen = messages[i].msg_hdr.msg_namelen;
                outgoing[answered].msg_hdr.msg_iov = &replyVectors[answered];
                outgoing[answered].msg_hdr.msg_iovlen = 1;
                ++answered;
            } else if (outcome.kind == Outcome::Kind::forward) {
                // Beyond the bound the datagram is dropped: the client asks
                // again, and nothing grows without limit.
                forwards.forward(query, std::move(outcome.to), fd, senders[i],
                                 messages[i].msg_hdr.msg_namelen);
            }
        }
        // Send results are not examined: a client that went away loses its
        // answer, nothing more.
        for (size_t sent = 0; sent < answered;) {
            const int n = ::sendmmsg(fd, outgoing.data() + sent,
                                     static_cast<unsigned>(answered - sent), MSG_NOSIGNAL);
            if (n <= 0)
                ++sent; // skip the datagram that failed
            else
                sent += static_cast<size_t>(n);
        }
    }
}

// Runs on a TCP worker, which may wait for an upstream: only forwards do.
std::optional<Bytes> Server::answerTCP(ByteView query) {
    Outcome outcome;
    {
        const PolicyHandle policy = state.policy.get();
        const UpstreamsHandle upstreams = state.upstreams.get();
        outcome = decide(query, true, *policy, *upstreams, state.settings.verbose);
    }
    if (outcome.kind == Outcome::Kind::drop)
        return std::nullopt;
    if (outcome.kind == Outcome::Kind::forward) {
        auto reply = forwardTCP(query, outcome.to);
        if (!reply)
            return DNSMessage::servFail(query).value_or(Bytes{});
        const PolicyHandle policy = state.policy.get();
        if (auto instead = screenForwarded(query, *reply, *policy, state.settings.verbose))
            return instead;
        return std::move(*reply);
    }
    return std::move(outcome.reply);
}

} // namespace steward::dns
