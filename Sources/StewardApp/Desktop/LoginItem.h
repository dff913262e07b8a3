#pragma once

#include <QString>

#include <optional>

namespace steward {

// The login item: an XDG autostart entry that starts the app when the user
// logs in. It is written at every launch of an installed copy, so it follows
// the copy that last ran; a copy run from a build tree registers nothing.
namespace LoginItem {

// The installed program, when `programDir` holds one: an installed copy
// carries its protection service beside it (the engine folder
// "../share/steward/engine", known by its service tool).
std::optional<QString> installedProgram(const QString& programDir, const QString& programName);

// The entry's text for a program at `program`.
QString desktopEntry(const QString& program);

// The Exec value that runs `program` with no arguments, whatever characters
// its path holds: quoted and escaped as desktop entries require.
QString execValue(const QString& program);

// "$XDG_CONFIG_HOME/autostart/steward.desktop", XDG_CONFIG_HOME defaulting
// to ~/.config.
QString entryPath();

// Writes the entry when `programDir` holds an installed copy; false when
// nothing was written (errors are not reported further: the next launch
// tries again).
bool registerAtLaunch(const QString& programDir, const QString& programName);

} // namespace LoginItem

} // namespace steward
