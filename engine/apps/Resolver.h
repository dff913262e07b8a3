#pragma once

#include "OwnerFiles.h"
#include "StewardKit/AppLaunch.h"
#include "Target.h"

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

    // Every blocked app resolved; desktop entries are looked up once for all,
    // by their ids (never by walking the folders), and the folders below the
    // entries' folders that were looked in are added to `folders`.
    QList<Resolved> resolveAll(const QList<BlockedApp>& apps, QStringList* folders = nullptr) const;

private:
    QHash<QString, QString> entryPaths(const QStringList& ids, QStringList* folders) const;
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
