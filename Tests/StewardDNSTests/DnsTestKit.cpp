/*
 * Builds and reads DNS messages by hand and moves them over loopback sockets, for a client and for
 * a fake server. On the client side a query goes from makeQuery through exchange to parseReply. On
 * the server side two threads, one per transport, wait in short polls and pass queries to
 * answerFor, which echoes the question and appends records. The threads share the list of ids and
 * the aliases under idsLock, while the switches and counters are atomics. TCP messages carry a
 * two-byte length in front, and UDP messages do not.
 */
#include "DnsTestKit.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::dns::testkit {
namespace {

void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Reads two bytes in network order, so 0x12 0x34 gives 0x1234. It checks no bounds: callers must
// already know that at + 1 lies inside the message.
std::uint16_t get16(const Bytes& in, size_t at) {
    return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]);
}

// Skips a wire name (labels or a pointer); npos when it runs off the end.
size_t skipName(const Bytes& in, size_t at) {
    while (at < in.size()) {
        const std::uint8_t length = in[at];
        if (length == 0)
            return at + 1;
        if ((length & 0xC0) == 0xC0)
            return at + 2 <= in.size() ? at + 2 : std::string::npos;
        // A label that claims more bytes than remain pushes the offset past the end, which ends
        // the loop and yields npos.
        at += 1 + length;
    }
    return std::string::npos;
}

