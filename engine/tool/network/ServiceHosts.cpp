/*
 * Speaks DNS directly over UDP, so that looking up a name does not depend on the machine's own
 * resolver. queryFor builds a question, askAll sends a batch and pairs replies with queries, and
 * addressesIn extracts addresses; the lookups, curl entries and forwarding probes are built on
 * these. The recorded server list is the shared state: dnsOriginalCommand writes it, keptUpstreams
 * reads it without entries leading back to the filter, and requireForwarding reads it whole. When
 * the DNS is moved, requireForwarding comes before the move and its result goes to
 * confirmForwarding afterwards.
 */
#include "network/ServiceHosts.h"

#include "StewardDNSCore/DNSMessage.h"
#include "StewardDNSCore/OriginalDNS.h"
#include "StewardDNSCore/QueryId.h"
#include "StewardDNSCore/Upstreams.h"
#include "StewardKit/ServiceHosts.h"
#include "state/Backend.h"
#include "state/Files.h"

#include <QUrl>

#include <arpa/inet.h>
#include <chrono>
#include <netdb.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace steward::engine {
namespace {

using dns::Bytes;
using dns::ByteView;

// Beyond the filter's own wait for an upstream (2 seconds a server).
constexpr int kAskMs = 5000;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeCname = 5;
constexpr std::uint16_t kTypeNs = 2;
constexpr std::uint16_t kTypeAaaa = 28;

// Network byte order, high byte first. There is no bounds check, so the caller must know that at +
// 1 lies inside the message.
std::uint16_t read16(ByteView m, std::size_t at) {
    return std::uint16_t(m[at] << 8 | m[at + 1]);
}

constexpr int kNoError = 0;

// An answer's response code (a datagram that answers a query has a header).
int rcodeOf(ByteView reply) {
    // The low four bits of the fourth header byte hold the code; the upper bits are flags. A byte
    // of 0x83 gives 3, for example.
    return reply[3] & 0x0F;
}

// A standard query, recursion desired, under a random id.
std::optional<Bytes> queryFor(const QString& name, std::uint16_t type) {
    // The twelve header bytes: 0x01 sets the recursion-desired bit and the following 0, 1
    // announces one question. The leading two zeros are overwritten by the random id.
    Bytes q{0, 0, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    dns::setQueryId(q, dns::randomQueryId());
    // Skipping empty parts tolerates a trailing dot and turns an empty name into a query for the
    // root, which serverAnswers relies on.
    for (const QString& label : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = label.toLatin1();
        // A label's length must fit in six bits, because the top two bits of that byte mark a
        // compression pointer. The round trip through Latin-1 rejects characters that the
        // conversion would have replaced.
        if (bytes.isEmpty() || bytes.size() > 63 || label != QString::fromLatin1(bytes)) {
            return std::nullopt;
        }
        q.push_back(std::uint8_t(bytes.size()));
        q.insert(q.end(), bytes.begin(), bytes.end());
    }
    // The zero byte ends the name; then come the type, high byte first, and class 1 (Internet).
    q.insert(q.end(), {0, std::uint8_t(type >> 8), std::uint8_t(type & 0xFF), 0, 1});
    // Header, longest permitted name with its final zero, then type and class. "example.com" takes
    // 12 + 13 + 4 = 29 bytes.
    return q.size() > 12 + 255 + 4 ? std::nullopt : std::optional<Bytes>(q);
}

// Queries sent together over UDP to one server: for each, the first
// datagram that belongs to it, or nothing when none came in time.
std::vector<std::optional<Bytes>> askAll(const QString& server, std::uint16_t port,
                                         const std::vector<Bytes>& queries, int timeoutMs) {
    std::vector<std::optional<Bytes>> replies(queries.size());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric only: a server given by name fails here instead of setting off a lookup through the
    // machine's resolver.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(server.toLatin1().constData(), QByteArray::number(port).constData(), &hints,
                    &found) != 0 ||
        found == nullptr) {
        return replies;
    }
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Connecting a UDP socket makes the kernel drop datagrams from other senders and lets recv
    // report that the port is closed.
    bool sent = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    for (const Bytes& query : queries) {
        // After one failed send the rest are skipped and the receive loop does not run, so every
        // slot stays empty.
        sent = sent && send(fd, query.data(), query.size(), MSG_NOSIGNAL) == ssize_t(query.size());
    }
    std::size_t waiting = queries.size();
    // One deadline covers the whole batch, so a large batch takes no longer to time out than a
    // single query. Time spent on unrelated datagrams counts against it too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes buffer(65535);
    while (sent && waiting > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1) {
            break;
        }
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            break; // the port is closed
        }
        const ByteView datagram(buffer.data(), std::size_t(n));
        for (std::size_t i = 0; i < queries.size(); ++i) {
            // Replies may arrive in any order, so each is matched against the queries still open.
            // A duplicate or stray datagram fills no slot and leaves the waiting count alone.
            if (!replies[i] && dns::DNSMessage::answers(datagram, queries[i])) {
                replies[i] = Bytes(datagram.begin(), datagram.end());
                --waiting;
                break;
            }
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return replies;
}

