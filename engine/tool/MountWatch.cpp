// Mounts in the person's own namespaces that cover what the service set up.

#include "MountWatch.h"

#include "BrowserPolicies.h"
#include "Owner.h"
#include "SystemParts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace steward::engine {
namespace {

// A mount table larger than this is read this far: the person can make a
// great many mounts, and the watchdog's round must stay short.
constexpr qint64 kMountInfoCap = 4 * 1024 * 1024;

QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                        (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QString::fromUtf8(out);
}

bool covers(const QString& mountPoint, const WatchedPath& watched) {
    if (mountPoint == watched.path) {
        return true;
    }
    if (mountPoint != QLatin1String("/") &&
        watched.path.startsWith(mountPoint + QLatin1Char('/'))) {
        return true;
    }
    return watched.folder && mountPoint.startsWith(watched.path + QLatin1Char('/'));
}

std::optional<QByteArray> readProc(const QString& path, qint64 cap) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray text;
    while (text.size() < cap) {
        const QByteArray chunk = file.read(qMin<qint64>(65536, cap - text.size()));
        if (chunk.isEmpty()) {
            break;
        }
        text += chunk;
    }
    return text;
}

// A namespace's name ("mnt:[4026531841]"); empty where it can't be read.
QByteArray namespaceOf(const QString& pid) {
    char name[64];
    const ssize_t n =
        readlink(QFile::encodeName(QStringLiteral("/proc/%1/ns/mnt").arg(pid)).constData(), name,
                 sizeof name);
    return n > 0 && size_t(n) < sizeof name ? QByteArray(name, int(n)) : QByteArray();
}

// The real uid in /proc/PID/status.
std::optional<uid_t> realUid(const QString& pid) {
    const auto status = readProc(QStringLiteral("/proc/%1/status").arg(pid), 8192);
    if (!status) {
        return std::nullopt;
    }
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const uint uid = line.mid(4).trimmed().split('\t').value(0).toUInt(&ok);
            return ok ? std::optional<uid_t>(uid_t(uid)) : std::nullopt;
        }
    }
    return std::nullopt;
}

struct Watched {
    WatchedPath where;
    QString event;
    QString detail;
};

std::vector<Watched> watchedPaths(const Layout& layout) {
    std::vector<Watched> watched;
    const auto add = [&](const QString& path, bool folder, const QString& event,
                         const QString& detail) {
        watched.push_back({{path, folder}, event, detail});
        // A link (resolv.conf often is one) is covered where it leads: a
        // mount over the link lands on its target.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty() && target != path) {
            watched.push_back({{target, folder}, event, detail});
        }
    };
    const QString dns = QStringLiteral("dns-tamper");
    const QString policies = QStringLiteral("browser-policy-tamper");
    for (const QString& path : {QStringLiteral("/etc/resolv.conf"), QStringLiteral("/etc/hosts")}) {
        add(path, false, dns,
            QStringLiteral("%1 was covered by a mount in a private namespace of the person's "
                           "programs.")
                .arg(path));
    }
    QStringList folders = {QFileInfo(firefoxPolicyFile(layout)).path()};
    folders += chromiumPolicyFolders(layout);
    for (const QString& folder : folders) {
        add(folder, true, policies,
            QStringLiteral("The browser policies in %1 were covered by a mount in a private "
                           "namespace of the person's programs.")
                .arg(folder));
    }
    return watched;
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id, parent, device, root, mount point, options, optional fields
        // ended by "-", then the file system's type.
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 7 || dash < 6 || dash + 1 >= fields.size()) {
            continue;
        }
        bool idOk = false;
        fields[0].toULongLong(&idOk);
        const QByteArray& device = fields[2];
        const qsizetype colon = device.indexOf(':');
        if (!idOk || colon <= 0 || !fields[3].startsWith('/') || !fields[4].startsWith('/')) {
            continue;
        }
        entries.push_back({fields[0], device, unescaped(fields[3]), unescaped(fields[4]),
                           QString::fromUtf8(fields[dash + 1])});
    }
    return entries;
}

