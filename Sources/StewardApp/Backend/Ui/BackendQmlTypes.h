#pragma once

#include "Backend/AccountStore.h"
#include "Backend/CircleStore.h"
#include "Backend/PairDeviceSheetPresenter.h"
#include "Backend/PairingStore.h"

#include <QtQml/qqml.h>

// The backend client's types as QML sees them. The two long-lived stores are
// made once by the app and handed to the views; the pairing store and the
// sheet's presenter belong to the sheet that creates them.
struct AccountStoreForeign {
    Q_GADGET
    QML_FOREIGN(steward::AccountStore)
    QML_NAMED_ELEMENT(AccountStore)
    QML_UNCREATABLE("The app makes the one account store.")
};

struct CircleStoreForeign {
    Q_GADGET
    QML_FOREIGN(steward::CircleStore)
    QML_NAMED_ELEMENT(CircleStore)
    QML_UNCREATABLE("The app makes the one circle store.")
};

struct PairingStoreForeign {
    Q_GADGET
    QML_FOREIGN(steward::PairingStore)
    QML_NAMED_ELEMENT(PairingStore)
};

struct PairDeviceSheetPresenterForeign {
    Q_GADGET
    QML_FOREIGN(steward::PairDeviceSheetPresenter)
    QML_NAMED_ELEMENT(PairDeviceSheetPresenter)
};
