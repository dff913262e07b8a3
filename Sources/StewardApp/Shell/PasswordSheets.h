#pragma once

#include "Presenter/Presenter.h"
#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The fixed texts of the change-password sheet.
struct ChangePasswordSheetTexts {
    Q_GADGET
    QML_VALUE_TYPE(changePasswordSheetTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString currentLabel MEMBER currentLabel CONSTANT)
    Q_PROPERTY(QString newLabel MEMBER newLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
    Q_PROPERTY(QString mismatchText MEMBER mismatchText CONSTANT)
    Q_PROPERTY(QString cancelTitle MEMBER cancelTitle CONSTANT)
    Q_PROPERTY(QString submitTitle MEMBER submitTitle CONSTANT)

public:
    QString title = QStringLiteral("Change the steward password");
    QString subtitle =
        QStringLiteral("Your steward enters the current password, then sets a new one.");
    QString currentLabel = QStringLiteral("Current password");
    QString newLabel = QStringLiteral("New password");
    QString confirmLabel = QStringLiteral("Confirm new password");
    QString mismatchText = QStringLiteral("The new passwords do not match.");
    QString cancelTitle = QStringLiteral("Cancel");
    QString submitTitle = QStringLiteral("Change password");
};

// The sheet where the steward changes the protection password at this
// computer. It only checks that the fields are filled in and that the new
// password was typed twice alike; whether the current password is right is
// the protection service's to say, through the engine's last error. The
// typed passwords live here only while the sheet is shown.
class ChangePasswordSheetModel : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString newPass READ newPass WRITE setNewPass NOTIFY newPassChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(bool showsMismatch READ showsMismatch NOTIFY showsMismatchChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(steward::ChangePasswordSheetTexts texts READ texts CONSTANT)

public:
    explicit ChangePasswordSheetModel(QObject* parent = nullptr);

    QString current() const { return current_; }
    void setCurrent(const QString& text);
    QString newPass() const { return newPass_; }
    void setNewPass(const QString& text);
    QString confirm() const { return confirm_; }
    void setConfirm(const QString& text);

    bool showsMismatch() const { return !confirm_.isEmpty() && confirm_ != newPass_; }
    bool canSubmit() const {
        return !current_.isEmpty() && !newPass_.isEmpty() && newPass_ == confirm_;
    }
    bool running() const { return running_; }

    // Hands the passwords, exactly as typed, to the engine; `finished` follows
    // when the engine is done, whatever the outcome. A press while one change
    // runs is ignored, so the steward is never asked twice.
    Q_INVOKABLE void submit();

    static ChangePasswordSheetTexts texts() { return {}; }

signals:
    void currentChanged();
    void newPassChanged();
    void confirmChanged();
    void showsMismatchChanged();
    void canSubmitChanged();
    void runningChanged();
    // The operation has returned: the sheet closes.
    void finished();

private:
    // Stores a field's text; the field and the flags that changed with it signal.
    void setField(QString& field, const QString& text, void (ChangePasswordSheetModel::*changed)());

    QString current_;
    QString newPass_;
    QString confirm_;
    bool running_ = false;
};

// The fixed texts of the unlock sheet.
struct UnlockSheetTexts {
    Q_GADGET
    QML_VALUE_TYPE(unlockSheetTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString passwordLabel MEMBER passwordLabel CONSTANT)
    Q_PROPERTY(QString cancelTitle MEMBER cancelTitle CONSTANT)
    Q_PROPERTY(QString submitTitle MEMBER submitTitle CONSTANT)

public:
    QString title = QStringLiteral("Remove Steward from this device");
    QString subtitle = QStringLiteral(
        "This starts the waiting period. Protection stays fully active until it ends, and your "
        "steward finishes the removal afterwards.");
    QString passwordLabel = QStringLiteral("Steward password");
    QString cancelTitle = QStringLiteral("Cancel");
    QString submitTitle = QStringLiteral("Start the waiting period");
};

// The sheet where the steward's password starts the removal waiting period.
class UnlockSheetModel : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(steward::UnlockSheetTexts texts READ texts CONSTANT)

public:
    explicit UnlockSheetModel(QObject* parent = nullptr);

    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool canSubmit() const { return !password_.isEmpty(); }
    bool running() const { return running_; }

    Q_INVOKABLE void submit();

    static UnlockSheetTexts texts() { return {}; }

signals:
    void passwordChanged();
    void canSubmitChanged();
    void runningChanged();
    void finished();

private:
    QString password_;
    bool running_ = false;
};

} // namespace steward