std::vector<HidingMount> hidingMounts(const std::vector<MountEntry>& ours,
                                      const std::vector<MountEntry>& theirs,
                                      const std::vector<WatchedPath>& watched) {
    // Whether a mount shows at its place what the machine shows there: the
    // same folder of the same file system (a copy of the machine's mount, or
    // a folder bound over itself, as a read-only view of /etc is).
    const auto asTheMachine = [&ours](const MountEntry& m) {
        const MountEntry* below = nullptr;
        for (const MountEntry& o : ours) {
            const bool holds = o.mountPoint == m.mountPoint || o.mountPoint == QLatin1String("/") ||
                               m.mountPoint.startsWith(o.mountPoint + QLatin1Char('/'));
            // The longest place wins; of two at one place, the later one.
            if (holds && (!below || o.mountPoint.size() >= below->mountPoint.size())) {
                below = &o;
            }
        }
        if (!below || below->device != m.device) {
            return false;
        }
        QString rest = m.mountPoint.mid(below->mountPoint.size());
        if (below->mountPoint == QLatin1String("/")) {
            rest = m.mountPoint;
        }
        QString shown = below->root;
        if (!rest.isEmpty() && rest != QLatin1String("/")) {
            shown = (shown == QLatin1String("/") ? QString() : shown) + rest;
        }
        return shown == m.root;
    };
    std::vector<HidingMount> found;
    // A namespace with a root of its own (a Flatpak or Snap sandbox, a
    // container) doesn't show the machine's files anywhere: what it holds is
    // its own, and its programs' names still go through the network rules.
    const MountEntry* root = nullptr;
    for (const MountEntry& m : theirs) {
        if (m.mountPoint == QLatin1String("/")) {
            root = &m;
        }
    }
    if (!root || !asTheMachine(*root)) {
        return found;
    }
    for (const MountEntry& m : theirs) {
        if (m.mountPoint == QLatin1String("/") || asTheMachine(m)) {
            continue;
        }
        for (const WatchedPath& w : watched) {
            if (covers(m.mountPoint, w)) {
                found.push_back({m.id, w.path});
            }
        }
    }
    return found;
}

void reportHidingMounts(const Layout& layout) {
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
    const auto owner = installingOwner(layout, nullptr);
    if (!owner || owner->uid == 0) {
        return;
    }
    const std::vector<Watched> watched = watchedPaths(layout);
    std::vector<WatchedPath> paths;
    for (const Watched& w : watched) {
        paths.push_back(w.where);
    }
    // The machine's own table: the first process's namespace.
    const auto machineTable = readProc(QStringLiteral("/proc/1/mountinfo"), kMountInfoCap);
    if (!machineTable) {
        return;
    }
    const std::vector<MountEntry> ours = parseMountInfo(*machineTable);
    const QByteArray machineSpace = namespaceOf(QStringLiteral("1"));

    const QList<QByteArray> reported =
        readOwn(layout.file(statefile::kMountsReported)).value_or("").split('\n');
    QStringList current; // "mount id<tab>event", in the order found
    QSet<QByteArray> spacesRead;
    QSet<QByteArray> tablesRead;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        if (!numeric || realUid(pid) != owner->uid) {
            continue;
        }
        // The namespace, where the service may read it; else the table
        // itself tells namespaces apart.
        const QByteArray space = namespaceOf(pid);
        if (!space.isEmpty() && (space == machineSpace || spacesRead.contains(space))) {
            continue;
        }
        const auto table = readProc(QStringLiteral("/proc/%1/mountinfo").arg(pid), kMountInfoCap);
        if (!table || *table == *machineTable || tablesRead.contains(*table)) {
            continue;
        }
        spacesRead.insert(space);
        tablesRead.insert(*table);
        for (const HidingMount& hiding : hidingMounts(ours, parseMountInfo(*table), paths)) {
            for (const Watched& w : watched) {
                if (w.where.path != hiding.watched) {
                    continue;
                }
                const QString key = QString::fromLatin1(hiding.id) + QLatin1Char('\t') + w.event;
                if (!current.contains(key)) {
                    current.append(key);
                    // Told once for as long as the mount stays.
                    if (!reported.contains(key.toUtf8())) {
                        appendMessage(layout, w.event, w.detail);
                    }
                }
                break;
            }
        }
    }
    current.sort();
    const QByteArray text = current.isEmpty() ? QByteArray() : current.join('\n').toUtf8() + '\n';
    if (readOwn(layout.file(statefile::kMountsReported)).value_or(QByteArray()) != text) {
        writeAtomic(layout.file(statefile::kMountsReported), text, 0600);
    }
}

} // namespace steward::engine
