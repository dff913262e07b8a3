#include "lists/HostsBlock.h"

#include "StewardKit/ServiceHosts.h"
#include "network/ServiceHosts.h"
#include "state/Files.h"

#include <QFile>
#include <QFileInfo>

namespace steward::engine {
namespace {

// Splits the text into the service's block and the rest. A start line
// without its end takes the block to the end of the text.
std::pair<QByteArray, QByteArray> splitAtBlock(const QByteArray& hosts) {
    QByteArray rest;
    QByteArray block;
    bool inside = false;
    qsizetype at = 0;
    while (at < hosts.size()) {
        qsizetype end = hosts.indexOf('\n', at);
        end = end < 0 ? hosts.size() : end + 1;
        const QByteArray line = hosts.mid(at, end - at);
        if (!inside && line.contains("STEWARD START")) {
            inside = true;
        }
        (inside ? block : rest) += line;
        if (inside && line.contains("STEWARD END")) {
            inside = false;
        }
        at = end;
    }
    return {rest, block};
}

} // namespace

QByteArray hostsWithoutBlock(const QByteArray& hosts) {
    return splitAtBlock(hosts).first;
}

QByteArray hostsBlock(const QByteArray& hosts) {
    return splitAtBlock(hosts).second;
}

QByteArray hostsWithBlock(const QByteArray& hosts, const QStringList& domains) {
    const QByteArray rest = hostsWithoutBlock(hosts);
    QByteArray block = kHostsStart + '\n';
    QStringList names = domains;
    names.sort();
    names.removeDuplicates();
    for (const QString& domain : names) {
        // A hosts file is plain ASCII; names in other scripts are left to
        // the DNS lists.
        const QByteArray name = domain.toUtf8();
        if (domain != QString::fromLatin1(name)) {
            continue;
        }
        block += "127.0.0.1 " + name + '\n';
        block += "127.0.0.1 www." + name + '\n';
    }
    block += kHostsEnd + '\n';
    // A text whose last line has no line feed gets the block in front, so
    // taking the block out gives back exactly the bytes there were.
    if (!rest.isEmpty() && !rest.endsWith('\n')) {
        return block + rest;
    }
    return rest + block;
}

std::optional<QByteArray> readHosts(const Layout& layout) {
    QFile file(layout.hostsFile);
    if (!file.exists()) {
        return QByteArray();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

void writeHosts(const Layout& layout, const QByteArray& text) {
    if (!QFileInfo::exists(layout.hostsFile)) {
        writeAtomic(layout.hostsFile, text, 0644);
        return;
    }
    writeInPlace(layout.hostsFile, text);
}

QStringList hostsBlockSites(const Layout& layout) {
    const QStringList own = serviceHosts(layout);
    QStringList sites;
    for (const QString& site :
         QString::fromUtf8(readOwn(layout.file(statefile::kUserAdditions)).value_or(""))
             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!blockedServiceHost(site, own)) {
            sites.append(site);
        }
    }
    return sites;
}

} // namespace steward::engine
