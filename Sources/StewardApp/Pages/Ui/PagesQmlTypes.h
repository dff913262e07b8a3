#pragma once

#include "Pages/BoundariesPresenter.h"
#include "Pages/SafeKeeperPresenter.h"

#include <QtQml/qqml.h>

// The protection pages' presenters as QML sees them: each page and panel
// makes its own and hands it the app's one engine (registered by the shell).
struct SafeKeeperPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::SafeKeeperPresenter)
    QML_NAMED_ELEMENT(SafeKeeperPresenter)
};

struct AskPanelPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::AskPanelPresenter)
    QML_NAMED_ELEMENT(AskPanelPresenter)
};

struct AddPersonPanelPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::AddPersonPanelPresenter)
    QML_NAMED_ELEMENT(AddPersonPanelPresenter)
};

struct BoundariesPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::BoundariesPresenter)
    QML_NAMED_ELEMENT(BoundariesPresenter)
};

struct ReportPanelPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::ReportPanelPresenter)
    QML_NAMED_ELEMENT(ReportPanelPresenter)
};