sockaddr_in loopback(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// False covers both a time-out and a failed poll. A closed peer counts as readable, so callers
// still have to check what recv returns.
bool waitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

// TCP may deliver a message in pieces, so this loops until count bytes are in. The time-out
// restarts for every piece and does not limit the whole read. A count of zero succeeds at once
// without touching the socket.
bool readAll(int fd, std::uint8_t* data, size_t count, std::chrono::milliseconds timeout) {
    size_t filled = 0;
    while (filled < count) {
        if (!waitReadable(fd, timeout))
            return false;
        const ssize_t n = ::recv(fd, data + filled, count - filled, 0);
        if (n <= 0)
            return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Lays out a 12-byte header with one question and no other records, then the name, type and class.
// flags2 is the third header byte: 0x01 asks for recursion, 0x81 also marks the message as a
// response, and 0x11 sets opcode 2. The name is split at dots and nothing else, so a label may
// hold control characters.
Bytes makeQuery(const std::string& name, std::uint16_t type, std::uint16_t id, std::uint16_t qclass,
                std::uint8_t flags2) {
    Bytes out;
    put16(out, id);
    out.push_back(flags2);
    out.push_back(0);
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    std::istringstream labels(name);
    for (std::string label; std::getline(labels, label, '.');) {
        // Skipping empty labels lets a trailing dot through: "a.b." gives the same bytes as "a.b".
        // An empty label written here would be a zero byte and end the name early.
        if (label.empty())
            continue;
        out.push_back(static_cast<std::uint8_t>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
    put16(out, type);
    put16(out, qclass);
    return out;
}

// Chooses the family by length alone, 4 bytes for IPv4 and 16 for IPv6. Other lengths, including
// no answer at all, give an empty string.
std::string Reply::address() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (rdata.size() == 4)
        inet_ntop(AF_INET, rdata.data(), text, sizeof text);
    else if (rdata.size() == 16)
        inet_ntop(AF_INET6, rdata.data(), text, sizeof text);
    return text;
}

// Walks the questions to find where the answers start, then reads the first answer record and
// leaves later ones unparsed in raw. Nothing is returned when a part that it reads is cut short.
std::optional<Reply> parseReply(const Bytes& raw) {
    if (raw.size() < 12)
        return std::nullopt;
    Reply reply;
    reply.raw = raw;
    reply.id = get16(raw, 0);
    reply.qr = (raw[2] & 0x80) != 0;
    reply.rcode = raw[3] & 0x0F;
    reply.qdcount = get16(raw, 4);
    reply.ancount = get16(raw, 6);
    size_t at = 12;
    for (int i = 0; i < reply.qdcount; ++i) {
        at = skipName(raw, at);
        if (at == std::string::npos || at + 4 > raw.size())
            return std::nullopt;
        at += 4;
    }
    if (reply.ancount > 0) {
        // After the owner name come type, class, TTL and data length, at offsets 0, 2, 4 and 8,
        // and the data begins at 10. That is why 10 bytes must be present before any of them is
        // read.
        at = skipName(raw, at);
        if (at == std::string::npos || at + 10 > raw.size())
            return std::nullopt;
        reply.answerType = get16(raw, at);
        reply.ttl = static_cast<std::uint32_t>(get16(raw, at + 4)) << 16 | get16(raw, at + 6);
        const size_t length = get16(raw, at + 8);
        if (at + 10 + length > raw.size())
            return std::nullopt;
        reply.rdata.assign(raw.begin() + static_cast<long>(at + 10),
                           raw.begin() + static_cast<long>(at + 10 + length));
    }
    return reply;
}

const char* name(Transport transport) {
    return transport == Transport::udp ? "udp" : "tcp";
}

std::optional<Bytes> exchange(Transport transport, const std::string& host, std::uint16_t port,
                              const Bytes& query, std::chrono::milliseconds timeout) {
    const auto address = loopback(host, port);
    const int fd = ::socket(AF_INET, transport == Transport::udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<Bytes> result;
    // Connecting the UDP socket too makes the kernel drop datagrams from other senders, so the
    // reply must come from the address that was asked.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        if (transport == Transport::udp) {
            if (::send(fd, query.data(), query.size(), 0) == static_cast<ssize_t>(query.size()) &&
                waitReadable(fd, timeout)) {
                Bytes buffer(65535);
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n > 0) {
                    buffer.resize(static_cast<size_t>(n));
                    result = std::move(buffer);
                }
            }
        } else {
            Bytes framed;
            put16(framed, static_cast<std::uint16_t>(query.size()));
            framed.insert(framed.end(), query.begin(), query.end());
            std::uint8_t length[2];
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the test process.
            if (::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(framed.size()) &&
                readAll(fd, length, 2, timeout)) {
                // A zero length prefix gives an empty but present result, which parseReply then
                // rejects as too short.
                Bytes body(static_cast<size_t>(length[0] << 8 | length[1]));
                if (readAll(fd, body.data(), body.size(), timeout))
                    result = std::move(body);
            }
        }
    }
    ::close(fd);
    return result;
}

FakeUpstream::FakeUpstream(const std::string& host, std::uint16_t port, std::string answer)
    : answer(std::move(answer)) {
    // Both transports must share one port number. With port 0 the kernel picks a free UDP port and
    // TCP then tries the same number; if that is taken, the next round starts over with a new UDP
    // port, up to 50 times. A fixed port gets one attempt.
    for (int attempt = 0; attempt < 50 && tcp < 0; ++attempt) {
        if (udp >= 0)
            ::close(udp);
        udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        auto address = loopback(host, port);
        if (::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            break;
        socklen_t length = sizeof address;
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
        // The address now holds the port that the kernel chose, and the TCP bind below reuses it.
        boundPort = ntohs(address.sin_port);
        tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(tcp, 16) != 0) {
            ::close(tcp);
            tcp = -1;
            if (port != 0)
                break;
        }
    }
    // The threads start last, once both sockets are bound and boundPort is set. After a failed
    // start there are none, and ok() tells the caller.
    if (ok()) {
        udpThread = std::thread([this] { serveUdp(); });
        tcpThread = std::thread([this] { serveTcp(); });
    }
}

// The order matters: raise the flag, join, then close, so that no thread polls a closed
// descriptor. An idle thread notices the flag within about 50 ms, but one waiting on an open TCP
// connection may take up to 3 s.
FakeUpstream::~FakeUpstream() {
    stopping = true;
    if (udpThread.joinable())
        udpThread.join();
    if (tcpThread.joinable())
        tcpThread.join();
    if (udp >= 0)
        ::close(udp);
    if (tcp >= 0)
        ::close(tcp);
}

std::vector<std::uint16_t> FakeUpstream::receivedIds() const {
    std::lock_guard guard(idsLock);
    return ids;
}

void FakeUpstream::alias(const std::string& name, const std::string& target,
                         std::uint16_t recordClass) {
    std::lock_guard guard(idsLock);
    aliases.push_back({name, target, recordClass});
}

// Runs on both server threads. It returns nothing for a query without a complete first question;
// serveUdp then stays quiet, while serveTcp sends a frame of length zero.
Bytes FakeUpstream::answerFor(const Bytes& query) {
    const size_t end = skipName(query, 12);
    if (query.size() < 12 || end == std::string::npos || end + 4 > query.size())
        return {};
    // The asked name, dotted and in lower case (the question is never compressed here).
    std::string asked;
    // The last byte of the name is its terminating zero, so the walk stops at end - 1. For "a.b"
    // end is 17 and the labels are read at 12 and 14.
    for (size_t at = 12; at < end - 1; at += 1 + query[at]) {
        if (!asked.empty())
            asked += '.';
        for (size_t i = at + 1; i <= at + query[at] && i < end; ++i)
            asked += static_cast<char>(std::tolower(query[i]));
    }
    // Matching aliases are copied out so that the lock is not held while the reply is built.
    std::vector<Alias> records;
    {
        std::lock_guard guard(idsLock);
        ids.push_back(static_cast<std::uint16_t>(query[0] << 8 | query[1]));
        for (const Alias& alias : aliases)
            if (alias.name == asked)
                records.push_back(alias);
    }
    // Keeps the header and first question and drops whatever followed, such as an EDNS record. The
    // authority and additional counts are zeroed below to match.
    Bytes reply(query.begin(), query.begin() + static_cast<long>(end + 4));
    if (const int forged = replyId; forged >= 0) {
        reply[0] = static_cast<std::uint8_t>(forged >> 8);
        reply[1] = static_cast<std::uint8_t>(forged & 0xFF);
    }
    // Marks a response and keeps the query's recursion-desired bit; the next line sets recursion
    // available with rcode 0.
    reply[2] = 0x80 | (query[2] & 0x01);
    reply[3] = 0x80;
    reply[6] = 0;
    reply[7] = static_cast<std::uint8_t>(records.size() + 1);
    for (int i = 8; i < 12; ++i)
        reply[i] = 0;
    // A compression pointer to offset 12, the question name. It stays the owner of the final
    // address record unless an Internet-class alias replaces it.
    Bytes owner = {0xC0, 0x0C};
    for (const Alias& alias : records) {
        Bytes name;
        std::istringstream labels(alias.target);
        for (std::string label; std::getline(labels, label, '.');) {
            name.push_back(static_cast<std::uint8_t>(label.size()));
            name.insert(name.end(), label.begin(), label.end());
        }
        name.push_back(0);
        const Bytes head = {0xC0, 0x0C, 0, 5};
        reply.insert(reply.end(), head.begin(), head.end());
        put16(reply, alias.recordClass);
        const Bytes ttl = {0, 0, 0, 30};
        reply.insert(reply.end(), ttl.begin(), ttl.end());
        put16(reply, static_cast<std::uint16_t>(name.size()));
        const size_t at = reply.size();
        reply.insert(reply.end(), name.begin(), name.end());
        // Points the address record at the target just written. For a question "a.b" the reply is
        // 21 bytes long, the alias header adds 12, and the target starts at 33, giving 0xC0 0x21.
        if (alias.recordClass == 1)
            owner = {static_cast<std::uint8_t>(0xC0 | at >> 8),
                     static_cast<std::uint8_t>(at & 0xFF)};
    }
    reply.insert(reply.end(), owner.begin(), owner.end());
    // Type A, Internet class, TTL 30 and four bytes of data.
    const Bytes record = {0, 1, 0, 1, 0, 0, 0, 30, 0, 4};
    reply.insert(reply.end(), record.begin(), record.end());
    std::uint8_t address[4] = {};
    inet_pton(AF_INET, answer.c_str(), address);
    reply.insert(reply.end(), address, address + 4);
    return reply;
}

void FakeUpstream::serveUdp() {
    Bytes buffer(65535);
    while (!stopping) {
        if (!waitReadable(udp, std::chrono::milliseconds(50)))
            continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(udp, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        ++received;
        // A silent server still counts the query, but its id is not recorded because answerFor
        // does not run.
        if (silent)
            continue;
        const Bytes reply = answerFor(Bytes(buffer.begin(), buffer.begin() + n));
        if (!reply.empty())
            ::sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                     fromLength);
    }
}

// Serves one connection at a time and answers its queries in order. Another client waits until
// this one closes or sends nothing for 3 s.
void FakeUpstream::serveTcp() {
    while (!stopping) {
        if (!waitReadable(tcp, std::chrono::milliseconds(50)))
            continue;
        const int connection = ::accept(tcp, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::uint8_t length[2];
        while (!stopping && readAll(connection, length, 2, std::chrono::milliseconds(3000))) {
            Bytes query(static_cast<size_t>(length[0] << 8 | length[1]));
            if (!readAll(connection, query.data(), query.size(), std::chrono::milliseconds(3000)))
                break;
            ++received;
            ++receivedTcp;
            if (silent)
                continue;
            const Bytes reply = answerFor(query);
            Bytes framed;
            put16(framed, static_cast<std::uint16_t>(reply.size()));
            framed.insert(framed.end(), reply.begin(), reply.end());
            ::send(connection, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
        ::close(connection);
    }
}

std::string daemonBinary() {
    // The environment variable wins over the path compiled in, so another binary can be tested
    // without a rebuild.
    if (const char* path = std::getenv("STEWARD_DNS_BINARY"))
        return path;
    return STEWARD_DNS_BINARY;
}

} // namespace steward::dns::testkit
