#include "Onboarding/SignInForm.h"

#include "BackendClient/AccountStore.h"
#include "Onboarding/OnboardingRules.h"
#include "StewardKit/Text.h"

namespace steward {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setMode(Mode mode) {
    if (mode_ != mode) {
        mode_ = mode;
        emit modeChanged();
    }
}

void SignInForm::flipMode() {
    setMode(mode_ == Mode::signIn ? Mode::createAccount : Mode::signIn);
}

void SignInForm::setEmail(const QString& value) {
    if (email_ != value) {
        email_ = value;
        emit emailChanged();
    }
}

void SignInForm::setPassword(const QString& value) {
    if (password_ != value) {
        password_ = value;
        emit passwordChanged();
    }
}

void SignInForm::setDisplayName(const QString& value) {
    if (displayName_ != value) {
        displayName_ = value;
        emit displayNameChanged();
    }
}

void SignInForm::submit(AccountStore& accounts, std::function<void()> done) {
    const QString email = trimmedSpacesAndTabs(email_);
    if (mode_ == Mode::createAccount) {
        accounts.signUp(email, password_, displayName_, std::move(done));
    } else {
        accounts.signIn(email, password_, std::move(done));
    }
}

void SignInForm::submit(AccountStore* accounts) {
    if (accounts) {
        submit(*accounts);
    }
}

bool SignInForm::canSubmit(const AccountStore& accounts) const {
    return onboarding::canSubmit(email_, password_, accounts.busy());
}

bool SignInForm::canSubmit(AccountStore* accounts) const {
    return accounts && canSubmit(*accounts);
}

} // namespace steward
