#pragma once

// Mounts that hide what the service set up from the person's own programs:
// a private mount namespace (a user namespace gives the person one without
// any right) can cover /etc/resolv.conf, /etc/hosts or a browser's policy
// folder with files of their own. The watchdog reads the mount table of each
// namespace the person's processes are in and reports each such mount once.

#include "State.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace steward::engine {

// One line of /proc/PID/mountinfo.
struct MountEntry {
    QByteArray id;     // unique on the machine while the mount exists
    QByteArray device; // "major:minor"
    QString root;      // the folder of the file system mounted there
    QString mountPoint;
    QString fsType;
};

// The lines that read; the kernel's octal escapes (\040 and the like) in
// paths undone. Lines that don't read are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

struct WatchedPath {
    QString path;
    bool folder; // mounts inside it hide it too
};

struct HidingMount {
    QByteArray id;
    QString watched; // the path it hides
};

// The mounts of `theirs` that cover a watched path (mounted on it, on a
// folder above it other than "/", or inside a watched folder) with anything
// but what `ours`, the machine's own table, shows at that place. A table
// whose root isn't the machine's (a sandbox or container of its own) has
// none.
std::vector<HidingMount> hidingMounts(const std::vector<MountEntry>& ours,
                                      const std::vector<MountEntry>& theirs,
                                      const std::vector<WatchedPath>& watched);

// Part of a watchdog round on the real system: each mount found hiding the
// DNS settings or the hosts file is reported as "dns-tamper", one hiding a
// browser's policies as "browser-policy-tamper", once for as long as it
// stays.
void reportHidingMounts(const Layout& layout);

} // namespace steward::engine