std::optional<Bytes> ask(const QString& server, std::uint16_t port, const Bytes& query,
                         int timeoutMs) {
    // front() is valid because askAll returns one slot per query, even when nothing could be sent.
    return askAll(server, port, {query}, timeoutMs).front();
}

// The addresses of `name` in an answer, following CNAME records.
QStringList addressesIn(ByteView reply, const QString& name) {
    std::size_t at = dns::DNSMessage::headerSize;
    // Steps over the one echoed question: its name, then four bytes of type and class. A reply too
    // short for that yields no addresses.
    if (reply.size() < at || !dns::DNSMessage::readName(reply, at) || reply.size() < at + 4) {
        return {};
    }
    at += 4;
    struct Record {
        std::string owner;
        std::uint16_t type;
        std::size_t data, length;
    };
    std::vector<Record> records;
    // Bytes 6 and 7 hold the answer count, which is only a claim: a record running past the end
    // stops the loop, and those read before it are kept.
    for (std::uint16_t i = 0, n = read16(reply, 6); i < n; ++i) {
        auto owner = dns::DNSMessage::readName(reply, at);
        // Ten fixed bytes follow the owner name: type, class, a four-byte lifetime, and the data
        // length at offset 8.
        if (!owner || reply.size() < at + 10) {
            break;
        }
        const std::uint16_t type = read16(reply, at);
        const std::size_t length = read16(reply, at + 8);
        at += 10;
        if (reply.size() < at + length) {
            break;
        }
        // The data is kept as an offset into the reply because an alias target may be compressed,
        // and can then be read only with the whole message at hand.
        records.push_back({*owner, type, at, length});
        at += length;
    }
    std::set<std::string> names{name.toLower().toStdString()};
    // Repeats until a pass adds no name, so aliases may come in any order. With b→c listed before
    // a→b and a asked for, the first pass adds b, the second c, and the third ends the loop. A
    // circle of aliases ends too, since a name already in the set does not count as growth.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Record& r : records) {
            std::size_t target = r.data;
            if (r.type == kTypeCname && names.count(r.owner) != 0) {
                if (const auto alias = dns::DNSMessage::readName(reply, target)) {
                    grew = names.insert(*alias).second || grew;
                }
            }
        }
    }
    QStringList addresses;
    for (const Record& r : records) {
        if (names.count(r.owner) == 0) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        // The length test comes first because inet_ntop reads a fixed 4 or 16 bytes whatever the
        // record claims.
        if ((r.type == kTypeA && r.length == 4 &&
             inet_ntop(AF_INET, reply.data() + r.data, text, sizeof text)) ||
            (r.type == kTypeAaaa && r.length == 16 &&
             inet_ntop(AF_INET6, reply.data() + r.data, text, sizeof text))) {
            addresses.append(QString::fromLatin1(text));
        }
    }
    return addresses;
}

} // namespace

// The backend's host comes first when there is one. A missing backend or list file just
// contributes no names.
QStringList serviceHosts(const Layout& layout) {
    QStringList hosts;
    if (const auto backend = readBackend(layout)) {
        if (const QString host = serviceHostOf(backend->url); !host.isEmpty()) {
            hosts.append(host);
        }
    }
    for (const QString& host :
         listSourceHosts(readOwn(layout.file(statefile::kListSources)).value_or(""))) {
        if (!hosts.contains(host)) {
            hosts.append(host);
        }
    }
    return hosts;
}

