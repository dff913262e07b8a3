#pragma once

#include "state/State.h"

#include <QStringList>

namespace steward::engine {

// Under systemd the relay's calls to the backend leave root: the watchdog
// prepares them, the network unit (a user of its own with no rights) posts
// them and leaves the server's answers in its folder, and the watchdog takes
// those up as data in its next round.
//
//   root:  relay-outbox/batch.json   the calls (bodies, curl settings),
//                                    readable by the unit's user alone
//          .relay-batch              root's own record of what was asked
//   unit:  relay-answers.json        status and body of each call, in order,
//                                    up to the first that must wait

// relay-hand-over: the watchdog's part, under the relay's and the state
// lock: the unit's answers to the batch outstanding taken up (messages
// marked, new credentials kept), then the next batch prepared when anything
// is to be said. Nothing happens while the unit has no folder yet.
int relayHandOver(const Layout& layout, const QStringList& args);

// relay-post --into DIR: the unit's part, once: the batch posted unless DIR
// already holds its answers.
int relayPost(const Layout& layout, const QStringList& args);

// network --into DIR [--every SECONDS]: what the network unit runs: the
// lists as lists-fetch fetches them, every SECONDS (default 600), and the
// relay's batches as soon as they appear.
int networkUnit(const Layout& layout, const QStringList& args);

} // namespace steward::engine
