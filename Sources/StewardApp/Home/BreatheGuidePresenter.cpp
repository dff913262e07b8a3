/*
 * Leads through four breaths of 4, 4 and 6 seconds, 56 seconds in all, as a chain of timed
 * callbacks on the home presenter's scheduler. Each step sets the fields and calls publish(),
 * which signals what differs from the values last shown.
 */
#include "Home/BreatheGuidePresenter.h"

#include "Support/AssignIfChanged.h"
#include "Support/Scheduler.h"

#include <algorithm>
#include <chrono>

namespace steward {

void BreatheGuidePresenter::setHome(HomePresenter* home) {
    if (home_ == home) {
        return;
    }
    home_ = home;
    emit homeChanged();
}

void BreatheGuidePresenter::setReduceMotion(bool on) {
    if (reduceMotion_ != on) {
        reduceMotion_ = on;
        publish();
    }
}

void BreatheGuidePresenter::publish() {
    // One snapshot serves every comparison, even if a handler changes a field in between.
    const Shown now = current();
    emitIfChanged(this, shown_.reduceMotion, now.reduceMotion,
                  &BreatheGuidePresenter::reduceMotionChanged);
    emitIfChanged(this, shown_.phase, now.phase, &BreatheGuidePresenter::phaseChanged);
    emitIfChanged(this, shown_.count, now.count, &BreatheGuidePresenter::countChanged);
    emitIfChanged(this, shown_.full, now.full, &BreatheGuidePresenter::fullChanged);
    emitIfChanged(this, shown_.done, now.done, &BreatheGuidePresenter::doneChanged);
    emitIfChanged(this, shown_.circle, now.circle, &BreatheGuidePresenter::circleChanged);
}

QString BreatheGuidePresenter::line() const {
    if (done()) {
        return QStringLiteral("Four slow breaths.");
    }
    // The cap keeps a count of 4 from reading "Breath 5 of 4".
    return QStringLiteral("Breath %1 of 4").arg(std::min(count_ + 1, 4));
}

QString BreatheGuidePresenter::buttonTitle() const {
    return done() ? QStringLiteral("Continue") : QStringLiteral("Skip ahead");
}

void BreatheGuidePresenter::run() {
    // A second chain would mix its phases with the first. Without a home, running_ stays false, so
    // a later call can still start.
    if (running_ || !home_) {
        return;
    }
    running_ = true;
    breath(0);
}

// Every wait is a timer owned by this presenter: when the guide goes, the
// loop goes with it and nothing runs after.
void BreatheGuidePresenter::breath(int i) {
    if (i > 3 || !home_) {
        return;
    }
    Scheduler& clock = home_->scheduler();
    phase_ = QStringLiteral("Breathe in");
    full_ = true;
    publish();
    // The breath keeps the scheduler it began with; a home set meanwhile counts from the next
    // breath.
    clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
        phase_ = QStringLiteral("Hold");
        publish();
        clock.schedule(std::chrono::seconds(4), this, [this, i, &clock] {
            phase_ = QStringLiteral("Breathe out");
            full_ = false;
            publish();
            clock.schedule(std::chrono::seconds(6), this, [this, i] {
                // Counts a breath only once it is fully out. After i = 3 the count is 4 and
                // breath(4) returns at once, ending the chain.
                count_ = i + 1;
                publish();
                breath(i + 1);
            });
        });
    });
}

} // namespace steward
