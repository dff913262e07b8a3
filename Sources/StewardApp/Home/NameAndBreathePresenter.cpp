/*
 * Holds the picked feeling, the person's own words and whether breathing has begun. Each setter
 * changes one field and then calls publish(), which compares a fresh snapshot with the last one,
 * because one change can move several properties.
 */
#include "Home/NameAndBreathePresenter.h"

#include "Home/CycleContent.h"
#include "Support/AssignIfChanged.h"

namespace steward {

QStringList NameAndBreathePresenter::chips() {
    return CycleContent::feelings() + QStringList{somethingElse()};
}

void NameAndBreathePresenter::setOwn(const QString& own) {
    if (own_ == own) {
        return;
    }
    own_ = own;
    publish();
    emit words(own_);
}

// Own words matter only when "Something else" is picked; any other chip is enough by itself.
bool NameAndBreathePresenter::nextEnabled() const {
    if (!feeling_) {
        return false;
    }
    if (*feeling_ != somethingElse()) {
        return true;
    }
    // Spaces and tabs only; a line break counts as something written.
    for (const QChar c : own_) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            return true;
        }
    }
    return false;
}

// Only a listed chip is taken, so a pick can be changed but not cleared. Moving to "Something
// else" with nothing written shows the text field and turns nextEnabled off again.
void NameAndBreathePresenter::choose(const QString& feeling) {
    if (!chips().contains(feeling) || feeling_ == feeling) {
        return;
    }
    feeling_ = feeling;
    publish();
}

void NameAndBreathePresenter::startBreathing() {
    // Breathing starts once and is never reset here.
    if (!nextEnabled() || breathing_) {
        return;
    }
    emit words(own_);
    breathing_ = true;
    publish();
}

void NameAndBreathePresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.feeling, now.feeling, &NameAndBreathePresenter::feelingChanged);
    emitIfChanged(this, shown_.own, now.own, &NameAndBreathePresenter::ownChanged);
    emitIfChanged(this, shown_.breathing, now.breathing,
                  &NameAndBreathePresenter::breathingChanged);
    emitIfChanged(this, shown_.ownVisible, now.ownVisible,
                  &NameAndBreathePresenter::ownVisibleChanged);
    emitIfChanged(this, shown_.nextEnabled, now.nextEnabled,
                  &NameAndBreathePresenter::nextEnabledChanged);
}

} // namespace steward
