#include "PackagePrograms.h"

#include "OwnerFiles.h"
#include "StewardKit/AppLaunch.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

namespace steward::apps {
namespace {

// Bounds on what one blocked entry costs a resolution.
constexpr int kMaxLists = 20000;                   // package lists indexed
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024; // one package's list
constexpr int kMaxListLines = 100000;              // paths of one list looked at
constexpr int kMaxExamined = 2000;                 // executable files of one package read
constexpr int kMaxPackagePrograms = 64;            // programs of one package
constexpr qint64 kMaxLauncherBytes = 256 * 1024;   // a launcher larger is not read
constexpr int kMaxNamed = 64;                      // paths of a launcher looked at
constexpr int kMaxLauncherPrograms = 16;           // programs a launcher names
constexpr qsizetype kMaxCachedRoots = 8;           // roots remembered (tests use many)
constexpr qsizetype kMaxCachedPackages = 512;      // packages remembered

const QString kInfoDir = QStringLiteral("/var/lib/dpkg/info");
const QStringList kScratchFolders = {QStringLiteral("/proc/"), QStringLiteral("/sys/"),
                                     QStringLiteral("/dev/"),  QStringLiteral("/run/"),
                                     QStringLiteral("/tmp/"),  QStringLiteral("/var/tmp/")};

// A file's identity and its last change: a package's list rewritten by an
// upgrade, a folder whose entries changed.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stampOf(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    const auto ns = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return Stamp{st.st_dev, st.st_ino, std::max(ns(st.st_mtim), ns(st.st_ctim)),
                 qint64(st.st_size)};
}

struct Package {
    Stamp list;
    QList<Target> programs;
};

struct Database {
    std::optional<Stamp> info;            // the info folder as indexed
    QHash<QString, QString> entryPackage; // an entry's path to its package's list
    QHash<QString, Package> packages;     // a list's path to its programs
};

std::mutex gLock;
QHash<QString, Database> gDatabases; // by root

// Which package's list names each desktop entry (in an applications
// folder or where a link there leads): only lines of entries are kept, so
// the index is small whatever the database holds.
void index(const QString& root, Database& db) {
    db.entryPackage.clear();
    db.packages.clear();
    QDirIterator it(root + kInfoDir, {QStringLiteral("*.list")}, QDir::Files | QDir::System);
    for (int lists = 0; it.hasNext() && lists < kMaxLists; ++lists) {
        const QString list = it.next();
        auto text = readPlainFile(list, FileOwner{}, kMaxListBytes, false);
        if (!text) {
            continue;
        }
        text->append('\n');
        constexpr QByteArrayView kEnd(".desktop\n");
        for (qsizetype at = text->indexOf(kEnd); at >= 0; at = text->indexOf(kEnd, at + 1)) {
            const qsizetype start = text->lastIndexOf('\n', at) + 1;
            const QByteArray line = text->mid(start, at + 8 - start);
            if (line.startsWith('/')) {
                db.entryPackage.insert(QString::fromUtf8(line), list);
            }
        }
    }
}

bool rootOwned(const Target& target) {
    struct stat st {};
    return stat(QFile::encodeName(target.path).constData(), &st) == 0 && st.st_uid == 0 &&
           st.st_dev == target.dev && st.st_ino == target.ino;
}

// The file at a path of the root's, when it may be marked.
std::optional<Target> markable(const QString& root, const QString& path) {
    if (essentialKind(path)) {
        return std::nullopt;
    }
    auto target = fileAt(root + path);
    if (!target || !rootOwned(*target) || refusalOfFile(*target)) {
        return std::nullopt;
    }
    return target;
}

// The programs a package's list names: executable files whose content
// shows a program a person starts, in the list's order.
QList<Target> programsOf(const QString& root, const QByteArray& text) {
    QList<Target> programs;
    int lines = 0;
    int examined = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (++lines > kMaxListLines || examined >= kMaxExamined ||
            programs.size() >= kMaxPackagePrograms) {
            break;
        }
        if (!line.startsWith('/') || line.contains("/../") || line.endsWith("/..")) {
            continue;
        }
        const QString path = QString::fromUtf8(line);
        struct stat st {};
        // Folders are most of a list. A link of the package is not followed:
        // what it leads to is the package's only when its list names that
        // too (a link to a shared runtime is no part of the app).
        if (lstat(QFile::encodeName(root + path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_mode & 0111) == 0) {
            continue;
        }
        ++examined;
        if (auto target = markable(root, path); target && !containsFile(programs, *target)) {
            programs.append(*target);
        }
    }
    return programs;
}

// Whether a path of the root's lies in a folder of commands every app
// shares (/usr/bin and the like): a launcher names such programs as tools
// (a debugger, a shell utility), never as the app.
bool inCommandFolder(const QString& path) {
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    return commandFolders().contains(folder);
}

