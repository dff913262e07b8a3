#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace steward {

class AccountStore;

// What a person typed into the sign-in or account-creation form, and which
// of the two the form is. Each screen that shows the form makes its own and
// keeps it while it lives. Submitting hands the values to the account store,
// which reports the outcome through its account, busy and lastError.
class SignInForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool creatingAccount READ creatingAccount NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)

public:
    enum class Mode { signIn, createAccount };

    explicit SignInForm(QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool creatingAccount() const { return mode_ == Mode::createAccount; }
    // Signing in becomes creating an account and the other way round; what
    // was typed stays.
    Q_INVOKABLE void flipMode();

    const QString& email() const { return email_; }
    void setEmail(const QString& value);
    const QString& password() const { return password_; }
    void setPassword(const QString& value);
    const QString& displayName() const { return displayName_; }
    void setDisplayName(const QString& value);

    // Sends the typed values: the address trimmed of spaces and tabs, the
    // password and the name exactly as typed (the name only when creating an
    // account). `done` runs once the account store has answered.
    void submit(AccountStore& accounts, std::function<void()> done = {});
    Q_INVOKABLE void submit(steward::AccountStore* accounts);

    bool canSubmit(const AccountStore& accounts) const;
    Q_INVOKABLE bool canSubmit(steward::AccountStore* accounts) const;

signals:
    void modeChanged();
    void emailChanged();
    void passwordChanged();
    void displayNameChanged();

private:
    Mode mode_ = Mode::createAccount;
    QString email_;
    QString password_;
    QString displayName_;
};

} // namespace steward
