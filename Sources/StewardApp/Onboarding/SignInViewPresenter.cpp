/*
 * Joins a sign-in form and the account store into the texts, flags and errors a view shows.
 * Signals from either one lead to `publish`, which compares a fresh snapshot with the last one and
 * signals the differences. Both may be absent, so the getters that need them check first.
 */
#include "Onboarding/SignInViewPresenter.h"

#include "Support/AssignIfChanged.h"

namespace steward {

SignInViewPresenter::SignInViewPresenter(QObject* parent) : Presenter(parent), shown_(current()) {}

void SignInViewPresenter::setForm(SignInForm* form) {
    if (form_ == form) {
        return;
    }
    // Without this, the replaced form would go on triggering `publish` for a form no longer shown.
    if (form_) {
        disconnect(form_, nullptr, this, nullptr);
    }
    form_ = form;
    if (form) {
        // `displayNameChanged` is left out because the name plays no part in `canSubmit` or the
        // texts.
        for (auto signal :
             {&SignInForm::modeChanged, &SignInForm::emailChanged, &SignInForm::passwordChanged}) {
            connect(form, signal, this, &SignInViewPresenter::publish);
        }
    }
    emit formChanged();
    publish();
}

void SignInViewPresenter::follow() {
    if (AccountStore* accounts = this->accounts()) {
        for (auto signal : {&AccountStore::busyChanged, &AccountStore::lastErrorChanged,
                            &AccountStore::storageWarningChanged}) {
            connect(accounts, signal, this, &SignInViewPresenter::publish);
        }
    }
    // Runs without a store too, so warning and error fall back to empty.
    publish();
}

// The snapshot is taken whole before the first signal. Flipping from creating to signing in
// changes `creating` from true to false but leaves `canSubmit` alone, since the form's check
// ignores the mode.
void SignInViewPresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.creating, now.creating, &SignInViewPresenter::modeChanged);
    emitIfChanged(this, shown_.canSubmit, now.canSubmit, &SignInViewPresenter::canSubmitChanged);
    emitIfChanged(this, shown_.warning, now.warning, &SignInViewPresenter::warningChanged);
    emitIfChanged(this, shown_.error, now.error, &SignInViewPresenter::errorChanged);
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

// The order matters: the form and the store are both checked before either is dereferenced.
bool SignInViewPresenter::canSubmit() const {
    return form_ && accounts() && form_->canSubmit(*accounts());
}

QString SignInViewPresenter::warning() const {
    return accounts() ? accounts()->storageWarningText() : QString();
}

QString SignInViewPresenter::error() const {
    return accounts() ? accounts()->lastErrorText() : QString();
}

// The typed values survive the flip, but an error from the previous attempt would not fit the
// other mode, so it is cleared.
void SignInViewPresenter::switchMode() {
    if (form_) {
        form_->flipMode();
    }
    if (accounts()) {
        accounts()->clearLastError();
    }
}

void SignInViewPresenter::submit() {
    // This check also guarantees that the form and store dereferenced below are not null.
    if (canSubmit()) {
        form_->submit(*accounts());
    }
}

} // namespace steward
