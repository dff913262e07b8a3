/*
 * Refreshes the addresses in the rewrite maps by looking up the service that a line's comment
 * names. Two paths end in writeMaps: rewriteMapsRefresh looks up and writes in one go, while
 * lookUpRewriteServicesInto leaves its results as text, which takeRewriteAddresses later checks
 * and applies. Both take the services from the installed maps, so a line that names none is never
 * changed. A service without a result keeps the addresses its line already has.
 */
#include "lists/RewriteMaps.h"

#include "lists/ListRefresh.h"
#include "state/Files.h"

#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

const QStringList& mapFiles() {
    static const QStringList files{stateName(statefile::kSafeSearchMap),
                                   stateName(statefile::kYouTubeMap)};
    return files;
}

struct MapLine {
    QStringList tokens; // before the comment
    QString service;    // the comment, when it is one host name
};

MapLine parse(const QByteArray& line) {
    MapLine parsed;
    const qsizetype hash = line.indexOf('#');
    const QString content = QString::fromUtf8(hash < 0 ? line : line.left(hash));
    parsed.tokens = content.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    // Asking for a host and an address here is what lets withAddresses use tokens[0] of a line
    // that has a service.
    if (hash >= 0 && parsed.tokens.size() >= 2) {
        static const QRegularExpression host(
            QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"));
        const QString comment = QString::fromUtf8(line.mid(hash + 1)).trimmed().toLower();
        // The pattern needs at least two labels joined by a dot and allows no spaces, so a comment
        // in prose or a single word names no service. A DNS name has at most 253 characters in
        // text form.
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

bool isLoopback(const QString& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, text.toLatin1().constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

QStringList loopbackOnly(QStringList servers) {
    // A server written with anything besides its address, such as a port, doesn't parse and is
    // dropped too.
    servers.removeIf([](const QString& server) { return !isLoopback(server); });
    return servers;
}

} // namespace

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
    // Splitting and joining at the same byte gives back the untouched lines, and a line feed at
    // the end, exactly as they were.
    QList<QByteArray> lines = map.split('\n');
    for (QByteArray& line : lines) {
        const MapLine parsed = parse(line);
        const auto looked = found.find(parsed.service);
        // Without an IPv4 address the line stays whole, even if an IPv6 one was found, because the
        // second place on a line is the IPv4 address's.
        if (parsed.service.isEmpty() || looked == found.end() || looked->second.v4.isEmpty()) {
            continue;
        }
        QString v6;
        // Three cases: v6 unset keeps the line's third token if it is an IPv6 address, an empty
        // list drops it, and a filled list puts its first address there.
        if (!looked->second.v6) {
            v6 = parsed.tokens.size() >= 3 && isIpv6(parsed.tokens[2]) ? parsed.tokens[2]
                                                                       : QString();
        } else if (!looked->second.v6->isEmpty()) {
            v6 = looked->second.v6->first();
        }
        // The line is built anew with single spaces, so running again with the same addresses
        // gives the same bytes and writeMaps has nothing to write.
        QString rewritten = parsed.tokens[0] + QLatin1Char(' ') + looked->second.v4.first();
        if (!v6.isEmpty()) {
            rewritten += QLatin1Char(' ') + v6;
        }
        line = (rewritten + QStringLiteral(" # ") + parsed.service).toUtf8();
    }
    return lines.join('\n');
}

namespace {

const QByteArray kUnitFile = "rewrite-addresses.txt";
constexpr qint64 kUnitFileCap = 64 * 1024;

QStringList installedServices(const Layout& layout) {
    QStringList services;
    for (const QString& name : mapFiles()) {
        // A map that can't be read counts as empty, so the other map's services are still looked
        // up.
        for (const QString& service : mapServices(readOwn(layout.file(name)).value_or(""))) {
            if (!services.contains(service)) {
                services.append(service);
            }
        }
    }
    return services;
}

struct Lookup {
    QStringList services;
    QStringList servers;
    std::map<QString, HostAddresses> found;

    QStringList missing() const {
        QStringList names;
        for (const QString& service : services) {
            if (found.count(service) == 0) {
                names.append(service);
            }
        }
        return names;
    }
};

// The installed maps' services asked of the servers the machine used before
// protection; in a sandbox root only of those on loopback.
Lookup lookUp(const Layout& layout) {
    Lookup lookup{installedServices(layout), keptUpstreams(layout), {}};
    if (!layout.root.isEmpty()) {
        lookup.servers = loopbackOnly(lookup.servers);
    }
    // Without servers `found` stays empty and missing() names every service, which
    // rewriteMapsRefresh then schedules as a failure.
    if (!lookup.servers.isEmpty()) {
        lookup.found = lookUpEach(lookup.services, lookup.servers);
    }
    return lookup;
}

// The maps rewritten with what was found; the caller holds the state lock.
void writeMaps(const Layout& layout, const std::map<QString, HostAddresses>& found) {
    for (const QString& name : mapFiles()) {
        const auto map = readOwn(layout.file(name));
        if (!map) {
            continue;
        }
        const QByteArray next = withAddresses(*map, found);
        if (next != *map) {
            writeAtomic(layout.file(name), next);
        }
    }
}

void logLookup(const Layout& layout, const QStringList& services, const QStringList& missing,
               const QString& from) {
    serviceLog(
        layout,
        missing.isEmpty()
            ? QStringLiteral("rewrite maps: %1 looked up").arg(services.join(QStringLiteral(", ")))
            : QStringLiteral("rewrite maps: no address for %1 from %2; their last "
                             "good addresses stay")
                  .arg(missing.join(QStringLiteral(", ")), from));
}

bool isIpv4(const QString& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

} // namespace

QByteArray addressesText(const std::map<QString, HostAddresses>& found) {
    QByteArray text;
    // std::map goes through its keys in order, so equal results give equal bytes;
    // takeRewriteAddresses relies on this to know a version it has already taken.
    for (const auto& [service, addresses] : found) {
        if (addresses.v4.isEmpty()) {
            continue;
        }
        QString line = service + QLatin1Char(' ') + addresses.v4.first();
        if (addresses.v6) {
            line += QLatin1Char(' ') +
                    (addresses.v6->isEmpty() ? QStringLiteral("-") : addresses.v6->first());
        }
        text += line.toUtf8() + '\n';
    }
    return text;
}

// One bad line refuses the whole text, so the maps are never updated from part of it.
std::optional<std::map<QString, HostAddresses>> parseAddresses(const QByteArray& text,
                                                               const QStringList& services) {
    std::map<QString, HostAddresses> found;
    if (!text.isEmpty() && !text.endsWith('\n')) {
        return std::nullopt;
    }
    for (const QByteArray& bytes : text.split('\n')) {
        if (bytes.isEmpty()) {
            continue;
        }
        // Empty words are kept, so two spaces in a row give an empty word and the line is refused
        // below.
        const QStringList words = QString::fromLatin1(bytes).split(QLatin1Char(' '));
        // A service may appear only once; otherwise a later line would silently replace an earlier
        // one.
        if (words.size() < 2 || words.size() > 3 || !services.contains(words[0]) ||
            found.count(words[0]) != 0 || !isIpv4(words[1]) ||
            (words.size() == 3 && words[2] != QLatin1String("-") && !isIpv6(words[2]))) {
            return std::nullopt;
        }
        // Two words leave v6 unset, "-" makes it an empty list and an address a list of one, the
        // same three cases withAddresses tells apart.
        HostAddresses addresses{{words[1]}, std::nullopt};
        if (words.size() == 3) {
            addresses.v6 = words[2] == QLatin1String("-") ? QStringList() : QStringList{words[2]};
        }
        found[words[0]] = addresses;
    }
    return found;
}

void lookUpRewriteServicesInto(const Layout& layout, const QString& into) {
    // The due time sits beside the results in `into`, apart from the one rewriteMapsRefresh keeps
    // in the state folder.
    const QString duePath = into + QStringLiteral("/.rewrite-maps-due");
    if (!isInstalled(layout) || !refreshDue(duePath)) {
        return;
    }
    const Lookup lookup = lookUp(layout);
    // Written even when nothing was found: an empty text parses to no addresses, so the reader
    // logs the services as missing and leaves the maps alone.
    writeAtomic(into + QLatin1Char('/') + QString::fromLatin1(kUnitFile),
                addressesText(lookup.found));
    if (!lookup.missing().isEmpty()) {
        std::fprintf(stderr, "rewrite maps: no address for %s\n",
                     lookup.missing().join(QStringLiteral(", ")).toUtf8().constData());
    }
    scheduleNextRefresh(duePath, lookup.missing().isEmpty());
}

void takeRewriteAddresses(const Layout& layout) {
    // Holding the folder open makes the owner check and the read below concern the same folder,
    // even if its path is replaced in between. O_NOFOLLOW refuses a link in the folder's place.
    const int folder = ::open(QFile::encodeName(fetchedListsDir(layout)).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    struct stat st {};
    QString why;
    std::optional<QByteArray> text;
    if (::fstat(folder, &st) == 0) { // the folder is the unit's user's own
        text = readUntrustedAt(folder, kUnitFile, kUnitFileCap, {st.st_uid, 0}, &why);
    }
    ::close(folder);
    const QString record = layout.file(statefile::kRewriteAddressesTaken);
    if (!text || readOwn(record) == *text) {
        return; // none yet, or the version taken (or refused) before
    }
    // Recorded before the text is parsed, so a refused version is logged once and not again on
    // every round.
    writeAtomic(record, *text, 0600);
    const QStringList services = installedServices(layout);
    const auto found = parseAddresses(*text, services);
    if (!found) {
        serviceLog(layout, QStringLiteral("rewrite maps: the network unit's addresses aren't in "
                                          "their form; the maps stay as they are"));
        return;
    }
    writeMaps(layout, *found);
    QStringList missing;
    for (const QString& service : services) {
        if (found->count(service) == 0) {
            missing.append(service);
        }
    }
    logLookup(layout, services, missing, QStringLiteral("the network unit"));
}

int rewriteMapsRefresh(const Layout& layout, const QStringList& args) {
    // Without the option the lookup runs even when it isn't due, and it still sets the next due
    // time.
    const bool ifDue = args == QStringList{QStringLiteral("--if-due")};
    if (!args.isEmpty() && !ifDue) {
        throw Failure(QStringLiteral("usage: rewrite-maps-refresh [--if-due]"), 2);
    }
    const QString duePath = layout.file(statefile::kRewriteMapsDue);
    if (ifDue && !refreshDue(duePath)) {
        return 0;
    }
    // Asked outside the state lock: the lookups take up to seconds.
    const Lookup lookup = lookUp(layout);
    {
        StateLock lock(layout.stateDir);
        // writeMaps reads the maps again under the lock, so a change made to them during the
        // lookup is kept and only the addresses are merged in.
        writeMaps(layout, lookup.found);
        // Nothing is said without a server to ask (a sandbox root, or a
        // machine that recorded none).
        if (!lookup.services.isEmpty() && !lookup.servers.isEmpty()) {
            logLookup(layout, lookup.services, lookup.missing(),
                      lookup.servers.join(QStringLiteral(", ")));
        }
    }
    // Maps that name no service leave nothing missing, which counts as a success.
    scheduleNextRefresh(duePath, lookup.missing().isEmpty());
    return 0;
}

} // namespace steward::engine
