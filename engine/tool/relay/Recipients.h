#pragma once

#include "state/State.h"

#include <QStringList>

namespace steward::engine {

// Who receives this machine's alerts ("relay.state"): the stewards and the
// circle's members, and the addresses still to confirm.

// The stewards no longer wait to confirm: one of them answered.
void confirmStewards(const Layout& layout);

// enroll LABEL ADDRESS[:member]: the steward's (or a circle member's) e-mail
// address for this machine's alerts, kept here; prints "enrolled".
int enrollCommand(const Layout& layout, const QStringList& args);
// relay-enroll LABEL ADDRESS[:member]: the same, then told to the server now
// or with a later delivery.
int relayEnrollCommand(const Layout& layout, const QStringList& args);
// relay-send EVENT TEXT: one alert (EVENT "test": a test alert), logged,
// then delivered.
int relaySendCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
