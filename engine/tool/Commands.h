#pragma once

#include <QStringList>

namespace steward::engine {

// The helper program's command line: "--root R" (empty for the real system)
// followed by one sub-command and its arguments. Prints a failure on one line
// of standard error and returns the exit status.
int runTool(const QStringList& arguments);

} // namespace steward::engine
