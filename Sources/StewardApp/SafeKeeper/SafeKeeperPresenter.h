#pragma once

#include "Presenter/Presenter.h"
#include "Protection/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// What the SafeKeeper page shows, derived afresh from the engine's state.
struct SafeKeeperViewState {
    Q_GADGET
    QML_VALUE_TYPE(safeKeeperViewState)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool hasSteward MEMBER hasSteward)
    Q_PROPERTY(bool showPaused MEMBER showPaused)
    Q_PROPERTY(QString pausedSymbol MEMBER pausedSymbol)
    Q_PROPERTY(QString pausedTitle MEMBER pausedTitle)
    Q_PROPERTY(QString pausedDetail MEMBER pausedDetail)
    Q_PROPERTY(bool showPending MEMBER showPending)
    Q_PROPERTY(QString pendingSymbol MEMBER pendingSymbol)
    Q_PROPERTY(QString pendingTitle MEMBER pendingTitle)
    Q_PROPERTY(QString pendingDetail MEMBER pendingDetail)
    Q_PROPERTY(QString pendingButton MEMBER pendingButton)
    Q_PROPERTY(bool actionsEnabled MEMBER actionsEnabled)
    Q_PROPERTY(QString stewardEmail MEMBER stewardEmail)
    Q_PROPERTY(QString stewardName MEMBER stewardName)
    Q_PROPERTY(QString stewardInitials MEMBER stewardInitials)
    Q_PROPERTY(bool stewardPending MEMBER stewardPending)
    Q_PROPERTY(QString stewardStatusSymbol MEMBER stewardStatusSymbol)
    Q_PROPERTY(QString stewardStatus MEMBER stewardStatus)
    Q_PROPERTY(QString circleSub MEMBER circleSub)
    Q_PROPERTY(bool showAskRow MEMBER showAskRow)
    Q_PROPERTY(QString removalSub MEMBER removalSub)
    Q_PROPERTY(QString removalState MEMBER removalState)
    Q_PROPERTY(QString removalSymbol MEMBER removalSymbol)

public:
    QString subtitle;
    bool hasSteward = false;
    // The paused card: set when the engine reports a pause window.
    bool showPaused = false;
    QString pausedSymbol;
    QString pausedTitle;
    QString pausedDetail;
    // The pending card: no pause, and a request still open (or refused on this machine).
    bool showPending = false;
    QString pendingSymbol;
    QString pendingTitle;
    QString pendingDetail;
    QString pendingButton;
    // Resume, withdraw and the test alert wait while the engine is busy.
    bool actionsEnabled = true;
    // The steward card.
    QString stewardEmail;
    QString stewardName;
    QString stewardInitials;
    bool stewardPending = false;
    QString stewardStatusSymbol;
    QString stewardStatus;
    // The circle list.
    QString circleSub;
    bool showAskRow = false;
    // The removal row of the controls list.
    QString removalSub;
    QString removalState;
    QString removalSymbol;

    bool operator==(const SafeKeeperViewState&) const = default;
};

// What the page derives from: the engine's published state and its clock.
struct SafeKeeperInput {
    RelayState relay{false, {}, {}, {}};
    std::optional<PauseWindow> pause;
    std::optional<RemovalRequest> request;
    UnlockState unlock{UnlockState::Phase::locked, 0};
    bool busy = false;
    QDateTime now;
};

SafeKeeperViewState safeKeeperView(const SafeKeeperInput& input);

