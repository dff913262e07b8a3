#include "Resolver.h"

#include "PackagePrograms.h"
#include "StewardKit/StateNames.h"

#include <QDir>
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

Resolver::Resolver(QString root, Owner owner) : root_(std::move(root)), owner_(std::move(owner)) {}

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

namespace {

// Where an entry of the desktop file id `id` may be below an applications
// folder: its id with up to kEntryDepth - 1 of its "-" read as folders,
// fewest folders first, looking only into folders that are there (and are
// no links). A folder looked into is added to `folders`; at most
// kLookupsMax names are looked at for an id, whatever the folders hold.
constexpr int kLookupsMax = 64;

QString entryIn(const QString& dir, const QString& id, QStringList* folders) {
    const QStringList parts = id.split(QLatin1Char('-'));
    int lookups = 0;
    const auto isFolder = [&](const QString& path) {
        ++lookups;
        struct stat st {};
        return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const auto isEntry = [&](const QString& path) {
        ++lookups;
        struct stat st {};
        // Entries may be links (Flatpak's exports are).
        return lstat(QFile::encodeName(path).constData(), &st) == 0 &&
               (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    };
    // Breadth first: the entry with the fewest folders in its path wins.
    struct Step {
        QString folder;
        int from; // the first part still to place
        int depth;
    };
    QList<Step> steps{{dir, 0, 0}};
    for (qsizetype i = 0; i < steps.size() && lookups < kLookupsMax; ++i) {
        const Step step = steps[i];
        const QString rest = parts.mid(step.from).join(QLatin1Char('-'));
        if (isEntry(step.folder + QLatin1Char('/') + rest)) {
            return step.folder + QLatin1Char('/') + rest;
        }
        if (step.depth + 1 >= kEntryDepth) {
            continue;
        }
        for (int end = step.from + 1; end < parts.size() && lookups < kLookupsMax; ++end) {
            const QString name = parts.mid(step.from, end - step.from).join(QLatin1Char('-'));
            const QString sub = step.folder + QLatin1Char('/') + name;
            if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
                isFolder(sub)) {
                if (folders != nullptr && !folders->contains(sub)) {
                    folders->append(sub);
                }
                steps.append(Step{sub, end, step.depth + 1});
            }
        }
    }
    return {};
}

} // namespace

QHash<QString, QString> Resolver::entryPaths(const QStringList& ids, QStringList* folders) const {
    QHash<QString, QString> found;
    for (const QString& dir : applicationDirs()) {
        for (const QString& id : ids) {
            if (found.contains(id) || !id.endsWith(QLatin1String(".desktop")) ||
                id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.'))) {
                continue;
            }
            const QString path = entryIn(dir, id, folders);
            if (!path.isEmpty()) {
                found.insert(id, path);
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
        for (const QString& dir : commandFolders()) {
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

QList<Resolved> Resolver::resolveAll(const QList<BlockedApp>& apps, QStringList* folders) const {
    QStringList ids;
    for (const BlockedApp& app : apps) {
        ids.append(app.id);
    }
    const QHash<QString, QString> paths = entryPaths(ids, folders);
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
