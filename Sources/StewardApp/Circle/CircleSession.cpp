/*
 * follow() binds the session to the current circle, and keepToAccount(), run then and again on
 * accountChanged, compares the signed-in user with running_ to stop, empty or start that circle.
 */
#include "Circle/CircleSession.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"

namespace steward {

void CircleSession::follow() {
    if (AccountStore* accounts = this->accounts()) {
        connect(accounts, &AccountStore::accountChanged, this, &CircleSession::keepToAccount);
    }
    if (runningCircle_ != circle()) {
        if (runningCircle_ && !running_.isEmpty()) {
            runningCircle_->stop();
        }
        runningCircle_ = circle();
        // Forgetting the user makes keepToAccount() see a change, so the new circle starts even
        // when the same account is still signed in.
        running_.clear();
    }
    keepToAccount();
}

void CircleSession::keepToAccount() {
    if (!runningCircle_) {
        return;
    }
    const QString user = accounts() && accounts()->signedIn() ? accounts()->userID() : QString();
    if (user == running_) {
        return;
    }
    if (!running_.isEmpty() || user.isEmpty()) {
        // The last account's conversation, devices and photos go with it.
        runningCircle_->stop();
        runningCircle_->clear();
    }
    running_ = user;
    if (!running_.isEmpty()) {
        runningCircle_->start();
    }
}

} // namespace steward
