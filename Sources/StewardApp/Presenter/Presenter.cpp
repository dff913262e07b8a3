/*
 * Replaces one of a presenter's three stores, announces the change, then has the subclass
 * reconnect and derive its state through follow(). Handing in the store already held does nothing.
 */
#include "Presenter/Presenter.h"

namespace steward {

template <typename Store>
void Presenter::hand(QPointer<Store>& field, Store* store, void (Presenter::*changed)()) {
    if (field == store) {
        return;
    }
    // All three are dropped, since follow() reconnects to every store; a kept connection would
    // fire twice.
    for (QObject* old :
         {static_cast<QObject*>(engine_.data()), static_cast<QObject*>(accounts_.data()),
          static_cast<QObject*>(circle_.data())}) {
        if (old) {
            disconnect(old, nullptr, this, nullptr);
        }
    }
    field = store;
    emit(this->*changed)();
    follow();
}

void Presenter::setEngine(Engine* engine) {
    hand(engine_, engine, &Presenter::engineChanged);
}

void Presenter::setAccounts(AccountStore* accounts) {
    hand(accounts_, accounts, &Presenter::accountsChanged);
}

void Presenter::setCircle(CircleStore* circle) {
    hand(circle_, circle, &Presenter::circleChanged);
}

} // namespace steward
