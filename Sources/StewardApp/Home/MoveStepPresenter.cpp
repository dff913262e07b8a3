/*
 * Takes a pick only when it is new and on the fixed list, and signals doneEnabled only when it
 * flips.
 */
#include "Home/MoveStepPresenter.h"

namespace steward {

void MoveStepPresenter::choose(const QString& move) {
    if (move != choice_ && CycleContent::moves().contains(move)) {
        const bool wasEnabled = doneEnabled();
        choice_ = move;
        emit choiceChanged();
        if (doneEnabled() != wasEnabled) {
            emit doneEnabledChanged();
        }
    }
}

} // namespace steward
