#pragma once

// Installing the protection service from an engine folder, or bringing an
// installed one up to date: "install ENGINE OPTIONS" and "upgrade ENGINE
// OPTIONS", the options those of StewardState/InstallOptions.h. In a
// sandbox root STEWARD_LISTS_SOURCES names where the lists are downloaded
// from.
//
// The watchdog's unit file is written last: until it exists the machine
// counts as not installed, and a failed installation takes back what marks
// it so.

#include <QString>
#include <QStringList>

#include <functional>

namespace steward::engine {

// Runs one of the tool's own verbs ("merge --force", say) on the state
// folder under `root`, printing what it prints; returns its exit status.
using ToolVerb = std::function<int(const QString& root, const QStringList& verb)>;

// `root` is the sandbox root as given (empty or "/" for the real system);
// `args` holds the engine folder and the options. Prints a failure on standard error and
// returns the exit status.
int installService(const QString& root, const QStringList& args, bool upgrade,
                   const ToolVerb& runVerb);

} // namespace steward::engine
