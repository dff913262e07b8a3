#include "StewardDNS/UdpForwarder.h"

#include "StewardDNS/Sockets.h"
#include "StewardDNSCore/QueryId.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace steward::dns {
namespace {

constexpr std::uint64_t wakeId = 0;
constexpr size_t bufferSize = 65535;
// Exchanges a receiving thread started are taken in at least this often, so
// their time-outs run late by at most this much.
constexpr std::chrono::milliseconds pickup{50};

} // namespace

UdpForwarder::UdpForwarder(size_t threads, size_t capacity, int timeoutSeconds, Screen screen)
    : capacity(capacity), timeout(timeoutSeconds), screen(std::move(screen)) {
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
        auto loop = std::make_unique<Loop>();
        loop->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        loop->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = wakeId;
        ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, loop->wake, &event);
        loops.push_back(std::move(loop));
    }
    for (auto& loop : loops)
        loop->thread = std::thread([this, raw = loop.get()] { run(*raw); });
}

UdpForwarder::~UdpForwarder() {
    stop();
    for (auto& loop : loops) {
        takeIncoming(*loop);
        for (auto& [id, exchange] : loop->live)
            if (exchange->socket >= 0)
                ::close(exchange->socket);
        ::close(loop->epoll);
        ::close(loop->wake);
    }
}

void UdpForwarder::stop() {
    if (stopping.exchange(true))
        return;
    for (auto& loop : loops) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(loop->wake, &one, sizeof one);
    }
    for (auto& loop : loops)
        if (loop->thread.joinable())
            loop->thread.join();
}

// Runs on a receiving thread: the first server is asked right here (a few
// calls that never wait), and the loop thread only takes over the waiting.
// No other thread has to be woken for a forward to go out.
bool UdpForwarder::forward(ByteView query, std::vector<Upstream> servers, int replyFd,
                           const sockaddr_storage& client, socklen_t clientLength) {
    if (stopping)
        return false;
    if (inFlight.fetch_add(1) >= capacity) {
        inFlight.fetch_sub(1);
        return false;
    }
    auto exchange = std::make_unique<Exchange>();
    exchange->query.assign(query.begin(), query.end());
    exchange->clientId = DNSMessage::id(query).value_or(0);
    exchange->servers = std::move(servers);
    exchange->replyFd = replyFd;
    exchange->client = client;
    exchange->clientLength = clientLength;
    Loop& loop = *loops[turn.fetch_add(1) % loops.size()];
    const std::uint64_t id = nextId.fetch_add(1);
    if (!sendToNextServer(loop, id, *exchange)) {
        const auto failure = failureFor(*exchange);
        if (failure)
            ::sendto(replyFd, failure->data(), failure->size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr*>(&client), clientLength);
        inFlight.fetch_sub(1);
        return true;
    }
    std::lock_guard guard(loop.lock);
    loop.incoming.emplace_back(id, std::move(exchange));
    return true;
}

void UdpForwarder::takeIncoming(Loop& loop) {
    std::vector<std::pair<std::uint64_t, std::unique_ptr<Exchange>>> arrived;
    {
        std::lock_guard guard(loop.lock);
        arrived.swap(loop.incoming);
    }
    for (auto& [id, exchange] : arrived) {
        loop.deadlines.push({exchange->sentAt + timeout, id, exchange->attempt});
        loop.live.emplace(id, std::move(exchange));
    }
}

void UdpForwarder::run(Loop& loop) {
    epoll_event events[64];
    while (!stopping) {
        takeIncoming(loop);
        auto wait = std::chrono::milliseconds(pickup);
        while (!loop.deadlines.empty()) {
            const Deadline first = loop.deadlines.top();
            const auto found = loop.live.find(first.id);
            if (found == loop.live.end() || found->second->attempt != first.attempt) {
                loop.deadlines.pop(); // already answered or moved on
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (first.when <= now) {
                loop.deadlines.pop();
                moveOn(loop, first.id, *found->second);
                continue;
            }
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(first.when - now));
            break;
        }
        const int count = ::epoll_wait(loop.epoll, events, 64, static_cast<int>(wait.count()));
        if (count > 0)
            takeIncoming(loop); // a reply may belong to an exchange just handed over
        for (int i = 0; i < count && !stopping; ++i)
            if (events[i].data.u64 != wakeId)
                onReadable(loop, events[i].data.u64);
    }
}

bool UdpForwarder::sendToNextServer(Loop& loop, std::uint64_t id, Exchange& exchange) {
    while (exchange.next < exchange.servers.size()) {
        const Upstream& server = exchange.servers[exchange.next++];
        const auto address = sockaddrFor(server.host, server.port, SOCK_DGRAM);
        if (!address)
            continue;
        // A fresh connected socket per server: the kernel passes on only
        // datagrams from that server, to a port nobody could guess.
        const int fd = ::socket(address->family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        exchange.sentAt = std::chrono::steady_clock::now();
        setQueryId(exchange.query, randomQueryId());
        if (::connect(fd, address->get(), address->length) != 0 ||
            ::send(fd, exchange.query.data(), exchange.query.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(exchange.query.size()) ||
            ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        exchange.socket = fd;
        ++exchange.attempt;
        return true;
    }
    return false;
}

// The current server failed or stayed silent: the next one, or SERVFAIL.
void UdpForwarder::moveOn(Loop& loop, std::uint64_t id, Exchange& exchange) {
    ::close(exchange.socket);
    exchange.socket = -1;
    if (sendToNextServer(loop, id, exchange)) {
        loop.deadlines.push({exchange.sentAt + timeout, id, exchange.attempt});
        return;
    }
    auto failure = failureFor(exchange);
    finish(loop, id, exchange,
           failure ? std::span<std::uint8_t>(*failure) : std::span<std::uint8_t>());
}

std::optional<Bytes> UdpForwarder::failureFor(Exchange& exchange) {
    setQueryId(exchange.query, exchange.clientId);
    return DNSMessage::servFail(exchange.query);
}

void UdpForwarder::onReadable(Loop& loop, std::uint64_t id) {
    const auto found = loop.live.find(id);
    if (found == loop.live.end())
        return;
    Exchange& exchange = *found->second;
    // Not zero-filled: a reply touches only its own bytes.
    thread_local const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferSize]);
    for (;;) {
        const ssize_t n = ::recv(exchange.socket, buffer.get(), bufferSize, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // keep waiting until the deadline
        if (n < 0) {
            moveOn(loop, id, exchange); // the server's port is closed, or another error
            return;
        }
        const std::span<std::uint8_t> reply(buffer.get(), static_cast<size_t>(n));
        if (DNSMessage::answers(reply, exchange.query)) {
            if (screen) {
                if (auto instead = screen(exchange.query, reply)) {
                    finish(loop, id, exchange, *instead);
                    return;
                }
            }
            finish(loop, id, exchange, reply);
            return;
        }
        // A datagram that does not belong is ignored.
    }
}

void UdpForwarder::finish(Loop& loop, std::uint64_t id, Exchange& exchange,
                          std::span<std::uint8_t> reply) {
    setQueryId(reply, exchange.clientId);
    // The result of the send is not examined: a client that went away loses
    // its answer, nothing more.
    if (!reply.empty())
        ::sendto(exchange.replyFd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&exchange.client), exchange.clientLength);
    if (exchange.socket >= 0)
        ::close(exchange.socket);
    loop.live.erase(id); // `exchange` is gone from here on
    inFlight.fetch_sub(1);
}

} // namespace steward::dns
