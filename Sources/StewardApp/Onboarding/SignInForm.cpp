/*
 * Holds what was typed for signing in or creating an account and turns it into one call on the
 * account store. Setters signal through `emitIfChanged`, so listeners can re-check `canSubmit` as
 * the values change, and the mode decides which store call `submit` makes.
 */
#include "Onboarding/SignInForm.h"
#include "Support/AssignIfChanged.h"

#include "BackendClient/AccountStore.h"
#include "Onboarding/OnboardingRules.h"
#include "StewardKit/Text.h"

namespace steward {

SignInForm::SignInForm(QObject* parent) : QObject(parent) {}

void SignInForm::setMode(Mode mode) {
    emitIfChanged(this, mode_, mode, &SignInForm::modeChanged);
}

void SignInForm::flipMode() {
    setMode(mode_ == Mode::signIn ? Mode::createAccount : Mode::signIn);
}

void SignInForm::setEmail(const QString& value) {
    emitIfChanged(this, email_, value, &SignInForm::emailChanged);
}

void SignInForm::setPassword(const QString& value) {
    emitIfChanged(this, password_, value, &SignInForm::passwordChanged);
}

void SignInForm::setDisplayName(const QString& value) {
    emitIfChanged(this, displayName_, value, &SignInForm::displayNameChanged);
}

void SignInForm::submit(AccountStore& accounts, std::function<void()> done) {
    const QString email = trimmedSpacesAndTabs(email_);
    if (mode_ == Mode::createAccount) {
        accounts.signUp(email, password_, displayName_, std::move(done));
    } else {
        accounts.signIn(email, password_, std::move(done));
    }
}

// A null store makes this a no-op; otherwise the other overload runs with an empty `done`.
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
