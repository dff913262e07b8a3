// Mounts in the person's own namespaces that cover what the service set up.

#include "system/MountWatch.h"

#include "state/Owner.h"
#include "state/PersonIds.h"
#include "system/BrowserPolicies.h"
#include "system/SystemParts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace steward::engine {
namespace {

// The person can make a great many mounts, on paths as long as the system
// allows, and many namespaces, and the watchdog's round must stay short. A
// round's work is bounded by what it reads, never by how long that took (a
// busy machine reads slowly, not less): each table is read as a stream in
// chunks of this size, holding at most one line and the mounts that matter;
// a table longer than kTableBytes, a line over kMaxLine or over kMaxKept of
// mounts kept is more than any of the machine's own and is judged too large
// to keep. A round reads at most kRoundTables tables and starts one only
// while kTableBytes of its kRoundBytes are left; the namespaces it didn't
// reach are read first in the next round.
constexpr qint64 kChunk = 64 * 1024;
constexpr qsizetype kMaxLine = 256 * 1024;
constexpr qint64 kMaxKept = 256 * 1024;
constexpr qint64 kTableBytes = 8 * 1024 * 1024;
constexpr qint64 kRoundBytes = 32 * 1024 * 1024;
constexpr int kRoundTables = 64;
// What is read of each process's table to know its namespace: enough for
// the first mount's id.
constexpr qint64 kProbeBytes = 32;
// The namespaces remembered as too large or as left for the next round.
constexpr qsizetype kMaxMarksKept = 4096;

QString unescaped(QByteArrayView field) {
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

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The id of the first mount a process's table shows: the root of its mount
// namespace as the process sees it. A mount belongs to one namespace and its
// id is unique on the machine while it exists, so two processes showing the
// same first mount are in one namespace and see it from the same root. Any
// process may read a table, while the namespace's own name
// (/proc/PID/ns/mnt) needs the right to trace the process, which the
// watchdog doesn't hold. Empty where the table shows nothing or can't be
// read.
QByteArray firstMountOf(const QString& table) {
    const Descriptor file{::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return {};
    }
    char head[kProbeBytes];
    ssize_t n;
    do {
        n = ::read(file.fd, head, sizeof head);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return {};
    }
    const QByteArrayView text(head, qsizetype(n));
    const qsizetype space = text.indexOf(' ');
    const QByteArrayView id = text.first(space < 0 ? 0 : space);
    const bool digits = !id.isEmpty() && std::all_of(id.begin(), id.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    return digits ? id.toByteArray() : QByteArray();
}

// The real uid in a process's status file.
std::optional<uid_t> realUidIn(const QString& statusFile) {
    const auto status = readProc(statusFile, 8192);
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

bool matters(const MountEntry& entry, const std::vector<WatchedPath>& watched) {
    if (entry.mountPoint == QLatin1String("/")) {
        return true;
    }
    for (const WatchedPath& w : watched) {
        if (covers(entry.mountPoint, w)) {
            return true;
        }
    }
    return false;
}

qint64 bytesOf(const MountEntry& entry) {
    return qint64(sizeof entry) + entry.id.size() + entry.device.size() +
           2 * (entry.root.size() + entry.mountPoint.size() + entry.fsType.size());
}

} // namespace

std::optional<MountEntry> parseMountLine(QByteArrayView line) {
    // id, parent, device, root, mount point, options, optional fields ended
    // by "-", then the file system's type and more.
    QByteArrayView fields[6];
    qsizetype count = 0;
    qsizetype at = 0;
    const auto next = [&]() -> QByteArrayView {
        const qsizetype space = line.indexOf(' ', at);
        const qsizetype end = space < 0 ? line.size() : space;
        const QByteArrayView field = line.sliced(at, end - at);
        at = space < 0 ? line.size() + 1 : space + 1;
        return field;
    };
    while (count < 6 && at <= line.size()) {
        fields[count++] = next();
    }
    if (count < 6) {
        return std::nullopt;
    }
    // The optional fields, up to the separator, then the type.
    bool dash = false;
    while (at <= line.size()) {
        if (next() == QByteArrayView("-")) {
            dash = true;
            break;
        }
    }
    if (!dash || at > line.size()) {
        return std::nullopt;
    }
    const QByteArrayView type = next();
    bool idOk = false;
    (void)fields[0].toULongLong(&idOk);
    const QByteArrayView device = fields[2];
    if (!idOk || device.indexOf(':') <= 0 || !fields[3].startsWith('/') ||
        !fields[4].startsWith('/') || type.isEmpty()) {
        return std::nullopt;
    }
    return MountEntry{fields[0].toByteArray(), device.toByteArray(), unescaped(fields[3]),
                      unescaped(fields[4]), QString::fromUtf8(type)};
}

std::vector<MountEntry> parseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        if (auto entry = parseMountLine(line)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

MountTable readMountTable(const QString& path, const std::vector<WatchedPath>& watched,
                          qint64 maxBytes) {
    MountTable table;
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return table;
    }
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    QByteArray line; // the part of a line that the chunks so far hold
    qint64 kept = 0;
    const auto take = [&](QByteArrayView text) {
        if (auto entry = parseMountLine(text); entry && matters(*entry, watched)) {
            kept += bytesOf(*entry);
            table.kept.push_back(std::move(*entry));
        }
        table.mostHeld = qMax(table.mostHeld, kept + text.size());
        return kept <= kMaxKept;
    };
    for (;;) {
        // One byte past the bound tells a table longer than it.
        if (table.bytesRead > maxBytes) {
            table.read = MountTable::Read::tooLarge;
            return table;
        }
        const ssize_t n =
            ::read(file.fd, chunk.get(), size_t(qMin(kChunk, maxBytes + 1 - table.bytesRead)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            table.read = MountTable::Read::failed;
            return table;
        }
        if (n == 0) {
            break;
        }
        table.bytesRead += n;
        const QByteArrayView data(chunk.get(), qsizetype(n));
        qsizetype start = 0;
        for (qsizetype end; (end = data.indexOf('\n', start)) >= 0; start = end + 1) {
            const QByteArrayView piece = data.sliced(start, end - start);
            bool fits = true;
            if (line.isEmpty()) {
                fits = piece.size() <= kMaxLine && take(piece);
            } else {
                line += piece;
                fits = line.size() <= kMaxLine && take(line);
                line.clear();
            }
            if (!fits) {
                table.read = MountTable::Read::tooLarge;
                return table;
            }
        }
        line += data.sliced(start);
        table.mostHeld = qMax(table.mostHeld, kept + line.size());
        if (line.size() > kMaxLine) {
            table.read = MountTable::Read::tooLarge;
            return table;
        }
    }
    if (!line.isEmpty() && !take(line)) {
        table.read = MountTable::Read::tooLarge;
        return table;
    }
    table.read = MountTable::Read::whole;
    return table;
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
    if (SystemFiles::forLayout(layout).live) {
        reportHidingMountsIn(layout, QStringLiteral("/proc"));
    }
}

void reportHidingMountsIn(const Layout& layout, const QString& proc) {
    const auto owner = installingOwner(layout, nullptr);
    if (!owner || owner->uid == 0) {
        return;
    }
    const PersonIds person = keptPersonIds(layout, owner->uid);
    const std::vector<Watched> watched = watchedPaths(layout);
    std::vector<WatchedPath> paths;
    for (const Watched& w : watched) {
        paths.push_back(w.where);
    }
    const auto tableOf = [&proc](const QString& pid) {
        return proc + QLatin1Char('/') + pid + QStringLiteral("/mountinfo");
    };
    const auto realUid = [&proc](const QString& pid) {
        return realUidIn(proc + QLatin1Char('/') + pid + QStringLiteral("/status"));
    };
    // The machine's own table: the first process's namespace. Unread,
    // nothing can be judged this round.
    const MountTable machine = readMountTable(tableOf(QStringLiteral("1")), paths, kTableBytes);
    const QByteArray machineSpace = firstMountOf(tableOf(QStringLiteral("1")));
    if (machine.read != MountTable::Read::whole || machineSpace.isEmpty()) {
        return;
    }

    // What the last round left: lines of mounts told ("mount id<tab>event
    // <tab>namespace"), of namespaces told as too large to keep ("large<tab>
    // namespace") and of those left for this round ("next<tab>namespace").
    // A namespace is known by its first mount's id.
    const QByteArray largeMark = "large\t";
    const QByteArray nextMark = "next\t";
    QSet<QByteArray> told;                       // "mount id<tab>event"
    QHash<QByteArray, QList<QByteArray>> toldIn; // namespace: its lines of mounts told
    QSet<QByteArray> largeTold;
    QHash<QByteArray, qsizetype> leftAt; // namespace: its place among those left
    for (const QByteArray& line :
         readOwn(layout.file(statefile::kMountsReported)).value_or("").split('\n')) {
        if (line.startsWith(largeMark)) {
            largeTold.insert(line.mid(largeMark.size()));
        } else if (line.startsWith(nextMark)) {
            leftAt.insert(line.mid(nextMark.size()), leftAt.size());
        } else if (const QList<QByteArray> fields = line.split('\t'); fields.size() >= 2) {
            told.insert(fields[0] + '\t' + fields[1]);
            if (fields.size() == 3) {
                toldIn[fields[2]].append(line);
            }
        }
    }

    // Each namespace of the person's processes once, by one of its
    // processes. Those left by the last round come first, in the order they
    // were left, and those told as too large last: however many there are,
    // each is read within a few rounds, and those told can't keep the others
    // from being read.
    struct Space {
        QByteArray key;
        QString pid;
    };
    std::vector<Space> spaces;
    QSet<QByteArray> seen;
    const QStringList pids = QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        const auto uid = numeric ? realUid(pid) : std::nullopt;
        if (!uid || !person.hasUid(*uid)) {
            continue;
        }
        const QByteArray space = firstMountOf(tableOf(pid));
        if (space.isEmpty() || space == machineSpace) {
            continue;
        }
        if (!seen.contains(space)) {
            seen.insert(space);
            spaces.push_back({space, pid});
        }
    }
    const auto rank = [&](const Space& s) {
        const auto left = leftAt.constFind(s.key);
        return left != leftAt.cend() ? *left : leftAt.size() + (largeTold.contains(s.key) ? 1 : 0);
    };
    std::stable_sort(spaces.begin(), spaces.end(),
                     [&rank](const Space& a, const Space& b) { return rank(a) < rank(b); });

    QList<QByteArray> current; // lines of mounts told, as kept
    QSet<QByteArray> currentSet;
    QList<QByteArray> largeNow;
    QList<QByteArray> leftNow;
    qsizetype newlyLarge = 0;
    qint64 bytesRead = machine.bytesRead;
    qint64 mostHeld = machine.mostHeld;
    int tablesRead = 0;
    int readWhole = 0;
    for (const Space& space : spaces) {
        if (tablesRead >= kRoundTables || kRoundBytes - bytesRead < kTableBytes) {
            // Read first next round; what was told of it stays told.
            leftNow.append(space.key);
            for (const QByteArray& line : toldIn.value(space.key)) {
                current.append(line);
                currentSet.insert(line);
            }
            if (largeTold.contains(space.key)) {
                largeNow.append(space.key);
            }
            continue;
        }
        ++tablesRead;
        const MountTable table = readMountTable(tableOf(space.pid), paths, kTableBytes);
        bytesRead += table.bytesRead;
        mostHeld = qMax(mostHeld, table.mostHeld);
        if (table.read == MountTable::Read::failed) {
            continue; // the process ended
        }
        if (table.read == MountTable::Read::tooLarge) {
            largeNow.append(space.key);
            newlyLarge += largeTold.contains(space.key) ? 0 : 1;
            continue;
        }
        ++readWhole;
        for (const HidingMount& hiding : hidingMounts(machine.kept, table.kept, paths)) {
            for (const Watched& w : watched) {
                if (w.where.path != hiding.watched) {
                    continue;
                }
                const QByteArray mount = hiding.id + '\t' + w.event.toUtf8();
                const QByteArray line = mount + '\t' + space.key;
                if (!currentSet.contains(line)) {
                    currentSet.insert(line);
                    current.append(line);
                    // Told once for as long as the mount stays.
                    if (!told.contains(mount)) {
                        appendMessage(layout, w.event, w.detail);
                    }
                }
                break;
            }
        }
    }

    // What a namespace too large to keep holds is unknown: told once, in one
    // message for all those new this round.
    if (newlyLarge > 0) {
        appendMessage(
            layout, QStringLiteral("browser-policy-tamper"),
            newlyLarge == 1
                ? QStringLiteral("The mount table of a private namespace of the person's programs "
                                 "was too large to keep; it may cover a browser's policies.")
                : QStringLiteral("The mount tables of %1 private namespaces of the person's "
                                 "programs were too large to keep; they may cover a browser's "
                                 "policies.")
                      .arg(newlyLarge));
        serviceLog(layout, QStringLiteral("Mount watch: %1 namespace(s) too large to keep (a "
                                          "table over %2 bytes, a line over %3 bytes or over %4 "
                                          "bytes of mounts over watched paths), %5 read whole; "
                                          "%6 bytes read, at most %7 bytes held at once")
                               .arg(largeNow.size())
                               .arg(kTableBytes)
                               .arg(kMaxLine)
                               .arg(kMaxKept)
                               .arg(readWhole)
                               .arg(bytesRead)
                               .arg(mostHeld));
    }
    // Said once when a round first leaves namespaces to the next.
    if (!leftNow.isEmpty() && leftAt.isEmpty()) {
        serviceLog(layout, QStringLiteral("Mount watch: %1 namespace(s) left for the next round "
                                          "(a round reads at most %2 tables and %3 bytes); %4 "
                                          "read whole, %5 bytes read")
                               .arg(leftNow.size())
                               .arg(kRoundTables)
                               .arg(kRoundBytes)
                               .arg(readWhole)
                               .arg(bytesRead));
    }

    std::sort(current.begin(), current.end());
    QByteArray text = current.isEmpty() ? QByteArray() : current.join('\n') + '\n';
    for (qsizetype i = 0; i < largeNow.size() && i < kMaxMarksKept; ++i) {
        text += largeMark + largeNow[i] + '\n';
    }
    for (qsizetype i = 0; i < leftNow.size() && i < kMaxMarksKept; ++i) {
        text += nextMark + leftNow[i] + '\n';
    }
    if (readOwn(layout.file(statefile::kMountsReported)).value_or(QByteArray()) != text) {
        writeAtomic(layout.file(statefile::kMountsReported), text, 0600);
    }
}

} // namespace steward::engine
