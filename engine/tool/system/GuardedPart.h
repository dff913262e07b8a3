#pragma once

#include "state/State.h"
#include "system/Waiting.h"

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace steward::engine {

// One thing the installation set up that each watchdog round checks and,
// when it was changed, puts back and reports once under `event`.
struct GuardedPart {
    QString name;
    QString event;
    QString restored;   // the message when it was put back
    QString unrestored; // the message when it couldn't be
    std::function<bool()> intact;
    std::function<void()> restore;
    // A part put back by starting a program: whether the program started
    // is ready (its socket answering, its marks in place). The round waits
    // for it, up to `readyWithin`, before it judges the part; a program
    // still starting is not yet a part that couldn't be put back.
    std::function<bool()> ready = {};
    std::chrono::milliseconds readyWithin = kStartBound;
};

// Each part checked, and put back when it was changed: one put back is
// told once as restored, one that can't be (or whose program isn't ready
// within its bound) once as not restored until it is back. Waits run on
// `clock`.
void guardParts(const Layout& layout, const std::vector<GuardedPart>& parts,
                const WaitClock& clock);

} // namespace steward::engine
