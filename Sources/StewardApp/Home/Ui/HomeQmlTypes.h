#pragma once

#include "Home/CycleSteps.h"
#include "Home/HomePresenter.h"
#include "Protection/Engine.h"

#include <QtQml/qqml.h>

// The Home section's presenters as QML sees them: each is made by the view
// that shows it. The engine is the app's one, handed to the views.
struct HomePresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::HomePresenter)
    QML_NAMED_ELEMENT(HomePresenter)
};

struct CycleFlowPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::CycleFlowPresenter)
    QML_NAMED_ELEMENT(CycleFlowPresenter)
};

struct NameAndBreathePresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::NameAndBreathePresenter)
    QML_NAMED_ELEMENT(NameAndBreathePresenter)
};

struct BreatheGuidePresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::BreatheGuidePresenter)
    QML_NAMED_ELEMENT(BreatheGuidePresenter)
};

struct TruthStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::TruthStepPresenter)
    QML_NAMED_ELEMENT(TruthStepPresenter)
};

struct MoveStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::MoveStepPresenter)
    QML_NAMED_ELEMENT(MoveStepPresenter)
};

struct ReachOutPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::ReachOutPresenter)
    QML_NAMED_ELEMENT(ReachOutPresenter)
};
