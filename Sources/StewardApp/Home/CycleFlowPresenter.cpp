/*
 * Runs the crisis card through Hidden, Shown and Dismissed, and words the note under its buttons
 * and the win line. The card moves forward only, so no words bring it back after dismissal. A link
 * button asks linkToOpen() for an address; linkTried() then records how the attempt went.
 */
#include "Home/CycleFlowPresenter.h"

#include "Desktop/SchemeHandlers.h"
#include "Home/CycleContent.h"
#include "Support/AssignIfChanged.h"

namespace steward {

void CycleFlowPresenter::testWords(const QString& words) {
    if (crisis_ == Crisis::Hidden && CycleContent::mentionsSelfHarm(words)) {
        crisis_ = Crisis::Shown;
        emit crisisChanged();
    }
}

void CycleFlowPresenter::dismissCrisis() {
    if (crisis_ == Crisis::Shown) {
        crisis_ = Crisis::Dismissed;
        emit crisisChanged();
    }
}

QString CycleFlowPresenter::linkToOpen(Link link) {
    const CycleFlowTexts t = text();
    const QString url = link == Link::Call ? t.callLink : t.textLink;
    // Only the part before the colon is looked up: "tel:988" gives "tel".
    if (SchemeHandlers::handles(url.section(QLatin1Char(':'), 0, 0))) {
        return url;
    }
    // With no handler the refusal is noted here, before the empty link is returned.
    linkTried(link, false);
    return QString();
}

void CycleFlowPresenter::linkTried(Link link, bool opened) {
    const CycleFlowTexts t = text();
    const QString note = link == Link::Call ? (opened ? t.callHandedOver : t.callRefused)
                                            : (opened ? t.textHandedOver : t.textRefused);
    emitIfChanged(this, linkNote_, note, &CycleFlowPresenter::linkNoteChanged);
}

QString CycleFlowPresenter::winLine(int wins) {
    if (wins <= 0) {
        return QString();
    }
    const QString count =
        wins == 1 ? QStringLiteral("Your first time through.")
                  : QString::number(wins) + QStringLiteral(" times you\u2019ve come through.");
    return count + QStringLiteral(" Steward counts that you came through, never what you wrote.");
}

} // namespace steward
