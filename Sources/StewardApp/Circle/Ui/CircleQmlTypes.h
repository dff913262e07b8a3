#pragma once

#include "Circle/AccountPresenter.h"
#include "Circle/CirclePresenter.h"
#include "Circle/DevicesPresenter.h"
#include "Circle/IdListModel.h"
#include "Protection/Engine.h"

#include <QtQml/qqml.h>

// The circle screens' presenters as QML sees them; each view makes its own.
// The engine is the app's one instance, handed to the views.
struct CirclePresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::CirclePresenter)
    QML_NAMED_ELEMENT(CirclePresenter)
};

struct AccountPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::AccountPresenter)
    QML_NAMED_ELEMENT(AccountPresenter)
};

struct DevicesPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::DevicesPresenter)
    QML_NAMED_ELEMENT(DevicesPresenter)
};

struct IdListModelForeign {
    Q_GADGET
    QML_FOREIGN(steward::IdListModel)
    QML_NAMED_ELEMENT(IdListModel)
    QML_UNCREATABLE("A presenter makes its own lists.")
};

struct EngineForeign {
    Q_GADGET
    QML_FOREIGN(steward::Engine)
    QML_NAMED_ELEMENT(Engine)
    QML_UNCREATABLE("The app makes the one engine.")
};