QList<Target> launcherPrograms(const QString& root, const QString& launcher) {
    const auto text = readPlainFile(launcher, FileOwner{}, kMaxLauncherBytes);
    const auto head = [&text](qint64 offset, qint64 size) { return text->mid(offset, size); };
    if (!text || classifyProgram(head) != ProgramKind::script) {
        return {};
    }
    const QString canonicalRoot = root.isEmpty() ? root : QFileInfo(root).canonicalFilePath();
    QList<Target> programs;
    for (const QString& path : namedPaths(*text, kMaxNamed)) {
        if (programs.size() >= kMaxLauncherPrograms) {
            break;
        }
        // Kernel and scratch file systems hold no app: a launcher names
        // them for what they tell (/proc/cpuinfo) or to leave files there.
        const bool scratch =
            std::any_of(kScratchFolders.cbegin(), kScratchFolders.cend(),
                        [&](const QString& folder) { return path.startsWith(folder); });
        if (scratch || inCommandFolder(path)) {
            continue;
        }
        auto target = markable(root, path);
        // Where a link leads counts too (/bin/x is /usr/bin/x).
        if (target && target->path.startsWith(canonicalRoot + QLatin1Char('/')) &&
            !inCommandFolder(target->path.mid(canonicalRoot.size())) &&
            !containsFile(programs, *target)) {
            programs.append(*target);
        }
    }
    return programs;
}

// The programs of the package whose list names the entry, from what was
// found before while neither the database nor the package changed.
QList<Target> packagePrograms(const QString& root, const QString& entryPath) {
    const std::lock_guard<std::mutex> hold(gLock);
    if (!gDatabases.contains(root) && gDatabases.size() >= kMaxCachedRoots) {
        gDatabases.clear();
    }
    Database& db = gDatabases[root];
    const auto info = stampOf(root + kInfoDir);
    if (!info) {
        db = Database{};
        return {};
    }
    if (db.info != info) {
        index(root, db);
        db.info = info;
    }
    // The entry as found, or the file it leads to: either may be the one
    // its package's list names.
    const QString canonicalRoot = root.isEmpty() ? root : QFileInfo(root).canonicalFilePath();
    const QString canonical = QFileInfo(entryPath).canonicalFilePath();
    QStringList paths;
    if (root.isEmpty() || entryPath.startsWith(root + QLatin1Char('/'))) {
        paths.append(entryPath.mid(root.size()));
    }
    if (canonical.startsWith(canonicalRoot + QLatin1Char('/'))) {
        paths.append(canonical.mid(canonicalRoot.size()));
    }
    QString list;
    for (const QString& path : paths) {
        list = list.isEmpty() ? db.entryPackage.value(path) : list;
    }
    if (list.isEmpty()) {
        return {};
    }
    const auto stamp = stampOf(list);
    if (!stamp) {
        return {};
    }
    const auto cached = db.packages.constFind(list);
    if (cached != db.packages.cend() && cached->list == *stamp &&
        std::all_of(cached->programs.cbegin(), cached->programs.cend(), [](const Target& t) {
            const auto now = fileAt(t.path);
            return now && now->dev == t.dev && now->ino == t.ino;
        })) {
        return cached->programs;
    }
    const auto text = readPlainFile(list, FileOwner{}, kMaxListBytes, false);
    Package package{*stamp, text ? programsOf(root, *text) : QList<Target>{}};
    if (db.packages.size() >= kMaxCachedPackages) {
        db.packages.clear();
    }
    db.packages.insert(list, package);
    return package.programs;
}

bool isBoundary(QChar c) {
    return c.isSpace() || QStringLiteral("=\"'(`;|&<>:").contains(c);
}

// Whether a path starts at `at`: after a separator, or after a quote that
// opens a word ("$DIR"/bin/x is no path of its own).
bool startsPath(const QString& line, qsizetype at) {
    if (at == 0) {
        return true;
    }
    const QChar before = line[at - 1];
    if (before == QLatin1Char('"') || before == QLatin1Char('\'')) {
        return at == 1 || isBoundary(line[at - 2]);
    }
    return isBoundary(before);
}

bool isPathChar(QChar c) {
    return c.isLetterOrNumber() || QStringLiteral("/._-+@,").contains(c);
}

} // namespace

QStringList namedPaths(const QByteArray& script, int max) {
    QStringList paths;
    for (const QByteArray& raw : script.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        for (qsizetype i = 0; i < line.size() && paths.size() < max; ++i) {
            if (line[i] != QLatin1Char('/') || !startsPath(line, i)) {
                continue;
            }
            qsizetype end = i;
            while (end < line.size() && isPathChar(line[end])) {
                ++end;
            }
            const QString path = line.mid(i, end - i);
            // A path a variable, a glob or an escape goes on is no path
            // this script names.
            const bool partial =
                end < line.size() && !isBoundary(line[end]) && line[end] != QLatin1Char(')');
            const QStringList parts = path.mid(1).split(QLatin1Char('/'));
            const bool plain = std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) {
                return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
            });
            if (!partial && plain && !paths.contains(path)) {
                paths.append(path);
            }
            i = end;
        }
    }
    return paths;
}

QList<Target> companionPrograms(const QString& root, const QString& entryPath,
                                const QString& launcher) {
    QList<Target> programs;
    if (!launcher.isEmpty()) {
        programs = launcherPrograms(root, launcher);
    }
    for (const Target& target : packagePrograms(root, entryPath)) {
        if (!containsFile(programs, target)) {
            programs.append(target);
        }
    }
    return programs;
}

} // namespace steward::apps
