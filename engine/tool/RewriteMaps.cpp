/*
 * Refreshes the addresses in two map files by looking up the host named in the comment at the end
 * of a line. Such a line reads "name address [IPv6 address] # host", and the same parser serves
 * both the gathering of hosts and the rewriting of lines. A refresh has two phases: hosts are
 * gathered and looked up without the state lock, then the maps are read again and rewritten under
 * it. A line whose host got no IPv4 address stays as it was, so a failed lookup costs no working
 * entry.
 */
#include "RewriteMaps.h"

#include "Files.h"
#include "ListRefresh.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace steward::engine {
namespace {

const QStringList& mapFiles() {
    static const QStringList files{QStringLiteral("safesearch-map.txt"),
                                   QStringLiteral("youtube-restrict.txt")};
    return files;
}

struct MapLine {
    QStringList tokens; // before the comment
    QString service;    // the comment, when it is one host name
};

// A host is taken only from a line with at least two tokens before the "#", so a pure comment line
// that happens to be a host name is passed over. The host is lower-cased, must contain a dot and
// may have 253 characters at most.
MapLine parse(const QByteArray& line) {
    MapLine parsed;
    const qsizetype hash = line.indexOf('#');
    const QString content = QString::fromUtf8(hash < 0 ? line : line.left(hash));
    parsed.tokens = content.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    if (hash >= 0 && parsed.tokens.size() >= 2) {
        static const QRegularExpression host(
            QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
        const QString comment = QString::fromUtf8(line.mid(hash + 1)).trimmed().toLower();
        if (comment.size() <= 253 && host.match(comment).hasMatch()) {
            parsed.service = comment;
        }
    }
    return parsed;
}

bool isIpv6(const QString& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

// For IPv4 the top byte decides, so the whole 127 block counts. Text that is no address of either
// kind is not loopback.
bool isLoopback(const QString& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

QStringList loopbackOnly(QStringList servers) {
    servers.removeIf([](const QString& server) { return !isLoopback(server); });
    return servers;
}

} // namespace

// Hosts come in order of first appearance, each once: three lines that share a host lead to one
// lookup.
QStringList mapServices(const QByteArray& map) {
    QStringList services;
    for (const QByteArray& line : map.split('\n')) {
        const QString service = parse(line).service;
        if (!service.isEmpty() && !services.contains(service)) {
            services.append(service);
        }
    }
    return services;
}

QByteArray withAddresses(const QByteArray& map, const std::map<QString, HostAddresses>& found) {
    QList<QByteArray> lines = map.split('\n');
    for (QByteArray& line : lines) {
        const MapLine parsed = parse(line);
        const auto looked = found.find(parsed.service);
        if (parsed.service.isEmpty() || looked == found.end() || looked->second.v4.isEmpty()) {
            continue;
        }
        QString v6;
        // An unset IPv6 result keeps the line's third token, provided it is an IPv6 address. A
        // result that is set but empty drops the old address instead.
        if (!looked->second.v6) {
            v6 = parsed.tokens.size() >= 3 && isIpv6(parsed.tokens[2]) ? parsed.tokens[2]
                                                                       : QString();
        } else if (!looked->second.v6->isEmpty()) {
            v6 = looked->second.v6->first();
        }
        QString rewritten = parsed.tokens[0] + QLatin1Char(' ') + looked->second.v4.first();
        if (!v6.isEmpty()) {
            rewritten += QLatin1Char(' ') + v6;
        }
        line = (rewritten + QStringLiteral(" # ") + parsed.service).toUtf8();
    }
    return lines.join('\n');
}

int rewriteMapsRefresh(const Layout& layout, const QStringList& args) {
    const bool ifDue = args == QStringList{QStringLiteral("--if-due")};
    if (!args.isEmpty() && !ifDue) {
        throw Failure(QStringLiteral("usage: rewrite-maps-refresh [--if-due]"), 2);
    }
    const QString duePath = layout.file(names::kLists + QStringLiteral("/.rewrite-maps-due"));
    if (ifDue && !refreshDue(duePath)) {
        return 0;
    }
    QStringList services;
    for (const QString& name : mapFiles()) {
        for (const QString& service : mapServices(readOwn(layout.file(name)).value_or(""))) {
            if (!services.contains(service)) {
                services.append(service);
            }
        }
    }
    // Under a sandbox root just the loopback servers remain, so a trial run sends no queries out
    // to the network.
    const QStringList servers =
        layout.root.isEmpty() ? keptUpstreams(layout) : loopbackOnly(keptUpstreams(layout));
    // Asked outside the state lock: the lookups take up to seconds.
    const std::map<QString, HostAddresses> found =
        servers.isEmpty() ? std::map<QString, HostAddresses>{} : lookUpEach(services, servers);

    QStringList missing;
    for (const QString& service : services) {
        if (found.count(service) == 0) {
            missing.append(service);
        }
    }
    {
        StateLock lock(layout.stateDir);
        for (const QString& name : mapFiles()) {
            // Read again under the lock, because the file may have changed during the lookups. The
            // results are keyed by host, so they fit lines that were added or moved meanwhile.
            const auto map = readOwn(layout.file(name));
            if (!map) {
                continue;
            }
            const QByteArray next = withAddresses(*map, found);
            if (next != *map) {
                writeAtomic(layout.file(name), next);
            }
        }
        // Nothing is said without a server to ask (a sandbox root, or a
        // machine that recorded none).
        if (!services.isEmpty() && !servers.isEmpty()) {
            serviceLog(layout,
                       missing.isEmpty()
                           ? QStringLiteral("rewrite maps: %1 looked up")
                                 .arg(services.join(QStringLiteral(", ")))
                           : QStringLiteral("rewrite maps: no address for %1 from %2; their last "
                                            "good addresses stay")
                                 .arg(missing.join(QStringLiteral(", ")),
                                      servers.join(QStringLiteral(", "))));
        }
    }
    // One host without a result is enough to report the round as incomplete. With no server to
    // ask, every gathered host counts as missing.
    scheduleNextRefresh(duePath, missing.isEmpty());
    return 0;
}

} // namespace steward::engine
