#pragma once

#include "state/State.h"

#include <QStringList>

namespace steward::engine {

// What the steward decides, each a command given the arguments after its
// name: their password, an unlock on this machine, and the answer to an
// open request (a pause, or the removal of protection).

// set-password FILE [--if-pending]
int setPasswordCommand(const Layout& layout, const QStringList& args);
// passwd CURRENT_FILE NEW_FILE
int passwdCommand(const Layout& layout, const QStringList& args);
// unlock FILE
int unlockCommand(const Layout& layout, const QStringList& args);
// approve [HOURS]
int approveCommand(const Layout& layout, const QStringList& args);
// reject
int rejectCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
