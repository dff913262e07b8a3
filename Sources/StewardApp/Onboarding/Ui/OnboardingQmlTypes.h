#pragma once

#include "Onboarding/OnboardingViewPresenter.h"
#include "Onboarding/SignInForm.h"
#include "Onboarding/SignInViewPresenter.h"
#include "Onboarding/TermsStepPresenter.h"
#include "Protection/Engine.h"

#include <QtQml/qqml.h>

// The onboarding screens' types as QML sees them. The engine is made once by
// the app and handed to the views; the form and the presenters belong to the
// view that creates them.
struct SignInFormForeign {
    Q_GADGET
    QML_FOREIGN(steward::SignInForm)
    QML_NAMED_ELEMENT(SignInForm)
};

struct SignInViewPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::SignInViewPresenter)
    QML_NAMED_ELEMENT(SignInViewPresenter)
};

struct TermsStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::TermsStepPresenter)
    QML_NAMED_ELEMENT(TermsStepPresenter)
};

struct OnboardingViewPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::OnboardingViewPresenter)
    QML_NAMED_ELEMENT(OnboardingViewPresenter)
};
