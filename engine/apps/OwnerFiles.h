#pragma once

#include "StewardKit/ProgramFile.h"
#include "StewardTrust/UserFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// The installing user as the enforcer needs them, and the files it reads
// that are not the user's own Steward files. The record and the user's own
// files are read with the service's shared checks (UserFiles.h).
namespace steward::apps {

struct Owner {
    uid_t uid = 0;
    QString folder;   // the user's Steward folder (holds blocked-apps.txt)
    QString dataHome; // the folder it sits in: the user's XDG data folder
    QString home;     // the user's home folder, from the password database

    // As the service records them, for reading the files of their folder.
    engine::OwnerInfo record() const;
};

// The installing user of the service's record, with the folders their
// desktop entries and programs are found in.
Owner ownerFrom(const engine::OwnerInfo& record);

// Whose file may be read: root's alone, the given user's alone, or anyone's.
struct FileOwner {
    enum class Kind { root, user, anyone };
    Kind kind = Kind::root;
    uid_t uid = 0;
};

// A desktop entry, a sandbox's metadata or a sandbox's identity file. These
// are not the user's Steward files and want a reader of their own: launchers
// follow links to reach them (the system's entries and Flatpak's exports are
// commonly links), sandboxes deploy them with several names, and many are
// root's rather than the user's. So links are followed where `followLinks`,
// but only a regular file of the owner `owner` allows is ever opened, at
// most `maxBytes`.
std::optional<QByteArray> readPlainFile(const QString& path, FileOwner owner, qint64 maxBytes,
                                        bool followLinks = true);

// What the file behind a path handle is, read through a fresh descriptor
// of its own (never blocking on a device or a pipe); nothing when it is no
// regular file or can't be read.
std::optional<ProgramKind> programKindOf(int pathFd);

} // namespace steward::apps
