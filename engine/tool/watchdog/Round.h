#pragma once

#include "state/State.h"

#include <QStringList>

namespace steward::engine {

// tick: one round of the watchdog, which "watch" runs as a program of its
// own: the heartbeat, what the network work fetched taken up, the lists
// merged, the inbox read, a pause followed and every piece guarded.
int tickCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