namespace {

// Every server "dns-original.txt" names, in order, once each.
QStringList recordedServers(const Layout& layout) {
    QStringList servers;
    for (const std::string& server : dns::OriginalDNS::allAddresses(
             readOwn(layout.file(statefile::kOriginalDns)).value_or("").toStdString())) {
        servers.append(QString::fromStdString(server));
    }
    return servers;
}

} // namespace

QStringList keptUpstreams(const Layout& layout) {
    QStringList servers = recordedServers(layout);
    servers.removeIf([](const QString& server) {
        // Asking a server that leads back to the filter would send the service's own lookups
        // through the block lists they are meant to bypass.
        return dns::pointsBackAtDaemon(server.toStdString(), 53, "127.0.0.1", 53);
    });
    return servers;
}

// Questions go out one at a time, each with its own timeout, so a silent server costs up to twice
// timeoutMs. A host that can't be encoded ends the search at once, as no server could be asked
// about it.
QStringList lookUpThrough(const QString& host, const QStringList& servers, int timeoutMs) {
    for (const QString& server : servers) {
        QStringList addresses;
        bool answered = false;
        for (const std::uint16_t type : {kTypeA, kTypeAaaa}) {
            const auto query = queryFor(host, type);
            if (!query) {
                return {};
            }
            if (const auto reply = ask(server, 53, *query, timeoutMs)) {
                answered = true;
                addresses += addressesIn(*reply, host);
            }
        }
        // A server that replies without any address doesn't settle the matter; the next one is
        // tried.
        if (answered && !addresses.isEmpty()) {
            return addresses;
        }
    }
    return {};
}

std::map<QString, HostAddresses> lookUpEach(const QStringList& hosts, const QStringList& servers,
                                            int timeoutMs) {
    std::map<QString, HostAddresses> found;
    for (const QString& server : servers) {
        QStringList asked;
        std::vector<Bytes> queries;
        for (const QString& host : hosts) {
            const auto a = queryFor(host, kTypeA);
            const auto aaaa = queryFor(host, kTypeAaaa);
            // Hosts already found are not asked again, and those that can't be encoded are passed
            // over without spoiling the batch.
            if (found.count(host) == 0 && a && aaaa) {
                asked.append(host);
                queries.push_back(*a);
                queries.push_back(*aaaa);
            }
        }
        if (asked.isEmpty()) {
            break;
        }
        const auto replies = askAll(server, 53, queries, timeoutMs);
        for (qsizetype i = 0; i < asked.size(); ++i) {
            // Queries were pushed in pairs, so host i owns replies 2i and 2i + 1: the second host
            // (i = 1) has its A reply at 2 and its AAAA reply at 3.
            const auto& a = replies[std::size_t(2 * i)];
            const auto& aaaa = replies[std::size_t(2 * i + 1)];
            HostAddresses addresses;
            if (a && rcodeOf(*a) == kNoError) {
                for (const QString& address : addressesIn(*a, asked[i])) {
                    if (!address.contains(QLatin1Char(':'))) {
                        addresses.v4.append(address);
                    }
                }
            }
            // An IPv4 address is required even if this server gave IPv6 ones, which keeps v4
            // non-empty in each stored entry.
            if (addresses.v4.isEmpty()) {
                continue; // the next server is asked
            }
            if (aaaa && rcodeOf(*aaaa) == kNoError) {
                // Set before the loop so that an answered question without addresses gives an
                // empty list, while silence or an error code leaves v6 unset.
                addresses.v6 = QStringList();
                for (const QString& address : addressesIn(*aaaa, asked[i])) {
                    if (address.contains(QLatin1Char(':'))) {
                        addresses.v6->append(address);
                    }
                }
            }
            found[asked[i]] = addresses;
        }
    }
    return found;
}

QString curlResolveEntry(const Layout& layout, const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = serviceHostOf(url);
    if (host.isEmpty() || host == QLatin1String("localhost")) {
        return {};
    }
    const QStringList addresses = lookUpThrough(host, keptUpstreams(layout));
    if (addresses.isEmpty()) {
        return {};
    }
    QStringList shown;
    for (const QString& address : addresses) {
        // Colons separate the fields of the entry, so IPv6 addresses are bracketed.
        shown.append(address.contains(QLatin1Char(':'))
                         ? QLatin1Char('[') + address + QLatin1Char(']')
                         : address);
    }
    // curl applies an entry only to the port it names, so a URL without one needs its scheme's
    // default: 80 for http, otherwise 443.
    const int port = parsed.port(parsed.scheme() == QLatin1String("http") ? 80 : 443);
    return host + QLatin1Char(':') + QString::number(port) + QLatin1Char(':') +
           shown.join(QLatin1Char(','));
}

