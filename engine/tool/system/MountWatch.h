#pragma once

// Mounts that hide what the service set up from the person's own programs:
// a private mount namespace (a user namespace gives the person one without
// any right) can cover /etc/resolv.conf, /etc/hosts or a browser's policy
// folder with files of their own. The watchdog reads the mount table of each
// namespace the person's processes are in and reports each such mount once.

#include "state/State.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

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

// One line (without its line feed); the kernel's octal escapes (\040 and the
// like) in paths undone. Nothing for a line that doesn't read.
std::optional<MountEntry> parseMountLine(QByteArrayView line);

// The lines that read. Lines that don't read are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

struct WatchedPath {
    QString path;
    bool folder; // mounts inside it hide it too
};

// What the watch keeps of one mount table: the mounts on "/" and those that
// cover a watched path (the only ones hidingMounts() looks at, in either
// table), in the table's order.
struct MountTable {
    enum class Read {
        whole,
        tooLarge, // the table, a line or the mounts kept went past their bounds
        failed,   // the table couldn't be opened or read (its process ended)
    };
    Read read = Read::failed;
    std::vector<MountEntry> kept;
    qint64 bytesRead = 0;
    qint64 mostHeld = 0; // the most bytes held at once: the line being read and the mounts kept
};

// Reads a mount table as a stream, a chunk at a time, keeping only what
// matters: what is held stays under a bound whatever the table's length.
// A table over `maxBytes`, a line over 256 KiB, or over 256 KiB of mounts
// kept, is more than any table of the machine's own holds: the read stops
// with tooLarge, having read at most one byte more than `maxBytes`.
MountTable readMountTable(const QString& path, const std::vector<WatchedPath>& watched,
                          qint64 maxBytes);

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
// stays. A round's work is bounded by what it reads (tables, bytes), never
// by the time it took: the namespaces it doesn't reach are read first in
// the next round, and told nothing. A namespace whose table is too large to
// keep is reported as "browser-policy-tamper" once for as long as that
// lasts, since what it holds is unknown.
void reportHidingMounts(const Layout& layout);

// The same over the processes under `proc` (the machine's /proc, or a
// folder of that shape).
void reportHidingMountsIn(const Layout& layout, const QString& proc);

} // namespace steward::engine
