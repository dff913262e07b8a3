#pragma once

#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The sheet where the steward changes the protection password at this
// computer. It only checks that the fields are filled in and that the new
// password was typed twice alike; whether the current password is right is
// the protection service's to say, through the engine's last error. The
// typed passwords live here only while the sheet is shown.
class ChangePasswordSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPass READ newPass WRITE setNewPass NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY fieldsChanged)
    Q_PROPERTY(bool showsMismatch READ showsMismatch NOTIFY fieldsChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY fieldsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitleText CONSTANT)
    Q_PROPERTY(QString currentLabel READ currentLabelText CONSTANT)
    Q_PROPERTY(QString newLabel READ newLabelText CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabelText CONSTANT)
    Q_PROPERTY(QString mismatchText READ mismatchTextText CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitleText CONSTANT)
    Q_PROPERTY(QString submitTitle READ submitTitleText CONSTANT)

public:
    static inline const QString kTitle = QStringLiteral("Change the steward password");
    static inline const QString kSubtitle =
        QStringLiteral("Your steward enters the current password, then sets a new one.");
    static inline const QString kCurrentLabel = QStringLiteral("Current password");
    static inline const QString kNewLabel = QStringLiteral("New password");
    static inline const QString kConfirmLabel = QStringLiteral("Confirm new password");
    static inline const QString kMismatch = QStringLiteral("The new passwords do not match.");
    static inline const QString kCancel = QStringLiteral("Cancel");
    static inline const QString kSubmit = QStringLiteral("Change password");

    explicit ChangePasswordSheetModel(QObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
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

    // The fixed texts.
    QString titleText() const { return kTitle; }
    QString subtitleText() const { return kSubtitle; }
    QString currentLabelText() const { return kCurrentLabel; }
    QString newLabelText() const { return kNewLabel; }
    QString confirmLabelText() const { return kConfirmLabel; }
    QString mismatchTextText() const { return kMismatch; }
    QString cancelTitleText() const { return kCancel; }
    QString submitTitleText() const { return kSubmit; }

signals:
    void engineChanged();
    void fieldsChanged();
    void runningChanged();
    // The operation has returned: the sheet closes.
    void finished();

private:
    QPointer<Engine> engine_;
    QString current_;
    QString newPass_;
    QString confirm_;
    bool running_ = false;
};

// The sheet where the steward's password starts the removal waiting period.
class UnlockSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY fieldsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitleText CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabelText CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitleText CONSTANT)
    Q_PROPERTY(QString submitTitle READ submitTitleText CONSTANT)

public:
    static inline const QString kTitle = QStringLiteral("Remove Steward from this device");
    static inline const QString kSubtitle = QStringLiteral(
        "This starts the waiting period. Protection stays fully active until it ends, and your "
        "steward finishes the removal afterwards.");
    static inline const QString kPasswordLabel = QStringLiteral("Steward password");
    static inline const QString kCancel = QStringLiteral("Cancel");
    static inline const QString kSubmit = QStringLiteral("Start the waiting period");

    explicit UnlockSheetModel(QObject* parent = nullptr);

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool canSubmit() const { return !password_.isEmpty(); }
    bool running() const { return running_; }

    Q_INVOKABLE void submit();

    // The fixed texts.
    QString titleText() const { return kTitle; }
    QString subtitleText() const { return kSubtitle; }
    QString passwordLabelText() const { return kPasswordLabel; }
    QString cancelTitleText() const { return kCancel; }
    QString submitTitleText() const { return kSubmit; }

signals:
    void engineChanged();
    void fieldsChanged();
    void runningChanged();
    void finished();

private:
    QPointer<Engine> engine_;
    QString password_;
    bool running_ = false;
};

} // namespace steward
