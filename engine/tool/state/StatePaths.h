#pragma once

// The state folder's names for the installer and the scripts, so they spell
// none of their own: "state-paths" prints a shell assignment of the folder
// and of every file in it under the root (state_folder='…',
// engine_version_file='…'), one a line, for the installer to evaluate;
// "state-folder" prints the folder as installed ("/var/lib/steward"), which
// the scripts strip from where they live to find the root.

#include "state/State.h"

#include <QByteArray>
#include <QStringList>

#include <span>
#include <string_view>

namespace steward::engine {

// A name in the state folder (StewardState/Names.h) and the shell variable
// the installer knows its full path by: "…_file" for a file, "…_folder" for
// a folder. A unit's name is the one systemd knows it by; its copy is kept in
// the units folder.
struct StatePath {
    std::string_view variable;
    std::string_view name;
    bool unit = false;
};
std::span<const StatePath> statePaths();
// Its full path under the layout's root.
QString pathOf(const Layout& layout, const StatePath& path);

// `text` as one word for the shell: in single quotes, each "'" as '\''.
QByteArray shellQuoted(const QByteArray& text);

// The assignments "state-paths" prints, for the layout's root.
QByteArray statePathAssignments(const Layout& layout);

int statePathsCommand(const Layout& layout, const QStringList& args);
int stateFolderCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
