// Mounts in the person's own namespaces that cover what the service set up.

#include "system/MountWatch.h"

#include "state/Owner.h"
#include "state/PersonIds.h"
#include "system/BrowserPolicies.h"
#include "system/SystemParts.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace steward::engine {
namespace {

// The person can make a great many mounts, on paths as long as the system
// allows, and the watchdog's round must stay short: the tables of a round are
// read within this time, each as a stream in chunks of this size, holding at
// most one line and the mounts that matter.
constexpr qint64 kRoundBudgetMs = 1000;
constexpr qint64 kChunk = 64 * 1024;
constexpr qsizetype kMaxLine = 256 * 1024;
constexpr qint64 kMaxKept = 256 * 1024;
// The namespaces told as not read whole that are remembered (each told once).
constexpr qsizetype kMaxLateKept = 4096;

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

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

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
                          const std::function<bool()>& late) {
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
        if (late()) {
            table.read = MountTable::Read::late;
            return table;
        }
        const ssize_t n = ::read(file.fd, chunk.get(), size_t(kChunk));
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
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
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
    const QDeadlineTimer deadline(kRoundBudgetMs);
    const auto late = [&deadline] { return deadline.hasExpired(); };
    // The machine's own table: the first process's namespace. Unread in time,
    // nothing can be judged this round.
    const MountTable machine = readMountTable(QStringLiteral("/proc/1/mountinfo"), paths, late);
    if (machine.read != MountTable::Read::whole) {
        return;
    }
    const QByteArray machineSpace = namespaceOf(QStringLiteral("1"));

    // Lines of mounts told ("mount id<tab>event") and of namespaces told as
    // not read whole ("late<tab>namespace").
    const QByteArray lateMark = "late\t";
    QSet<QByteArray> told;
    QSet<QByteArray> lateTold;
    for (const QByteArray& line :
         readOwn(layout.file(statefile::kMountsReported)).value_or("").split('\n')) {
        if (line.startsWith(lateMark)) {
            lateTold.insert(line.mid(lateMark.size()));
        } else if (!line.isEmpty()) {
            told.insert(line);
        }
    }

    // Each namespace of the person's processes once, by one of its processes;
    // where the service can't read a namespace's name, each such process.
    // Those already told as not read whole come last, so they can't keep the
    // others from being read.
    struct Space {
        QByteArray key;
        QString pid;
    };
    std::vector<Space> spaces;
    QSet<QByteArray> seen;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        const auto uid = numeric ? realUid(pid) : std::nullopt;
        if (!uid || !person.hasUid(*uid)) {
            continue;
        }
        const QByteArray space = namespaceOf(pid);
        if (!space.isEmpty() && space == machineSpace) {
            continue;
        }
        const QByteArray key = space.isEmpty() ? "process " + pid.toLatin1() : space;
        if (!seen.contains(key)) {
            seen.insert(key);
            spaces.push_back({key, pid});
        }
    }
    std::stable_partition(spaces.begin(), spaces.end(),
                          [&lateTold](const Space& s) { return !lateTold.contains(s.key); });

    QStringList current; // "mount id<tab>event", in the order found
    QList<QByteArray> lateNow;
    qint64 bytesRead = machine.bytesRead;
    qint64 mostHeld = machine.mostHeld;
    int readWhole = 0;
    for (const Space& space : spaces) {
        if (late()) {
            lateNow.append(space.key);
            continue;
        }
        const MountTable table =
            readMountTable(QStringLiteral("/proc/%1/mountinfo").arg(space.pid), paths, late);
        bytesRead += table.bytesRead;
        mostHeld = qMax(mostHeld, table.mostHeld);
        if (table.read == MountTable::Read::failed) {
            continue; // the process ended
        }
        if (table.read != MountTable::Read::whole) {
            lateNow.append(space.key);
            continue;
        }
        ++readWhole;
        for (const HidingMount& hiding : hidingMounts(machine.kept, table.kept, paths)) {
            for (const Watched& w : watched) {
                if (w.where.path != hiding.watched) {
                    continue;
                }
                const QString key = QString::fromLatin1(hiding.id) + QLatin1Char('\t') + w.event;
                if (!current.contains(key)) {
                    current.append(key);
                    // Told once for as long as the mount stays.
                    if (!told.contains(key.toUtf8())) {
                        appendMessage(layout, w.event, w.detail);
                    }
                }
                break;
            }
        }
    }

    // What a namespace not read whole holds is unknown: told once, in one
    // message for all those new this round.
    qsizetype newlyLate = 0;
    for (const QByteArray& key : lateNow) {
        newlyLate += lateTold.contains(key) ? 0 : 1;
    }
    if (newlyLate > 0) {
        appendMessage(
            layout, QStringLiteral("browser-policy-tamper"),
            newlyLate == 1
                ? QStringLiteral("The mount table of a private namespace of the person's programs "
                                 "was too large to read within a watchdog round; it may cover a "
                                 "browser's policies.")
                : QStringLiteral("The mount tables of %1 private namespaces of the person's "
                                 "programs were too large to read within a watchdog round; they "
                                 "may cover a browser's policies.")
                      .arg(newlyLate));
        serviceLog(layout, QStringLiteral("Mount watch: %1 namespace(s) too large to read "
                                          "within a round of %2 ms, %3 read whole; %4 bytes "
                                          "read, at most %5 bytes held at once")
                               .arg(lateNow.size())
                               .arg(kRoundBudgetMs)
                               .arg(readWhole)
                               .arg(bytesRead)
                               .arg(mostHeld));
    }

    current.sort();
    QByteArray text = current.isEmpty() ? QByteArray() : current.join('\n').toUtf8() + '\n';
    for (qsizetype i = 0; i < lateNow.size() && i < kMaxLateKept; ++i) {
        text += lateMark + lateNow[i] + '\n';
    }
    if (readOwn(layout.file(statefile::kMountsReported)).value_or(QByteArray()) != text) {
        writeAtomic(layout.file(statefile::kMountsReported), text, 0600);
    }
}

} // namespace steward::engine
