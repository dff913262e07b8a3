#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace steward {

// What a screen's presenter reads: the engine, the account and the circle,
// each handed in by the screen's host (or by a test) and each optional. A
// presenter derives from this and reads the stores it needs through
// `engine()`, `accounts()` and `circle()`; the view sets them as properties.
// Derive as `public steward::Presenter`: the QML type registration finds a
// base class only by its full name.
class Presenter : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(
        steward::AccountStore* accounts READ accounts WRITE setAccounts NOTIFY accountsChanged)
    Q_PROPERTY(steward::CircleStore* circle READ circle WRITE setCircle NOTIFY circleChanged)

public:
    using QObject::QObject;

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    AccountStore* accounts() const { return accounts_; }
    void setAccounts(AccountStore* accounts);
    CircleStore* circle() const { return circle_; }
    void setCircle(CircleStore* circle);

signals:
    void engineChanged();
    void accountsChanged();
    void circleChanged();

protected:
    // Called whenever a store was handed in or replaced, with every connection
    // from the stores to this presenter dropped: connect to the signals of
    // the stores that are set, then derive the state afresh.
    virtual void follow() {}

private:
    template <typename Store>
    void hand(QPointer<Store>& field, Store* store, void (Presenter::*changed)());

    QPointer<Engine> engine_;
    QPointer<AccountStore> accounts_;
    QPointer<CircleStore> circle_;
};

} // namespace steward
