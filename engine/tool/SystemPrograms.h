#pragma once

#include "State.h"

#include <QString>
#include <QStringList>

// The ways of running things on the machine that the pieces kept in files of
// their own share with the rest of the machine-wide setup.
namespace steward::engine::programs {

// Runs a program found on the system's path; throws Failure when it fails.
void mustRun(const QString& name, const QStringList& arguments);
// The same, telling only whether it succeeded.
bool runs(const QString& name, const QStringList& arguments);
QString find(const QString& name);
bool unitEnabled(const QString& unit);

// A program started without systemd, in a session of its own, its output
// appended to `logPath`; its pid kept in the state folder's `pidFile`, and
// what an earlier pid there named (while still ours) stopped first.
void startDetached(const Layout& layout, const QStringList& argv, const QString& pidFile,
                   const QString& logPath);
void stop(const Layout& layout, const QString& pidFile);

} // namespace steward::engine::programs
