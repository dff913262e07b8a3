#pragma once

#include "machine/SystemRecord.h"
#include "state/State.h"

#include <QString>
#include <QStringList>

namespace steward::engine {

// The block page's certificate authority, trusted machine-wide.
void trustCertificate(const Layout& layout, SystemRecord& record);

// Starts the DNS filter and waits until it answers, then routes the
// machine's DNS through it. Throws Failure; the record tells what was done
// so far, so a failed installation can take it back.
void setUpFiltering(const Layout& layout, SystemRecord& record);

// Starts the watchdog: through systemd, or directly where systemd is not
// running (then it says so on standard output).
void startWatchdog(const Layout& layout, SystemRecord& record);

// After an update: the filter and the watchdog started again on the new
// programs and units.
void restartServices(const Layout& layout, const SystemRecord& record);

// Whether the DNS filter on 127.0.0.1:53 answers its health name within
// `timeoutMs`.
bool filterAnswers(int timeoutMs);

// One round of guarding: every part the installation set up is checked and
// put back when it was changed, and each part put back is reported once
// (a tamper event naming it, or "ca-untrust" for the certificate).
void guardRound(const Layout& layout);

// Takes back what the installation set up: the watchdog and the DNS filter
// stopped and their units gone, the DNS settings, the hosts file and the
// trust store as they were. Returns what could not be put back, as phrases
// for a sentence ("the DNS settings").
QStringList removeFromSystem(const Layout& layout);

} // namespace steward::engine
