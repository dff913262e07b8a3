#pragma once

#include "state/State.h"

#include <QByteArray>

namespace steward::engine {

// A pause the steward approved is decided here, for everything the service
// enforces itself: while its window runs, the hosts file holds no block of
// the user's own sites, so a browser reaches them just as the DNS filter
// lets them through; before the window opens and once it ends, the block is
// in place. The app reads the same files, so every screen sees one answer.

// Whether a pause window is running now: started, not yet ended.
bool pauseRunning(const Layout& layout);

// The hosts text as it should stand now: `hosts` without the service's
// block while a pause has it lifted, else with the block of the sites the
// last merge kept ("user-additions.txt").
QByteArray hostsForNow(const Layout& layout, const QByteArray& hosts);

// Brings the hosts file to hostsForNow, writing only when it differs. A
// hosts file that can't be read is left alone and logged.
void writeHostsForNow(const Layout& layout);

// Lifts the block when a pause has begun and puts it back when the pause
// is over, once each (".hosts-lifted" marks the time between, and only
// this changes it). Anything else that changed the block is left to the
// guard, which puts it back and tells the circle.
void followPause(const Layout& layout);

} // namespace steward::engine
