#pragma once

// Installing the protection service from an engine folder, or bringing an
// installed one up to date: "install ENGINE" and "upgrade ENGINE".
//
// What else an installation takes comes from the environment, as the
// administrator helper sets it after checking every value:
//   STEWARD_PARTNER_PW_FILE   the steward's password typed at setup, or
//   STEWARD_REMOTE_PARTNER=1  the machine waits for its steward to set it
//   STEWARD_DELAY_HOURS       the waiting period of an unlock request
//   STEWARD_CATEGORIES        the blocked categories, comma-separated
//   STEWARD_ADDITIONS_FILE    the person's own block list
//   STEWARD_USER_FOLDER       the person's Steward folder (else the
//                             additions file's folder)
//   STEWARD_BACKEND_URL, STEWARD_BACKEND_KEY
//                             the relay's server and its publishable key
//                             (both or neither; an update without them keeps
//                             the server already set up)
//   STEWARD_LISTS_SOURCES     where the lists are downloaded from
// An update takes the additions file, the user folder, the server and the
// lists' sources only.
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
// `args` holds the engine folder. Prints a failure on standard error and
// returns the exit status.
int installService(const QString& root, const QStringList& args, bool upgrade,
                   const ToolVerb& runVerb);

} // namespace steward::engine
