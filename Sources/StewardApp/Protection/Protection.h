#pragma once

#include "Protection/ProtectionState.h"
#include "StewardKit/Models.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace steward {

class Engine;

// What this computer's person is told about its protection: one definition
// shared by Home, the devices section and the main window's rail and glow.
// Everything here is a pure function of the engine's published
// state and one `now`, taken once by the caller, so a screen that
// re-evaluates on each engine refresh is always current.

// The part of the engine's published state the protection texts read.
struct ProtectionInput {
    bool installed = false;
    bool hostsApplied = false;
    bool watchdogLoaded = false;
    qint64 blockedDomainCount = 0;
    std::optional<QString> lastError;
    std::optional<PauseWindow> pause;

    static ProtectionInput of(const Engine& engine);

    // start ≤ now < end.
    bool pauseRunning(const QDateTime& now) const { return pause && pause->isRunning(now); }
    // now < start.
    bool pauseScheduled(const QDateTime& now) const { return pause && pause->isScheduled(now); }
};

ProtectionState::Value protection(const ProtectionInput& in, const QDateTime& now);
// The first thing wrong, or nothing when all is well.
std::optional<QString> protectionHint(const ProtectionInput& in, const QDateTime& now);
// The state in a word or two, as the devices section's chip and the rail's
// footer say it: "Protected", "Paused" (a pause is running), "Needs
// attention", "Not set up".
QString protectionLabel(ProtectionState::Value state, bool pauseRunning);

// Whether the protection itself is well, whatever the last failure says: a
// failure the person has seen can go once it is.
bool protectionHealthy(ProtectionInput in, const QDateTime& now);

// The time left of a running pause: minutes alone below an hour, hours and
// minutes from an hour on, whole units counted down ("59 minutes", "1 hour",
// "2 hours, 5 minutes"). A negative span reads as none left.
QString remainingText(qint64 seconds);
// When a future moment comes, relative to now ("in 5 minutes", "in 2 days").
QString relativeText(const QDateTime& when, const QDateTime& now);

} // namespace steward
