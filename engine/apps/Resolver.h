#pragma once

#include "OwnerFiles.h"
#include "StewardKit/AppLaunch.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Which files and sandboxes each blocked app means, found the way launchers
// find an app: its desktop entry in the user's and the system's data
// folders (Flatpak's and snapd's export folders among them), then the
// program, script or sandbox the entry starts.
namespace steward::apps {

// A file whose execution is refused: its identity, and the path it was
// found at (for logs and for watching its folder).
struct Target {
    dev_t dev = 0;
    ino_t ino = 0;
    QString path;
    bool script = false; // run by an interpreter: opening it is starting it
};

// Whether one of the targets is the very file `target` is.
bool containsFile(const QList<Target>& targets, const Target& target);

struct Resolved {
    enum class Status { enforced, refused, unresolved };
    BlockedApp app;
    Status status = Status::unresolved;
    QString why; // refused or unresolved: the reason, as a sentence's end
    QList<Target> targets;
    QString flatpak;     // the Flatpak app id, when it is one
    QString snap;        // the snap's name, when it is one
    QStringList unitIds; // app ids a launcher's scope or service would carry
    // The entry found and what it starts, as one text: empty when no entry
    // was found. A blocked app whose resolution changes was tampered with.
    QString resolution;
};

class Resolver {
public:
    // `root` prefixes every system path (empty on the real system).
    Resolver(QString root, Owner owner);

    // The folders holding desktop entries, first to last in precedence.
    QStringList applicationDirs() const;
    // Folders whose changes may change a resolution, each with the names in
    // it that matter (none: any).
    QHash<QString, QStringList> watchedDirs() const;

    // Every blocked app resolved; desktop entries are looked up once for all.
    QList<Resolved> resolveAll(const QList<BlockedApp>& apps) const;

    // The regular file at a path, links followed to the file itself.
    static std::optional<Target> fileAt(const QString& path);
    // Why the file may not be marked, or nothing: it is on the list of what
    // a session needs, or no program a person starts (told from its content).
    static std::optional<QString> refusalOfFile(const Target& target);
    // The folders a name without a folder is looked up in: commands every
    // app shares.
    static const QStringList& commandFolders();

private:
    QHash<QString, QString> entryPaths(const QStringList& ids) const;
    Resolved resolve(const BlockedApp& app, const QString& entryPath) const;
    std::optional<Target> programTarget(const QString& program, QString& why) const;
    void flatpakTargets(const Launch& launch, Resolved& resolved) const;
    void companionTargets(const QString& entryPath, const QString& launcher,
                          Resolved& resolved) const;
    bool isOwnersPath(const QString& path) const;
    FileOwner ownerOf(const QString& path) const;

    QString root_;
    Owner owner_;
};

} // namespace steward::apps
