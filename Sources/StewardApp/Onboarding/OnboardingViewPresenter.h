#pragma once

#include "BackendClient/AccountStore.h"
#include "Onboarding/InstallSequence.h"
#include "Onboarding/SignInForm.h"
#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "StewardKit/Models.h"
#include "Support/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QSettings;

namespace steward {

// The fixed texts of the first-run wizard's screens.
struct OnboardingTexts {
    Q_GADGET
    QML_VALUE_TYPE(onboardingTexts)
    Q_PROPERTY(QString welcomeText MEMBER welcomeText CONSTANT)
    Q_PROPERTY(QString getStartedTitle MEMBER getStartedTitle CONSTANT)
    Q_PROPERTY(QString adminNote MEMBER adminNote CONSTANT)
    Q_PROPERTY(QString modeTitle MEMBER modeTitle CONSTANT)
    Q_PROPERTY(QString modeSubtitle MEMBER modeSubtitle CONSTANT)
    Q_PROPERTY(QString partnerTitle MEMBER partnerTitle CONSTANT)
    Q_PROPERTY(QString partnerSubtitle MEMBER partnerSubtitle CONSTANT)
    Q_PROPERTY(QString passwordLabel MEMBER passwordLabel CONSTANT)
    Q_PROPERTY(QString passwordPrompt MEMBER passwordPrompt CONSTANT)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel CONSTANT)
    Q_PROPERTY(QString confirmPrompt MEMBER confirmPrompt CONSTANT)
    Q_PROPERTY(QString mismatchText MEMBER mismatchText CONSTANT)
    Q_PROPERTY(QString waitingTitle MEMBER waitingTitle CONSTANT)
    Q_PROPERTY(QString waitingAccessibleName MEMBER waitingAccessibleName CONSTANT)
    Q_PROPERTY(QString emailLabel MEMBER emailLabel CONSTANT)
    Q_PROPERTY(QString emailPrompt MEMBER emailPrompt CONSTANT)
    Q_PROPERTY(QString stewardNote MEMBER stewardNote CONSTANT)
    Q_PROPERTY(QString settingsTitle MEMBER settingsTitle CONSTANT)
    Q_PROPERTY(QString backTitle MEMBER backTitle CONSTANT)
    Q_PROPERTY(QString nextTitle MEMBER nextTitle CONSTANT)
    Q_PROPERTY(QString continueTitle MEMBER continueTitle CONSTANT)
    Q_PROPERTY(QString overlayTitle MEMBER overlayTitle CONSTANT)
    Q_PROPERTY(QString overlayText MEMBER overlayText CONSTANT)

public:
    QString welcomeText = QStringLiteral(
        "Set a boundary and keep it. Steward blocks websites and apps across every browser at "
        "once, behind a password your steward holds and a waiting period you agree to up front.");
    QString getStartedTitle = QStringLiteral("Get started");
    QString adminNote =
        QStringLiteral("You'll be asked for your administrator password during install.");
    QString modeTitle = QStringLiteral("Choose how you stay accountable");
    QString modeSubtitle = QStringLiteral(
        "Both options block the same websites and apps, behind a password your steward holds "
        "and a waiting period you set. The difference is who is alongside you.");
    QString partnerTitle = QStringLiteral("Accountability partner");
    QString partnerSubtitle = QStringLiteral(
        "Hand the keyboard to your partner. They set a password you won't know \u2014 it's "
        "required (with a cooling-off delay) to loosen or remove Steward.");
    QString passwordLabel = QStringLiteral("Partner password");
    QString passwordPrompt = QStringLiteral("Set a password");
    QString confirmLabel = QStringLiteral("Confirm password");
    QString confirmPrompt = QStringLiteral("Re-enter password");
    QString mismatchText = QStringLiteral("Passwords don't match");
    QString waitingTitle = QStringLiteral("Waiting period");
    QString waitingAccessibleName = QStringLiteral("Waiting period in hours");
    QString emailLabel = QStringLiteral("Steward's email");
    QString emailPrompt = QStringLiteral("sam@example.com");
    QString stewardNote = QStringLiteral(
        "Blocking starts as soon as you finish setup, and cannot be turned off until your "
        "steward sets the password. If they never do, it stays on.");
    QString settingsTitle = QStringLiteral("What should Steward block?");
    QString backTitle = QStringLiteral("Back");
    QString nextTitle = QStringLiteral("Next");
    QString continueTitle = QStringLiteral("Continue");
    QString overlayTitle = QStringLiteral("Setting up Steward");
    QString overlayText = QStringLiteral(
        "Enter your administrator password when prompted. Steward also trusts its own "
        "certificate, so the block page loads on secure sites.");
};

// One accountability mode's card, known by its mode's raw value.
struct ModeCardRow {
    Q_GADGET
    Q_PROPERTY(QString mode MEMBER mode)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QStringList features MEMBER features)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(bool expanded MEMBER expanded)
    Q_PROPERTY(QString detailName MEMBER detailName)

