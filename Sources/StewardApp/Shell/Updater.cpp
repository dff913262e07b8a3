/*
 * Stores state, release and failure together before one stateChanged announces them to listeners.
 */
#include "Shell/Updater.h"

namespace steward {

void Updater::publish(State state, std::optional<Release> release, QString failure) {
    state_ = state;
    release_ = std::move(release);
    failure_ = std::move(failure);
    emit stateChanged();
}

} // namespace steward