bool serverAnswers(const QString& server, std::uint16_t port, int timeoutMs) {
    const auto query = queryFor(QString(), kTypeNs); // the root's name servers
    const auto reply = query ? ask(server, port, *query, timeoutMs) : std::nullopt;
    // Code 2 is SERVFAIL. Other errors, such as a refusal, still count as an answer.
    return reply && rcodeOf(*reply) != 2;
}

bool requireForwarding(const Layout& layout) {
    // A second try keeps one lost datagram from deciding the result. With both unanswered this
    // takes up to ten seconds.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (serverAnswers(QStringLiteral("127.0.0.1"), 53, kAskMs)) {
            return true;
        }
    }
    // Asked as the machine asked them so far (a local stub included; the
    // filter itself, asked again, would not answer either).
    for (const QString& server : recordedServers(layout)) {
        if (serverAnswers(server, 53, kAskMs)) {
            // Nothing is restored here; the exception is the signal that the move must not stand.
            throw Failure(QStringLiteral("Names outside the block lists didn't resolve through the "
                                         "DNS filter (steward-dns), though the machine's DNS "
                                         "server %1 answers, so the machine's DNS settings were "
                                         "put back.")
                              .arg(server));
        }
    }
    return false; // offline: nothing answers either way, and protection goes on
}

void confirmForwarding(bool forwardedBefore) {
    // If names didn't get through before the move, their failing now says nothing about it.
    if (!forwardedBefore) {
        return;
    }
    // What moving the DNS sets off (a network manager reloading) is given a
    // moment to happen; the filter takes up changed servers within ten
    // seconds.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    // At least one probe is made. One begun just before the deadline may still run its five
    // seconds, so the whole wait can reach about 33 seconds.
    do {
        if (serverAnswers(QStringLiteral("127.0.0.1"), 53, kAskMs)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } while (std::chrono::steady_clock::now() < deadline);
    throw Failure(QStringLiteral("Names outside the block lists stopped resolving once the "
                                 "machine's DNS went through the DNS filter (steward-dns), so the "
                                 "machine's DNS settings were put back."));
}

namespace {

QStringList nameservers(const QByteArray& text) {
    QStringList servers;
    for (const QByteArray& line : text.split('\n')) {
        // simplified() turns tabs and runs of spaces into single spaces, so splitting on one space
        // is enough. Comment lines drop out because their first word differs.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver") {
            servers.append(QString::fromLatin1(words[1]));
        }
    }
    return servers;
}

} // namespace

// dns-original RESOLV_CONF: the servers each network service used before
// protection, one "service<TAB>servers" line each, for the DNS daemon.
int dnsOriginalCommand(const Layout& layout, const QStringList& args) {
    if (args.size() != 1) {
        throw usage(QStringLiteral("dns-original RESOLV_CONF"));
    }
    QStringList servers = nameservers(readOwn(args[0]).value_or(""));
    // When systemd-resolved's local stub is the sole entry, the servers behind it are read from
    // resolved's own file. A list naming others beside the stub is kept as it stands.
    if (servers == QStringList{QStringLiteral("127.0.0.53")}) {
        servers =
            nameservers(readOwn(QStringLiteral("/run/systemd/resolve/resolv.conf")).value_or(""));
    }
    std::vector<std::string> interfaces = dns::OriginalDNS::ipv4DefaultRoutes(
        readOwn(QStringLiteral("/proc/net/route")).value_or("").toStdString());
    for (const std::string& name : dns::OriginalDNS::ipv6DefaultRoutes(
             readOwn(QStringLiteral("/proc/net/ipv6_route")).value_or("").toStdString())) {
        interfaces.push_back(name);
    }
    std::vector<std::string> kept;
    for (const QString& server : servers) {
        kept.push_back(server.toStdString());
    }
    // Must run while the given file still names the earlier servers; run after the move, it would
    // overwrite the record with whatever replaced them.
    writeAtomic(layout.file(statefile::kOriginalDns),
                QByteArray::fromStdString(dns::OriginalDNS::text(interfaces, kept)));
    return 0;
}

} // namespace steward::engine
