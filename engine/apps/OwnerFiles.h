#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The installing user as the installation recorded them, and the reading of
// their files by a program running as root: as data only, never following
// a link the user could plant, never opening anything but a regular file.
namespace steward::apps {

struct Owner {
    uid_t uid = 0;
    QString folder;   // the user's Steward folder (holds blocked-apps.txt)
    QString dataHome; // the folder it sits in: the user's XDG data folder
    QString home;     // the user's home folder, from the password database
};

// "owner.conf" of the state folder: "uid=N" and "folder=/absolute/path".
// Nothing when it is missing or malformed.
std::optional<Owner> readOwnerConf(const QString& stateDir);

// A file of the owner's Steward folder: opened without following any link
// on the way, only a regular file the owner owns, at most `maxBytes`.
// Nothing (with `error` saying why) otherwise.
std::optional<std::string> readOwnerFile(const Owner& owner, std::string_view name,
                                         std::size_t maxBytes, std::string& error);

// Whose file may be read: root's alone, the given user's alone, or anyone's.
struct FileOwner {
    enum class Kind { root, user, anyone };
    Kind kind = Kind::root;
    uid_t uid = 0;
};

// A desktop entry or a sandbox's identity file: links followed where
// `followLinks` (launchers follow them), but only a regular file of the
// owner `owner` allows is ever opened, at most `maxBytes`.
std::optional<QByteArray> readPlainFile(const QString& path, FileOwner owner, qint64 maxBytes,
                                        bool followLinks = true);

} // namespace steward::apps
