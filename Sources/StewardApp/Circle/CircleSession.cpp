#include "Circle/CircleSession.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"

namespace steward {

void CircleSession::setAccounts(AccountStore* accounts) {
    if (accounts_ == accounts) {
        return;
    }
    if (accounts_) {
        disconnect(accounts_, nullptr, this, nullptr);
    }
    accounts_ = accounts;
    if (accounts_) {
        connect(accounts_, &AccountStore::accountChanged, this, &CircleSession::follow);
    }
    emit storesChanged();
    follow();
}

void CircleSession::setCircle(CircleStore* circle) {
    if (circle_ == circle) {
        return;
    }
    if (circle_ && !running_.isEmpty()) {
        circle_->stop();
    }
    circle_ = circle;
    running_.clear();
    emit storesChanged();
    follow();
}

void CircleSession::follow() {
    if (!circle_) {
        return;
    }
    const QString user = accounts_ && accounts_->signedIn() ? accounts_->userID() : QString();
    if (user == running_) {
        return;
    }
    if (!running_.isEmpty() || user.isEmpty()) {
        // The last account's conversation, devices and photos go with it.
        circle_->stop();
        circle_->clear();
    }
    running_ = user;
    if (!running_.isEmpty()) {
        circle_->start();
    }
}

} // namespace steward
