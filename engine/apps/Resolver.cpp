#include "Resolver.h"

#include "PackagePrograms.h"
#include "StewardKit/StateNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::apps {
namespace {

constexpr qint64 kEntryMaxBytes = 256 * 1024;
constexpr int kEntryDepth = 3; // applications/vendor/sub/x.desktop at most

// Where a name without a folder is looked up: the system's own folders and
// the export folders of Flatpak and snapd, never the user's PATH, which
// the service can't know.
const QStringList kSearchPath = {QStringLiteral("/usr/local/sbin"),
                                 QStringLiteral("/usr/local/bin"),
                                 QStringLiteral("/usr/sbin"),
                                 QStringLiteral("/usr/bin"),
                                 QStringLiteral("/sbin"),
                                 QStringLiteral("/bin"),
                                 QStringLiteral("/usr/local/games"),
                                 QStringLiteral("/usr/games"),
                                 QStringLiteral("/var/lib/flatpak/exports/bin"),
                                 QStringLiteral("/snap/bin")};

// What a launch starts, as one line.
QString resolutionOf(const Launch& launch) {
    switch (launch.kind) {
    case Launch::Kind::flatpak:
        return QStringLiteral("flatpak ") + launch.appId;
    case Launch::Kind::snap:
        return QStringLiteral("snap ") + launch.appId;
    case Launch::Kind::program:
        return launch.script.isEmpty() ? launch.program
                                       : launch.program + QLatin1Char(' ') + launch.script;
    case Launch::Kind::unknown:
        break;
    }
    return launch.why;
}

QString stem(const QString& id) {
    return id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id;
}

} // namespace

bool containsFile(const QList<Target>& targets, const Target& target) {
    return std::any_of(targets.cbegin(), targets.cend(),
                       [&](const Target& t) { return t.dev == target.dev && t.ino == target.ino; });
}

Resolver::Resolver(QString root, Owner owner) : root_(std::move(root)), owner_(std::move(owner)) {}

