#pragma once

#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "Shell/Notices.h"
#include "Shell/PasswordSheets.h"
#include "Shell/Updater.h"

#include <QtQml/qqml.h>

// The shell's types as QML sees them. The engine and the updater are made
// once by the app and handed to the window; the frame belongs to the
// management window that creates it.
struct UpdaterForeign {
    Q_GADGET
    QML_FOREIGN(steward::Updater)
    QML_NAMED_ELEMENT(Updater)
    QML_UNCREATABLE("The app makes the one updater.")
};

struct ManagementFrameForeign {
    Q_GADGET
    QML_FOREIGN(steward::ManagementFrame)
    QML_NAMED_ELEMENT(ManagementFrame)
};

struct NoticesForeign {
    Q_GADGET
    QML_FOREIGN(steward::Notices)
    QML_NAMED_ELEMENT(Notices)
};

struct ChangePasswordSheetModelForeign {
    Q_GADGET
    QML_FOREIGN(steward::ChangePasswordSheetModel)
    QML_NAMED_ELEMENT(ChangePasswordSheetModel)
};

struct UnlockSheetModelForeign {
    Q_GADGET
    QML_FOREIGN(steward::UnlockSheetModel)
    QML_NAMED_ELEMENT(UnlockSheetModel)
};