// The fixed texts of the SafeKeeper page.
struct SafeKeeperTexts {
    Q_GADGET
    QML_VALUE_TYPE(safeKeeperTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString resumeTitle MEMBER resumeTitle CONSTANT)
    Q_PROPERTY(QString testAlertTitle MEMBER testAlertTitle CONSTANT)
    Q_PROPERTY(QString inviteTitle MEMBER inviteTitle CONSTANT)
    Q_PROPERTY(QString inviteSub MEMBER inviteSub CONSTANT)
    Q_PROPERTY(QString inviteEmailLabel MEMBER inviteEmailLabel CONSTANT)
    Q_PROPERTY(QString invitePlaceholder MEMBER invitePlaceholder CONSTANT)
    Q_PROPERTY(QString inviteButton MEMBER inviteButton CONSTANT)
    Q_PROPERTY(QString labelPlaceholder MEMBER labelPlaceholder CONSTANT)
    Q_PROPERTY(QString addTitle MEMBER addTitle CONSTANT)
    Q_PROPERTY(QString askTitle MEMBER askTitle CONSTANT)
    Q_PROPERTY(QString askSub MEMBER askSub CONSTANT)
    Q_PROPERTY(QString controlsTitle MEMBER controlsTitle CONSTANT)
    Q_PROPERTY(QString boundaryTitle MEMBER boundaryTitle CONSTANT)
    Q_PROPERTY(QString boundarySub MEMBER boundarySub CONSTANT)
    Q_PROPERTY(QString lockedLabel MEMBER lockedLabel CONSTANT)
    Q_PROPERTY(QString passwordTitle MEMBER passwordTitle CONSTANT)
    Q_PROPERTY(QString passwordSub MEMBER passwordSub CONSTANT)
    Q_PROPERTY(QString changeTitle MEMBER changeTitle CONSTANT)
    Q_PROPERTY(QString removalTitle MEMBER removalTitle CONSTANT)

public:
    QString title = QStringLiteral("SafeKeeper");
    QString resumeTitle = QStringLiteral("Switch protection back on now");
    QString testAlertTitle = QStringLiteral("Send a test alert");
    QString inviteTitle = QStringLiteral("Invite your steward");
    QString inviteSub =
        QStringLiteral("They confirm by email. After that, every protection alert from "
                       "this computer reaches them.");
    // The invitation's address field's name for a screen reader; the placeholder
    // is its example.
    QString inviteEmailLabel = QStringLiteral("Your steward's email address");
    QString invitePlaceholder = QStringLiteral("steward@example.com");
    QString inviteButton = QStringLiteral("Invite");
    QString labelPlaceholder = QStringLiteral("Name this computer (optional)");
    QString addTitle = QStringLiteral("Add someone to your circle");
    QString askTitle = QStringLiteral("Ask your steward");
    QString askSub = QStringLiteral("For a pause, or to remove Steward");
    QString controlsTitle = QStringLiteral("What your steward controls");
    QString boundaryTitle = QStringLiteral("Removing a boundary");
    QString boundarySub = QStringLiteral("Needs the steward password");
    QString lockedLabel = QStringLiteral("Locked");
    QString passwordTitle = QStringLiteral("The steward password");
    QString passwordSub = QStringLiteral("Separate from your computer's login");
    QString changeTitle = QStringLiteral("Change");
    QString removalTitle = QStringLiteral("Removing Steward");
};

// The SafeKeeper page: its texts and states, and its own actions (resume,
// withdraw a request, the test alert). The view re-derives on every change the
// engine publishes and signals only when something it shows has changed.
class SafeKeeperPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::SafeKeeperViewState view READ view NOTIFY viewChanged)

    Q_PROPERTY(steward::SafeKeeperTexts texts READ texts CONSTANT)

public:
    explicit SafeKeeperPresenter(QObject* parent = nullptr);

    const SafeKeeperViewState& view() const { return view_; }
    static SafeKeeperTexts texts() { return {}; }

    // "Invite" on the invite card: anything but spaces and tabs, and no
    // control character, which no address holds and no script should get.
    Q_INVOKABLE static bool canInvite(const QString& address);

    // The invite card's own invitation of the typed address as steward, for a
    // host that hands the page no invite of its own: the address trimmed of
    // spaces and tabs, as one address; false (nothing sent) for a blank text
    // or one holding a control character.
    Q_INVOKABLE bool enroll(const QString& typed, const QString& deviceLabel);

    // "Switch protection back on now".
    Q_INVOKABLE void resume();
    // "Withdraw the request" and "Ask again".
    Q_INVOKABLE void withdraw();
    // "Send a test alert".
    Q_INVOKABLE void sendTestAlert();
    // Derives the view again (the engine's own changes do this by themselves).
    Q_INVOKABLE void update();

signals:
    void viewChanged();

private:
    void follow() override;
    void postAndWait(const QString& action);

    SafeKeeperViewState view_;
};