std::optional<Target> Resolver::fileAt(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (real.isEmpty() || stat(QFile::encodeName(real).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return Target{st.st_dev, st.st_ino, real, false};
}

std::optional<QString> Resolver::refusalOfFile(const Target& target) {
    // A link may lead to what the session needs (/usr/bin/sh to dash).
    if (const auto kind = essentialKind(target.path)) {
        return essentialReason(target.path, *kind);
    }
    // Only what a person starts is ever marked: the loader or a library
    // is opened by every program on the machine.
    const engine::Fd handle(
        open(QFile::encodeName(target.path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    const bool same = handle.get() >= 0 && fstat(handle.get(), &st) == 0 &&
                      st.st_dev == target.dev && st.st_ino == target.ino;
    const auto kind = same ? programKindOf(handle.get()) : std::nullopt;
    return programRefusal(target.path, kind.value_or(ProgramKind::notProgram));
}

const QStringList& Resolver::commandFolders() {
    return kSearchPath;
}

QStringList Resolver::applicationDirs() const {
    return {owner_.dataHome + QStringLiteral("/applications"),
            owner_.dataHome + QStringLiteral("/flatpak/exports/share/applications"),
            root_ + QStringLiteral("/var/lib/flatpak/exports/share/applications"),
            root_ + QStringLiteral("/usr/local/share/applications"),
            root_ + QStringLiteral("/usr/share/applications"),
            root_ + QStringLiteral("/var/lib/snapd/desktop/applications")};
}

QHash<QString, QStringList> Resolver::watchedDirs() const {
    QHash<QString, QStringList> dirs;
    for (const QString& dir : applicationDirs()) {
        dirs.insert(dir, {});
    }
    // The nearest folder that exists above each tells when a missing one
    // appears (a first Flatpak, a first entry of the user's own).
    const auto parentOf = [&](const QString& dir) {
        QString child = dir;
        QString parent = QFileInfo(dir).path();
        while (!QFileInfo(parent).isDir() && parent.size() > 1) {
            child = parent;
            parent = QFileInfo(parent).path();
        }
        if (!dirs.contains(parent) || !dirs[parent].isEmpty()) {
            dirs[parent].append(QFileInfo(child).fileName());
        }
    };
    for (const QString& dir : applicationDirs()) {
        parentOf(dir);
    }
    parentOf(owner_.folder);
    dirs.insert(owner_.folder, {stateName(statefile::kBlockedApps)});
    return dirs;
}

bool Resolver::isOwnersPath(const QString& path) const {
    return path.startsWith(owner_.dataHome + QLatin1Char('/')) ||
           (!owner_.home.isEmpty() && path.startsWith(owner_.home + QLatin1Char('/')));
}

// The user's folders hold the user's files alone, the system's root's alone:
// a link the user plants never makes root read a file of anyone else.
FileOwner Resolver::ownerOf(const QString& path) const {
    return isOwnersPath(path) ? FileOwner{FileOwner::Kind::user, owner_.uid} : FileOwner{};
}

QHash<QString, QString> Resolver::entryPaths(const QStringList& ids) const {
    const QSet<QString> wanted(ids.begin(), ids.end());
    QHash<QString, QString> found;
    for (const QString& dir : applicationDirs()) {
        // Folders are walked without following links; entries may be links
        // (Flatpak's exports are).
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(dir.size() + 1);
            if (relative.count(QLatin1Char('/')) >= kEntryDepth) {
                continue;
            }
            const auto id = desktopFileId(relative);
            if (id && wanted.contains(*id) && !found.contains(*id)) {
                found.insert(*id, path);
            }
        }
    }
    return found;
}

std::optional<Target> Resolver::programTarget(const QString& program, QString& why) const {
    QString path;
    if (program.startsWith(QLatin1Char('/'))) {
        path = isOwnersPath(program) ? program : root_ + program;
    } else if (!program.contains(QLatin1Char('/'))) {
        QStringList search;
        for (const QString& dir : kSearchPath) {
            search.append(root_ + dir);
        }
        if (!owner_.home.isEmpty()) {
            search.append(owner_.home + QStringLiteral("/.local/bin"));
        }
        for (const QString& dir : search) {
            const QString candidate = dir + QLatin1Char('/') + program;
            if (QFileInfo(candidate).isExecutable() && QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
    }
    if (path.isEmpty()) {
        why = QStringLiteral("its program %1 isn't installed").arg(program);
        return std::nullopt;
    }
    auto target = fileAt(path);
    if (!target) {
        why = QStringLiteral("its program %1 isn't installed").arg(program);
    }
    return target;
}

void Resolver::flatpakTargets(const Launch& launch, Resolved& resolved) const {
    // The app's own program inside its deployment (what the sandbox shows
    // as /app) and the launch script Flatpak exports for it.
    for (const QString& base : {owner_.dataHome + QStringLiteral("/flatpak"),
                                root_ + QStringLiteral("/var/lib/flatpak")}) {
        const QString active =
            base + QStringLiteral("/app/") + launch.appId + QStringLiteral("/current/active");
        QString command = launch.command;
        if (command.isEmpty()) {
            const auto metadata = readPlainFile(active + QStringLiteral("/metadata"),
                                                ownerOf(active), kEntryMaxBytes);
            bool inApplication = false;
            for (const QByteArray& line : metadata.value_or(QByteArray()).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.startsWith('[')) {
                    inApplication = trimmed == "[Application]";
                } else if (inApplication && trimmed.startsWith("command=")) {
                    command = QString::fromUtf8(trimmed.mid(8));
                }
            }
        }
        QStringList candidates{base + QStringLiteral("/exports/bin/") + launch.appId};
        if (!command.isEmpty() && !command.contains(QLatin1String(".."))) {
            candidates.append(active + QStringLiteral("/files/") +
                              (command.startsWith(QLatin1String("/app/"))
                                   ? command.mid(5)
                                   : QStringLiteral("bin/") + command));
        }
        for (const QString& candidate : candidates) {
            if (auto target = fileAt(candidate); target && !refusalOfFile(*target)) {
                resolved.targets.append(*target);
            }
        }
    }
}

// An app of the system's is its package and what its launcher names, as
// an app's bundle is; an entry of the person's own (or a launcher of
// theirs) leads only to what it starts.
void Resolver::companionTargets(const QString& entryPath, const QString& launcher,
                                Resolved& resolved) const {
    if (isOwnersPath(entryPath)) {
        return;
    }
    const QString systemLauncher = isOwnersPath(launcher) ? QString() : launcher;
    for (const Target& target : companionPrograms(root_, entryPath, systemLauncher)) {
        if (!containsFile(resolved.targets, target)) {
            resolved.targets.append(target);
        }
    }
}

Resolved Resolver::resolve(const BlockedApp& app, const QString& entryPath) const {
    Resolved resolved;
    resolved.app = app;
    if (entryPath.isEmpty()) {
        resolved.why = QStringLiteral("no desktop entry is called %1").arg(app.id);
        return resolved;
    }
    const auto text = readPlainFile(entryPath, ownerOf(entryPath), kEntryMaxBytes);
    const auto keys = text ? parseEntry(*text) : std::nullopt;
    if (!keys) {
        resolved.why = QStringLiteral("its desktop entry %1 can't be read").arg(entryPath);
        return resolved;
    }
    const Launch launch = launchOf(*keys);
    resolved.resolution = entryPath + QLatin1Char('\n') + resolutionOf(launch);
    resolved.unitIds.append(stem(app.id));
    switch (launch.kind) {
    case Launch::Kind::unknown:
        resolved.why = QStringLiteral("which program it starts can't be told: %1").arg(launch.why);
        companionTargets(entryPath, {}, resolved);
        return resolved;
    case Launch::Kind::flatpak:
        resolved.flatpak = launch.appId;
        resolved.unitIds.append(launch.appId);
        flatpakTargets(launch, resolved);
        resolved.status = Resolved::Status::enforced;
        return resolved;
    case Launch::Kind::snap: {
        resolved.snap = launch.appId;
        resolved.unitIds.append(launch.appId);
        // The app's own program inside the snap (/snap/bin/NAME leads to
        // snap itself, which every snap shares).
        const QString snapDir = root_ + QStringLiteral("/snap/") + launch.appId;
        const auto yaml = readPlainFile(snapDir + QStringLiteral("/current/meta/snap.yaml"),
                                        FileOwner{}, kEntryMaxBytes);
        if (const auto command = yaml ? snapAppCommand(*yaml, launch.command) : std::nullopt) {
            const auto target = fileAt(snapDir + QStringLiteral("/current/") + *command);
            if (target && !refusalOfFile(*target)) {
                resolved.targets.append(*target);
            }
        }
        resolved.status = Resolved::Status::enforced;
        return resolved;
    }
    case Launch::Kind::program:
        break;
    }
    if (const auto why = refusalOf(launch)) {
        resolved.status = Resolved::Status::refused;
        resolved.why = *why;
        return resolved;
    }
    QString why;
    if (!launch.script.isEmpty()) {
        if (!launch.script.startsWith(QLatin1Char('/'))) {
            resolved.why = QStringLiteral("its script %1 has no full path").arg(launch.script);
            return resolved;
        }
        auto script = programTarget(launch.script, why);
        if (!script) {
            resolved.why = why;
            return resolved;
        }
        if (const auto refusal = refusalOfFile(*script)) {
            resolved.status = Resolved::Status::refused;
            resolved.why = *refusal;
            return resolved;
        }
        script->script = true;
        resolved.targets.append(*script);
    } else {
        const auto program = programTarget(launch.program, why);
        if (!program) {
            resolved.why = why;
            return resolved;
        }
        if (const auto refusal = refusalOfFile(*program)) {
            resolved.status = Resolved::Status::refused;
            resolved.why = *refusal;
            return resolved;
        }
        resolved.targets.append(*program);
    }
    companionTargets(entryPath, resolved.targets.first().path, resolved);
    resolved.status = Resolved::Status::enforced;
    return resolved;
}

QList<Resolved> Resolver::resolveAll(const QList<BlockedApp>& apps) const {
    QStringList ids;
    for (const BlockedApp& app : apps) {
        ids.append(app.id);
    }
    const QHash<QString, QString> paths = entryPaths(ids);
    QList<Resolved> all;
    QSet<QString> seen;
    for (const BlockedApp& app : apps) {
        if (!seen.contains(app.id)) {
            seen.insert(app.id);
            all.append(resolve(app, paths.value(app.id)));
        }
    }
    return all;
}

} // namespace steward::apps