public:
    QString mode;
    QString title;
    QString summary;
    QStringList features;
    bool selected = false;
    bool expanded = false;
    // The chevron's accessible name: "Show details for …" or "Hide details for …".
    QString detailName;
    bool operator==(const ModeCardRow&) const = default;
};

// One category the install can block, known by its raw value.
struct BlockCategoryRow {
    Q_GADGET
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool on MEMBER on)
    Q_PROPERTY(bool alwaysOn MEMBER alwaysOn)
    Q_PROPERTY(QString note MEMBER note)

public:
    QString category;
    QString title;
    bool on = false;
    bool alwaysOn = false;
    QString note;
    bool operator==(const BlockCategoryRow&) const = default;
};

// The first-run wizard: its steps and every move between them, what the
// person typed and chose, every text of its screens, and the install that
// ends it. The view lays these out; it owns this presenter, which owns the
// embedded sign-in form. The install itself belongs to the engine, so it
// carries on when the main window replaces the wizard.
class OnboardingViewPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::SignInForm* signInForm READ signInForm CONSTANT)
    Q_PROPERTY(steward::OnboardingTexts texts READ texts CONSTANT)

    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(
        QString partnerEmail READ partnerEmail WRITE setPartnerEmail NOTIFY partnerEmailChanged)
    Q_PROPERTY(int coolingOffHours READ coolingOffHours WRITE setCoolingOffHours NOTIFY
                   coolingOffHoursChanged)

    Q_PROPERTY(steward::RecordListModel* modeCards READ modeCards CONSTANT)
    Q_PROPERTY(steward::RecordListModel* categoryRows READ categoryRows CONSTANT)
    Q_PROPERTY(bool modeNextEnabled READ modeNextEnabled NOTIFY selectedModeChanged)
    Q_PROPERTY(bool remoteSteward READ remoteSteward NOTIFY selectedModeChanged)
    Q_PROPERTY(
        bool partnerPasswordReady READ partnerPasswordReady NOTIFY partnerPasswordReadyChanged)
    Q_PROPERTY(bool showsMismatch READ showsMismatch NOTIFY showsMismatchChanged)
    Q_PROPERTY(bool emailLooksReal READ emailLooksReal NOTIFY emailLooksRealChanged)
    Q_PROPERTY(QString waitingSentence READ waitingSentence NOTIFY waitingSentenceChanged)
    Q_PROPERTY(QString accountPrimaryTitle READ accountPrimaryTitle NOTIFY accountPrimaryChanged)
    Q_PROPERTY(bool accountPrimaryEnabled READ accountPrimaryEnabled NOTIFY accountPrimaryChanged)
    Q_PROPERTY(QString emailTitle READ emailTitle NOTIFY selectedModeChanged)
    Q_PROPERTY(QString emailSubtitle READ emailSubtitle NOTIFY selectedModeChanged)
    Q_PROPERTY(QString settingsSubtitle READ settingsSubtitle NOTIFY selectedModeChanged)
    Q_PROPERTY(QString installTitle READ installTitle NOTIFY selectedModeChanged)
    Q_PROPERTY(QString installError READ installError NOTIFY installErrorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class Step { Welcome, Terms, ChooseMode, Account, Partner, PartnerEmail, Settings };
    Q_ENUM(Step)

    explicit OnboardingViewPresenter(QObject* parent = nullptr);
    ~OnboardingViewPresenter() override;

    SignInForm* signInForm() const { return form_; }
    static OnboardingTexts texts() { return {}; }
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
    // The two cards, partner first, and the categories in list order; each
    // row is updated in place, so the views keep one item for each.
    RecordListModel* modeCards() const { return modeCards_; }
    RecordListModel* categoryRows() const { return categoryRows_; }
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

signals:
    void stepChanged();
    void passwordChanged();
    void confirmChanged();
    void partnerEmailChanged();
    void coolingOffHoursChanged();
    // The mode chosen: whether one is, and every text that follows from which.
    void selectedModeChanged();
    void partnerPasswordReadyChanged();
    void showsMismatchChanged();
    void emailLooksRealChanged();
    void waitingSentenceChanged();
    // The account step's main button: its title and whether it can be pressed.
    void accountPrimaryChanged();
    void installErrorChanged();
    void busyChanged();

private:
    // What the view was last told; each signal goes out only when one of its
    // values differs from it.
    struct Shown {
        QString password;
        QString confirm;
        QString partnerEmail;
        int coolingOffHours = 0;
        std::optional<StewardMode> selectedMode;
        bool partnerPasswordReady = false;
        bool showsMismatch = false;
        bool emailLooksReal = false;
        QString waitingSentence;
        std::pair<QString, bool> accountPrimary;
        QString installError;
        bool busy = false;
    };
    Shown current() const;
    void publish();
    void follow() override;
    void setStep(Step step);
    void submitForm();
    // The cards and the categories as they are now, into their models.
    void updateRows();

    SignInForm* form_;
    RecordListModel* modeCards_;
    RecordListModel* categoryRows_;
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
    Shown shown_;
};

} // namespace steward