// The fixed texts of the request panel.
struct AskPanelTexts {
    Q_GADGET
    QML_VALUE_TYPE(askPanelTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString reasonPlaceholder MEMBER reasonPlaceholder CONSTANT)
    Q_PROPERTY(QString pauseTitle MEMBER pauseTitle CONSTANT)
    Q_PROPERTY(QString removeTitle MEMBER removeTitle CONSTANT)
    Q_PROPERTY(QString note MEMBER note CONSTANT)

public:
    QString title = QStringLiteral("Ask your steward");
    QString sub =
        QStringLiteral("They decide. Nothing changes on this computer unless they agree.");
    QString reasonPlaceholder = QStringLiteral("Why are you asking? (optional, they'll see this)");
    QString pauseTitle = QStringLiteral("Ask to pause");
    QString removeTitle = QStringLiteral("Ask to remove");
    QString note =
        QStringLiteral("A pause switches itself back on when it ends. Removing Steward is "
                       "permanent, so it always waits out the delay first. Protection stays "
                       "on the whole time.");
};

// The request panel ("Ask your steward"): a pause or a removal, with an
// optional reason. `finished` follows once the engine's request has returned,
// whatever came of it; the panel closes on it.
class AskPanelPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSteward READ hasSteward WRITE setHasSteward NOTIFY hasStewardChanged)
    Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY buttonsEnabledChanged)

    Q_PROPERTY(steward::AskPanelTexts texts READ texts CONSTANT)

public:
    explicit AskPanelPresenter(QObject* parent = nullptr);

    bool hasSteward() const { return hasSteward_; }
    void setHasSteward(bool value);
    bool buttonsEnabled() const;
    static AskPanelTexts texts() { return {}; }

    // "Ask to pause" and "Ask to remove": the reason goes as typed.
    Q_INVOKABLE void askToPause(const QString& reason);
    Q_INVOKABLE void askToRemove(const QString& reason);

signals:
    void hasStewardChanged();
    void buttonsEnabledChanged();
    void finished();

private:
    void follow() override;
    // Tells the view when the buttons were enabled and now aren't, or the
    // other way round.
    void publishButtons();
    void ask(RemovalRequest::Kind kind, const QString& reason);

    bool hasSteward_ = false;
    bool buttonsShown_ = false;
};

// The fixed texts of the invitation panel.
struct AddPersonPanelTexts {
    Q_GADGET
    QML_VALUE_TYPE(addPersonPanelTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString emailLabel MEMBER emailLabel CONSTANT)
    Q_PROPERTY(QString emailPlaceholder MEMBER emailPlaceholder CONSTANT)
    Q_PROPERTY(QString inviteTitle MEMBER inviteTitle CONSTANT)

public:
    QString title = QStringLiteral("Add someone to your circle");
    // The address field's name for a screen reader; the placeholder is its example.
    QString emailLabel = QStringLiteral("Their email address");
    QString emailPlaceholder = QStringLiteral("name@example.com");
    QString inviteTitle = QStringLiteral("Invite");
};

// The invitation panel ("Add someone to your circle"): a circle member or
// another steward, by one address.
class AddPersonPanelPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString sub READ sub NOTIFY roleChanged)
    Q_PROPERTY(QVariantList roles READ roles CONSTANT)

    Q_PROPERTY(steward::AddPersonPanelTexts texts READ texts CONSTANT)

public:
    explicit AddPersonPanelPresenter(QObject* parent = nullptr);

    QString role() const { return role_; }
    void setRole(const QString& role);
    QString sub() const;
    static QVariantList roles();
    static AddPersonPanelTexts texts() { return {}; }

    // "Invite" is offered once the text as typed holds an at sign.
    Q_INVOKABLE static bool canInvite(const QString& typed);
    // What goes to the service for the typed text and role: the address
    // trimmed of spaces and tabs, ":member" after it for a member; nothing for
    // an address without an at sign, with a colon or comma (which would make
    // it several addresses or a role), or with a control character.
    static std::optional<QString> inviteTarget(const QString& typed, const QString& role);
    // Starts the invitation; false (and nothing sent) when the text is refused.
    Q_INVOKABLE bool invite(const QString& typed, const QString& deviceLabel);

signals:
    // The role chosen, and the line that explains it.
    void roleChanged();
    void finished();

private:
    QString role_ = QStringLiteral("member");
};

} // namespace steward
