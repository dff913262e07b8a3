#pragma once

#include "state/State.h"

#include "StewardProcess/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// The ways of running things on the machine that the pieces kept in files of
// their own share with the rest of the machine-wide setup.
namespace steward::engine::programs {

// The program of that name on the system's path, or in the system's own
// folders; empty when there is none.
QString find(const QString& name);

// A program as root starts it: its arguments whole, its input /dev/null,
// no descriptor of this process but the standard streams, no signal held
// back and SIGPIPE's default action.
process::Child child(const QString& program, const QStringList& arguments);

struct ProgramRun {
    bool ok = false;
    QString error;     // its standard error, or why it could not run
    QByteArray output; // its standard output, when asked for
};
// Runs a program found on the system's path, with no input and its output
// dropped (kept with `keepOutput`), for two minutes at the most.
ProgramRun run(const QString& name, const QStringList& arguments, bool keepOutput = false);
// The same; throws Failure when it fails.
void mustRun(const QString& name, const QStringList& arguments);
// The same, telling only whether it succeeded.
bool runs(const QString& name, const QStringList& arguments);

bool systemdRunning();
bool unitActive(const QString& unit);
bool unitEnabled(const QString& unit);
// The main process of a running unit.
std::optional<pid_t> unitMainPid(const QString& unit);

// A program started without systemd, in a session of its own, its output
// appended to `logPath`; its pid kept in the state folder's `pidFile`, and
// what an earlier pid there named (while still ours) stopped first.
void startDetached(const Layout& layout, const QStringList& argv, std::string_view pidFile,
                   const QString& logPath);
void stop(const Layout& layout, std::string_view pidFile);
// The process the state folder's `pidFile` names, while it is still the one
// started there.
std::optional<pid_t> ourProcess(const Layout& layout, std::string_view pidFile);
// Whether the process `pid` runs a program started from the state folder
// (its command line names it): not a copy of the service still on its way
// to the program, nor another process that took the number.
bool startedFrom(const Layout& layout, pid_t pid);

} // namespace steward::engine::programs
