// The machine's DNS routed through the filter, checked and put back.

#include "system/SystemParts.h"

#include <QDir>
#include <QFileInfo>

namespace steward::engine {
namespace {

const QByteArray kResolvedDropIn = "# Written by Steward: every name is looked up through its DNS\n"
                                   "# filter. Removing protection takes this file away.\n"
                                   "[Resolve]\n"
                                   "DNS=127.0.0.1\n"
                                   "Domains=~.\n";
const QByteArray kNetworkManagerDropIn =
    "# Written by Steward: NetworkManager leaves /etc/resolv.conf alone while\n"
    "# protection is on. Removing protection takes this file away.\n"
    "[main]\n"
    "dns=none\n"
    "rc-manager=unmanaged\n";

QStringList nameserversOf(const QByteArray& text) {
    QStringList servers;
    for (QByteArray line : text.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0) {
            line.truncate(comment);
        }
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver") {
            servers.append(QString::fromLatin1(words[1]));
        }
    }
    return servers;
}

// Ours: the filter as the only server, the search and option lines of the
// machine's own file kept.
QByteArray ourResolvConf(const QByteArray& original) {
    QByteArray out = "# Written by Steward: names are looked up through its DNS filter.\n"
                     "# Removing protection puts the earlier file back.\n"
                     "nameserver 127.0.0.1\n";
    // The original's own servers and comments are dropped, while the kept lines are copied with
    // their spacing unchanged. An empty original leaves just the three lines above.
    for (const QByteArray& line : original.split('\n')) {
        const QByteArray word = line.simplified().split(' ').value(0);
        if (word == "search" || word == "domain" || word == "options") {
            out += line + '\n';
        }
    }
    return out;
}

// A link counts as not routed whatever its target says. The list must be exactly the one server: a
// second nameserver line would let lookups go around the filter, so it fails the check too.
bool resolvConfRouted(const SystemFiles& files) {
    if (isSymlink(files.resolvConf)) {
        return false;
    }
    const auto text = readMachineFile(files.resolvConf);
    return text && nameserversOf(*text) == QStringList{QStringLiteral("127.0.0.1")};
}

bool networkManagerKept(const SystemFiles& files) {
    // A missing file gives an empty optional, which never equals the text, so absent and altered
    // both count as not kept.
    return readOwn(files.networkManagerDropIn) == kNetworkManagerDropIn;
}

bool resolvedRouted(const SystemFiles& files) {
    return readOwn(files.resolvedDropIn) == kResolvedDropIn;
}

} // namespace

// Builds the file from the copy kept at installation and not from the present one, so repeating
// the repair gives the same text and picks up nothing written in between. Without a kept copy only
// the server line is set.
void routeResolvConf(const Layout& layout, const SystemFiles& files) {
    const QByteArray original =
        readOwn(layout.file(statefile::kResolvOriginal)).value_or(QByteArray());
    const QByteArray ours = ourResolvConf(original);
    if (isSymlink(files.resolvConf)) {
        // A link into a manager's folder would be rewritten behind us.
        removeFile(files.resolvConf);
        writeAtomic(files.resolvConf, ours);
    } else {
        writeInPlace(files.resolvConf, ours);
    }
}

void reloadNetworkManager(const SystemFiles& files) {
    // systemctl is asked about the unit only after systemd is known to run.
    if (files.live && programs::systemdRunning() &&
        programs::unitActive(QStringLiteral("NetworkManager.service"))) {
        programs::run(QStringLiteral("systemctl"),
                      {QStringLiteral("reload"), QStringLiteral("NetworkManager.service")});
    }
}

void keepNetworkManagerAway(const SystemFiles& files) {
    // The drop-in folder may not exist yet, and the file must be in place before the reload that
    // reads it.
    QDir().mkpath(QFileInfo(files.networkManagerDropIn).path());
    writeAtomic(files.networkManagerDropIn, kNetworkManagerDropIn);
    reloadNetworkManager(files);
}

void routeResolved(const SystemFiles& files) {
    QDir().mkpath(QFileInfo(files.resolvedDropIn).path());
    writeAtomic(files.resolvedDropIn, kResolvedDropIn);
    if (files.live) {
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("reload-or-restart"), QStringLiteral("systemd-resolved.service")});
    }
}

// A record that names neither route counts as routed, so there is nothing to repair.
bool routed(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (record.route == QLatin1String("resolved")) {
        return resolvedRouted(files);
    }
    if (record.route == QLatin1String("resolv-conf")) {
        return resolvConfRouted(files) && (!record.networkManager || networkManagerKept(files));
    }
    return true;
}

void restoreRouting(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (record.route == QLatin1String("resolved")) {
        // Written and reloaded on each call, without a check first; a caller that wants to spare
        // resolved a needless restart asks routed() beforehand.
        routeResolved(files);
    } else if (record.route == QLatin1String("resolv-conf")) {
        // NetworkManager is held off first: in the other order it could still overwrite the
        // resolv.conf just written. The two halves are checked apart, so a damaged resolv.conf
        // alone causes no reload.
        if (record.networkManager && !networkManagerKept(files)) {
            keepNetworkManagerAway(files);
        }
        if (!resolvConfRouted(files)) {
            routeResolvConf(layout, files);
        }
    }
}

} // namespace steward::engine
