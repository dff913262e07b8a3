#pragma once

#include "Presenter/Presenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// Keeps the circle to the account signed in: polling starts when someone
// signs in, and stops and empties the circle when they sign out or another
// account takes their place. It remembers whose circle it started, so every
// change of account is seen as the change it is.
class CircleSession : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT

public:
    using Presenter::Presenter;

private:
    void follow() override;
    void keepToAccount();

    // The circle this session runs.
    QPointer<CircleStore> runningCircle_;
    // The user whose circle runs; empty while none does.
    QString running_;
};

} // namespace steward
