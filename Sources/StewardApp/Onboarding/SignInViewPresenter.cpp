#include "Onboarding/SignInViewPresenter.h"

namespace steward {

SignInViewPresenter::SignInViewPresenter(QObject* parent) : QObject(parent) {}

void SignInViewPresenter::setForm(SignInForm* form) {
    if (form_ == form) {
        return;
    }
    if (form_) {
        disconnect(form_, nullptr, this, nullptr);
    }
    form_ = form;
    if (form) {
        for (auto signal :
             {&SignInForm::modeChanged, &SignInForm::emailChanged, &SignInForm::passwordChanged}) {
            connect(form, signal, this, &SignInViewPresenter::changed);
        }
    }
    emit formChanged();
    emit changed();
}

void SignInViewPresenter::setAccounts(AccountStore* accounts) {
    if (accounts_ == accounts) {
        return;
    }
    if (accounts_) {
        disconnect(accounts_, nullptr, this, nullptr);
    }
    accounts_ = accounts;
    if (accounts) {
        for (auto signal : {&AccountStore::busyChanged, &AccountStore::lastErrorChanged,
                            &AccountStore::storageWarningChanged}) {
            connect(accounts, signal, this, &SignInViewPresenter::changed);
        }
    }
    emit accountsChanged();
    emit changed();
}

QString SignInViewPresenter::title() const {
    return creating() ? QStringLiteral("Create your account")
                      : QStringLiteral("Sign in to your circle");
}

QString SignInViewPresenter::subtitle() const {
    return creating() ? QStringLiteral("You'll use this to reach your circle from any device. It "
                                       "is separate from the password your steward holds.")
                      : QStringLiteral("Your Support Circle is the shared conversation between "
                                       "you and the people supporting you.");
}

bool SignInViewPresenter::showsName() const {
    return creating();
}

QString SignInViewPresenter::passwordPrompt() const {
    return creating() ? QStringLiteral("At least 8 characters")
                      : QStringLiteral("Your account password");
}

QString SignInViewPresenter::submitTitle() const {
    return creating() ? QStringLiteral("Create account") : QStringLiteral("Sign in");
}

QString SignInViewPresenter::switchTitle() const {
    return creating() ? QStringLiteral("Already have an account? Sign in")
                      : QStringLiteral("No account yet? Create one");
}

bool SignInViewPresenter::canSubmit() const {
    return form_ && accounts_ && form_->canSubmit(*accounts_);
}

QString SignInViewPresenter::warning() const {
    return accounts_ ? accounts_->storageWarningText() : QString();
}

QString SignInViewPresenter::error() const {
    return accounts_ ? accounts_->lastErrorText() : QString();
}

void SignInViewPresenter::switchMode() {
    if (form_) {
        form_->flipMode();
    }
    if (accounts_) {
        accounts_->clearLastError();
    }
}

void SignInViewPresenter::submit() {
    if (canSubmit()) {
        form_->submit(*accounts_);
    }
}

} // namespace steward
