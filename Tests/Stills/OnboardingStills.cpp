// The first-run wizard's screen states for steward-shots.
#include "Onboarding/OnboardingViewPresenter.h"
#include "Onboarding/TermsStepPresenter.h"
#include "Protection/Engine.h"
#include "Shell/WindowSize.h"
#include "Stills.h"

#include <QCoreApplication>
#include <QQuickItem>

namespace {

using steward::OnboardingViewPresenter;
using steward::StewardMode;
using steward::StillStage;

// Counts turns, not time: each turn lasts about 10 ms at most and ends at once when nothing is
// pending. Twenty turns can therefore pass almost instantly, so don't count on this to wait for an
// animation or a timer.
void settle() {
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The wizard in the main window, and its presenter to move it on.
OnboardingViewPresenter* wizard(StillStage& s, QSize size = QSize(900, 760)) {
    // Protection is not installed on the stage here, and the wizard is looked up in the window
    // that opens. The result is null when the item is missing or its presenter is of another type.
    s.showWindow(size);
    QQuickItem* view = s.find(QStringLiteral("onboarding"));
    return view ? qobject_cast<OnboardingViewPresenter*>(
                      view->property("presenter").value<QObject*>())
                : nullptr;
}

// Takes the wizard past the welcome and the terms to the choice of mode, and leaves it there with
// nothing selected by the still.
OnboardingViewPresenter* atMode(StillStage& s, QSize size = QSize(900, 760)) {
    OnboardingViewPresenter* w = wizard(s, size);
    w->getStarted();
    // Tells the wizard directly that the terms were agreed to. The box on the terms step isn't
    // ticked on the way; terms() is the function that works on that step's own presenter.
    w->termsAgreed();
    settle();
    return w;
}

// Walks the one-steward path: mode, password, steward's email, settings. Each step's values are
// set before the call that leaves it, so keep the setters ahead of partnerNext() and
// emailContinue(), and keep the two passwords equal.
OnboardingViewPresenter* atSettings(StillStage& s, QSize size = QSize(900, 760)) {
    OnboardingViewPresenter* w = atMode(s, size);
    w->select(StewardMode::partner);
    w->modeNext();
    w->setPassword(QStringLiteral("open sesame"));
    w->setConfirm(QStringLiteral("open sesame"));
    w->partnerNext();
    w->setPartnerEmail(QStringLiteral("sam@example.com"));
    w->emailContinue();
    // This toggles the category rather than setting it, so what the still shows depends on the
    // wizard's starting choice.
    w->toggleCategory(steward::BlockCategory::gambling);
    settle();
    return w;
}

void terms(StillStage& s, bool ticked, QSize size = QSize(900, 760)) {
    OnboardingViewPresenter* w = wizard(s, size);
    w->getStarted();
    // The terms step has to be on show before its item can be found; without this the lookup could
    // miss it and the box would keep its first state.
    settle();
    if (QQuickItem* step = s.find(QStringLiteral("onboarding.terms"))) {
        if (auto* t = qobject_cast<steward::TermsStepPresenter*>(
                step->property("presenter").value<QObject*>())) {
            t->setAgreed(ticked);
        }
    }
    settle();
}

// The smallest window the app allows.
const QSize kSmallest(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight);

const steward::StillRegistration stills({
    {"onboarding-welcome", [](StillStage& s) { wizard(s); }},
    {"onboarding-terms", [](StillStage& s) { terms(s, false); }},
    {"onboarding-terms-ticked", [](StillStage& s) { terms(s, true); }},
    {"onboarding-mode-one-steward",
     [](StillStage& s) {
         // The mode is selected without modeNext(), so the wizard stays on this step with the
         // choice marked.
         atMode(s)->select(StewardMode::partner);
         settle();
     }},
    {"onboarding-mode-support-circle",
     [](StillStage& s) {
         atMode(s)->select(StewardMode::honorKeeper);
         settle();
     }},
    {"onboarding-password-mismatch",
     [](StillStage& s) {
         OnboardingViewPresenter* w = atMode(s);
         w->select(StewardMode::partner);
         w->modeNext();
         w->setPassword(QStringLiteral("open sesame"));
         // One letter short of the password above. partnerNext() isn't called, so the wizard stays
         // on the step that shows the mismatch.
         w->setConfirm(QStringLiteral("open sesam"));
         settle();
     }},
    {"onboarding-account",
     [](StillStage& s) {
         OnboardingViewPresenter* w = atMode(s);
         // This mode leads to the account step instead of the password. Nobody is signed in here,
         // unlike in the next still.
         w->select(StewardMode::honorKeeper);
         w->modeNext();
         settle();
     }},
    {"onboarding-steward-email",
     [](StillStage& s) {
         // Signed in before the wizard opens, so that accountPrimary() can lead on from the
         // account step to the steward's email.
         s.signIn(QStringLiteral("jordan@example.com"), QStringLiteral("Jordan Lee"));
         OnboardingViewPresenter* w = atMode(s);
         w->select(StewardMode::honorKeeper);
         w->modeNext();
         settle();
         w->accountPrimary();
         w->setPartnerEmail(QStringLiteral("sam@example.com"));
         settle();
     }},
    {"onboarding-settings-error",
     [](StillStage& s) {
         atSettings(s);
         // Reported once the wizard has reached the settings, so the error appears on that step.
         // The text is what pkexec prints when its password prompt is dismissed.
         s.engine().reportError(
             QStringLiteral("Error executing command as another user: Request dismissed"));
         settle();
     }},
    {"onboarding-smallest-welcome", [](StillStage& s) { wizard(s, kSmallest); }},
    {"onboarding-smallest-terms", [](StillStage& s) { terms(s, false, kSmallest); }},
    {"onboarding-smallest-mode",
     [](StillStage& s) {
         atMode(s, kSmallest)->select(StewardMode::honorKeeper);
         settle();
     }},
    {"onboarding-smallest-password",
     [](StillStage& s) {
         OnboardingViewPresenter* w = atMode(s, kSmallest);
         w->select(StewardMode::partner);
         w->modeNext();
         settle();
     }},
    {"onboarding-smallest-account",
     [](StillStage& s) {
         OnboardingViewPresenter* w = atMode(s, kSmallest);
         w->select(StewardMode::honorKeeper);
         w->modeNext();
         settle();
     }},
    {"onboarding-smallest-settings", [](StillStage& s) { atSettings(s, kSmallest); }},
    {"onboarding-installing",
     [](StillStage& s) {
         // The stage's runner records commands without answering them, so the wizard stays in its
         // installing state for the picture.
         atSettings(s)->installPartner();
         settle();
     }},
});

} // namespace
