#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// The files the blocker refuses to start, whatever led to them: a desktop
// entry's program, its package's companions or a launcher's script.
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

// The regular file at a path, links followed to the file itself.
std::optional<Target> fileAt(const QString& path);
// Why the file may not be marked, or nothing: it is on the list of what a
// session needs, or no program a person starts (told from its content).
std::optional<QString> refusalOfFile(const Target& target);
// The folders a name without a folder is looked up in: commands every app
// shares.
const QStringList& commandFolders();

} // namespace steward::apps
