/*
 * Sets state, release, failure text and progress together before one stateChanged, so listeners
 * never see Failed beside an earlier release's details.
 */
#include "Update/Updater.h"

namespace steward {

void Updater::publish(State state, std::optional<Release> release, QString failure) {
    state_ = state;
    release_ = std::move(release);
    failure_ = std::move(failure);
    progress_ = 0;
    emit stateChanged();
}

void Updater::publishProgress(double fraction) {
    state_ = State::Downloading;
    release_.reset();
    failure_.clear();
    progress_ = fraction;
    emit stateChanged();
}

} // namespace steward
