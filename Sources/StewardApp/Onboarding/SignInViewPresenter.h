#pragma once

#include "BackendClient/AccountStore.h"
#include "Onboarding/SignInForm.h"
#include "Presenter/Presenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The fixed texts of the sign-in form.
struct SignInTexts {
    Q_GADGET
    QML_VALUE_TYPE(signInTexts)
    Q_PROPERTY(QString nameLabel MEMBER nameLabel CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString emailLabel MEMBER emailLabel CONSTANT)
    Q_PROPERTY(QString emailPrompt MEMBER emailPrompt CONSTANT)
    Q_PROPERTY(QString passwordLabel MEMBER passwordLabel CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)

public:
    QString nameLabel = QStringLiteral("Your name");
    QString namePrompt = QStringLiteral("How your circle sees you");
    QString emailLabel = QStringLiteral("Email");
    QString emailPrompt = QStringLiteral("you@example.com");
    QString passwordLabel = QStringLiteral("Password");
    QString note = QStringLiteral("Signing in doesn't change your protection. Blocking keeps "
                                  "working whether you're signed in or not.");
};

// Every text and flag of the sign-in form's view, from the form and the
// account store; the view only lays these out.
class SignInViewPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::SignInForm* form READ form WRITE setForm NOTIFY formChanged)
    Q_PROPERTY(steward::SignInTexts texts READ texts CONSTANT)

    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY modeChanged)
    Q_PROPERTY(bool showsName READ showsName NOTIFY modeChanged)
    Q_PROPERTY(QString passwordPrompt READ passwordPrompt NOTIFY modeChanged)
    Q_PROPERTY(QString submitTitle READ submitTitle NOTIFY modeChanged)
    Q_PROPERTY(QString switchTitle READ switchTitle NOTIFY modeChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit SignInViewPresenter(QObject* parent = nullptr);

    SignInForm* form() const { return form_; }
    void setForm(SignInForm* form);

    static SignInTexts texts() { return {}; }
    QString title() const;
    QString subtitle() const;
    bool showsName() const;
    QString passwordPrompt() const;
    QString submitTitle() const;
    QString switchTitle() const;
    bool canSubmit() const;
    // The session-storage warning and the last failure; empty when none.
    QString warning() const;
    QString error() const;

    // The mode switch: the other form, and the last failure cleared (a
    // storage warning stays).
    Q_INVOKABLE void switchMode();
    // The view's own submit button; nothing while canSubmit is false.
    Q_INVOKABLE void submit();

signals:
    void formChanged();
    // Creating an account or signing in: every text that differs between the two.
    void modeChanged();
    void canSubmitChanged();
    void warningChanged();
    void errorChanged();

private:
    // What the view was last told.
    struct Shown {
        bool creating = true;
        bool canSubmit = false;
        QString warning;
        QString error;
    };
    Shown current() const { return {creating(), canSubmit(), warning(), error()}; }
    void publish();
    void follow() override;
    bool creating() const { return !form_ || form_->mode() == SignInForm::Mode::createAccount; }

    QPointer<SignInForm> form_;
    Shown shown_;
};

} // namespace steward
