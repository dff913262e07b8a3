#pragma once

#include "BackendClient/AccountStore.h"
#include "Onboarding/InstallSequence.h"
#include "Onboarding/SignInForm.h"
#include "Protection/Engine.h"
#include "StewardKit/Models.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QSettings;

namespace steward {

// The first-run wizard: its steps and every move between them, what the
// person typed and chose, every text of its screens, and the install that
// ends it. The view lays these out; it owns this presenter, which owns the
// embedded sign-in form. The install itself belongs to the engine, so it
// carries on when the main window replaces the wizard.
class OnboardingViewPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(
        steward::AccountStore* accounts READ accounts WRITE setAccounts NOTIFY accountsChanged)
    Q_PROPERTY(steward::SignInForm* signInForm READ signInForm CONSTANT)

    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY changed)
    Q_PROPERTY(QString partnerEmail READ partnerEmail WRITE setPartnerEmail NOTIFY changed)
    Q_PROPERTY(int coolingOffHours READ coolingOffHours WRITE setCoolingOffHours NOTIFY changed)

    Q_PROPERTY(QVariantList modeCards READ modeCards NOTIFY changed)
    Q_PROPERTY(QStringList modeKeys READ modeKeys CONSTANT)
    Q_PROPERTY(QStringList categoryKeys READ categoryKeys CONSTANT)
    Q_PROPERTY(QVariantList categoryRows READ categoryRows NOTIFY changed)
    Q_PROPERTY(bool modeNextEnabled READ modeNextEnabled NOTIFY changed)
    Q_PROPERTY(bool remoteSteward READ remoteSteward NOTIFY changed)
    Q_PROPERTY(bool partnerPasswordReady READ partnerPasswordReady NOTIFY changed)
    Q_PROPERTY(bool showsMismatch READ showsMismatch NOTIFY changed)
    Q_PROPERTY(bool emailLooksReal READ emailLooksReal NOTIFY changed)
    Q_PROPERTY(QString waitingSentence READ waitingSentence NOTIFY changed)
    Q_PROPERTY(QString accountPrimaryTitle READ accountPrimaryTitle NOTIFY changed)
    Q_PROPERTY(bool accountPrimaryEnabled READ accountPrimaryEnabled NOTIFY changed)
    Q_PROPERTY(QString emailTitle READ emailTitle NOTIFY changed)
    Q_PROPERTY(QString emailSubtitle READ emailSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsSubtitle READ settingsSubtitle NOTIFY changed)
    Q_PROPERTY(QString installTitle READ installTitle NOTIFY changed)
    Q_PROPERTY(QString installError READ installError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

    Q_PROPERTY(QString welcomeText READ welcomeText CONSTANT)
    Q_PROPERTY(QString getStartedTitle READ getStartedTitle CONSTANT)
    Q_PROPERTY(QString adminNote READ adminNote CONSTANT)
    Q_PROPERTY(QString modeTitle READ modeTitle CONSTANT)
    Q_PROPERTY(QString modeSubtitle READ modeSubtitle CONSTANT)
    Q_PROPERTY(QString partnerTitle READ partnerTitle CONSTANT)
    Q_PROPERTY(QString partnerSubtitle READ partnerSubtitle CONSTANT)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString passwordPrompt READ passwordPrompt CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString confirmPrompt READ confirmPrompt CONSTANT)
    Q_PROPERTY(QString mismatchText READ mismatchText CONSTANT)
    Q_PROPERTY(QString waitingTitle READ waitingTitle CONSTANT)
    Q_PROPERTY(QString waitingAccessibleName READ waitingAccessibleName CONSTANT)
    Q_PROPERTY(QString emailLabel READ emailLabel CONSTANT)
    Q_PROPERTY(QString emailPrompt READ emailPrompt CONSTANT)
    Q_PROPERTY(QString stewardNote READ stewardNote CONSTANT)
    Q_PROPERTY(QString settingsTitle READ settingsTitle CONSTANT)
    Q_PROPERTY(QString backTitle READ backTitle CONSTANT)
    Q_PROPERTY(QString nextTitle READ nextTitle CONSTANT)
    Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)
    Q_PROPERTY(QString overlayTitle READ overlayTitle CONSTANT)
    Q_PROPERTY(QString overlayText READ overlayText CONSTANT)

