#pragma once

#include "Target.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What an app of the system's brings beyond the program its desktop entry
// starts: many apps start through a small launcher (a `#!` script in
// /usr/bin) in front of their real program in a folder of their own, which
// a person could just as well start directly. So a blocked entry of the
// system's also leads to the programs of the package that installed it
// (read from the package database, /var/lib/dpkg/info/PACKAGE.list, as
// root's data) and to the programs its launcher names by absolute path.
// Only what may be marked is ever returned: programs a person starts, told
// from their content, never the loader, a library or what the session
// needs, and only root's own files.
namespace steward::apps {

// The extra programs to refuse for a blocked entry of the system's.
// `root` prefixes every system path (empty on the real system);
// `entryPath` is the entry as found (under the root); `launcher`, when not
// empty, is the file the entry starts (under the root), read for the
// programs it names when it is a `#!` script. Bounded: a package's list is
// read up to a size and a number of lines, a launcher up to a size, and
// at most a fixed number of programs come back. The package database is
// indexed once and read again only when it changes.
QList<Target> companionPrograms(const QString& root, const QString& entryPath,
                                const QString& launcher);

// The absolute paths a `#!` script names literally, in order, each once
// and at most `max`: no part of a path that a variable, a glob or a
// relative step makes, and nothing in a comment.
QStringList namedPaths(const QByteArray& script, int max);

} // namespace steward::apps