public:
    enum class Step { Welcome, Terms, ChooseMode, Account, Partner, PartnerEmail, Settings };
    Q_ENUM(Step)

    explicit OnboardingViewPresenter(QObject* parent = nullptr);
    ~OnboardingViewPresenter() override;

    Engine* engine() const { return engine_; }
    void setEngine(Engine* engine);
    AccountStore* accounts() const { return accounts_; }
    void setAccounts(AccountStore* accounts);
    SignInForm* signInForm() const { return form_; }
    // The user's settings the device label is read from; the app's own when
    // none is set.
    void setSettings(QSettings* settings) { settings_ = settings; }

    // ---- state -------------------------------------------------------------
    Step step() const { return step_; }
    QString stepName() const;
    Q_INVOKABLE static QString name(Step step);
    const QString& password() const { return password_; }
    void setPassword(const QString& value);
    const QString& confirm() const { return confirm_; }
    void setConfirm(const QString& value);
    const QString& partnerEmail() const { return partnerEmail_; }
    void setPartnerEmail(const QString& value);
    int coolingOffHours() const { return coolingOffHours_; }
    // Kept within 1 to 168 hours.
    void setCoolingOffHours(int hours);
    const QSet<BlockCategory>& categories() const { return categories_; }
    std::optional<StewardMode> selectedMode() const { return selectedMode_; }
    std::optional<StewardMode> expandedMode() const { return expandedMode_; }

    // ---- derived -----------------------------------------------------------
    bool remoteSteward() const { return selectedMode_ == StewardMode::honorKeeper; }
    bool partnerPasswordReady() const;
    bool showsMismatch() const;
    bool emailLooksReal() const;
    bool modeNextEnabled() const { return selectedMode_.has_value(); }
    QString waitingSentence() const;
    QString accountPrimaryTitle() const;
    bool accountPrimaryEnabled() const;
    QString emailTitle() const;
    QString emailSubtitle() const;
    QString settingsSubtitle() const;
    QString installTitle() const;
    QString installError() const;
    bool busy() const;
    // Each card as {mode, title, summary, features, selected, expanded,
    // detailName}, partner first.
    QVariantList modeCards() const;
    // Each category as {category, title, on, alwaysOn, note}, in list order.
    QVariantList categoryRows() const;
    // The raw values of the cards and the categories, in the same orders;
    // they never change, so the views keep one item for each.
    static QStringList modeKeys();
    static QStringList categoryKeys();
    // The settings the install hands to the engine.
    InstallSettings installSettings() const;

    // ---- moves -------------------------------------------------------------
    // A move whose control is disabled does nothing.
    Q_INVOKABLE void getStarted();
    Q_INVOKABLE void termsBack();
    Q_INVOKABLE void termsAgreed();
    Q_INVOKABLE void modeBack();
    Q_INVOKABLE void modeNext();
    Q_INVOKABLE void partnerBack();
    Q_INVOKABLE void partnerNext();
    Q_INVOKABLE void accountBack();
    Q_INVOKABLE void accountPrimary();
    Q_INVOKABLE void emailBack();
    Q_INVOKABLE void emailContinue();
    Q_INVOKABLE void settingsBack();

    // ---- choices -----------------------------------------------------------
    // By raw value: "partner" or "keeper".
    Q_INVOKABLE void select(const QString& mode);
    Q_INVOKABLE void toggleDetail(const QString& mode);
    void select(StewardMode mode);
    void toggleDetail(StewardMode mode);
    // By raw value; the adult category stays on whatever happens.
    Q_INVOKABLE void toggleCategory(const QString& category);
    void toggleCategory(BlockCategory category);

    // ---- install -----------------------------------------------------------
    // Runs the install sequence once; a press while one runs, or while the
    // engine is busy, does nothing.
    Q_INVOKABLE void installPartner();
    bool installing() const { return installing_; }

    // ---- texts -------------------------------------------------------------
    static QString welcomeText();
    static QString getStartedTitle() { return QStringLiteral("Get started"); }
    static QString adminNote();
    static QString modeTitle() { return QStringLiteral("Choose how you stay accountable"); }
    static QString modeSubtitle();
    static QString partnerTitle() { return QStringLiteral("Accountability partner"); }
    static QString partnerSubtitle();
    static QString passwordLabel() { return QStringLiteral("Partner password"); }
    static QString passwordPrompt() { return QStringLiteral("Set a password"); }
    static QString confirmLabel() { return QStringLiteral("Confirm password"); }
    static QString confirmPrompt() { return QStringLiteral("Re-enter password"); }
    static QString mismatchText() { return QStringLiteral("Passwords don't match"); }
    static QString waitingTitle() { return QStringLiteral("Waiting period"); }
    static QString waitingAccessibleName() { return QStringLiteral("Waiting period in hours"); }
    static QString emailLabel() { return QStringLiteral("Steward's email"); }
    static QString emailPrompt() { return QStringLiteral("sam@example.com"); }
    static QString stewardNote();
    static QString settingsTitle() { return QStringLiteral("What should Steward block?"); }
    static QString backTitle() { return QStringLiteral("Back"); }
    static QString nextTitle() { return QStringLiteral("Next"); }
    static QString continueTitle() { return QStringLiteral("Continue"); }
    static QString overlayTitle() { return QStringLiteral("Setting up Steward"); }
    static QString overlayText();

signals:
    void engineChanged();
    void accountsChanged();
    void stepChanged();
    // Any value the screens show may have changed.
    void changed();

private:
    void setStep(Step step);
    void submitForm();

    QPointer<Engine> engine_;
    QPointer<AccountStore> accounts_;
    SignInForm* form_;
    QSettings* settings_ = nullptr;
    bool installing_ = false;

    Step step_ = Step::Welcome;
    QString password_;
    QString confirm_;
    QString partnerEmail_;
    int coolingOffHours_;
    QSet<BlockCategory> categories_;
    std::optional<StewardMode> selectedMode_;
    std::optional<StewardMode> expandedMode_;
};

} // namespace steward
