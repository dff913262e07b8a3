#pragma once

#include "Circle/ActivityFeed.h"
#include "StewardKit/Models.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Onboarding/SignInForm.h"
#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "Support/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <tuple>

class QSettings;

namespace steward {

// One message of the conversation as the chat shows it.
struct CircleMessageRow {
    Q_GADGET
    Q_PROPERTY(QString messageID MEMBER messageID)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString author MEMBER author)
    Q_PROPERTY(bool isMine MEMBER isMine)
    Q_PROPERTY(bool badge MEMBER badge)
    Q_PROPERTY(bool partnerRole MEMBER partnerRole)
    Q_PROPERTY(QString time MEMBER time)

public:
    QString messageID;
    QString body;
    QString author;
    bool isMine = false;
    bool badge = false;
    bool partnerRole = false;
    QString time;
    bool operator==(const CircleMessageRow&) const = default;
};

// The colour of an activity row's symbol disc: an alert, something of this
// computer's, or something from the circle. QML reads them as
// `ActivityTone.Attention`.
namespace ActivityTone {
Q_NAMESPACE
QML_ELEMENT
enum class Tone { Attention, Mine, Circle };
Q_ENUM_NS(Tone)
} // namespace ActivityTone

// One row of the activity feed.
struct CircleActivityRow {
    Q_GADGET
    Q_PROPERTY(QString activityID MEMBER activityID)
    Q_PROPERTY(QString headline MEMBER headline)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(bool hasPerson MEMBER hasPerson)
    Q_PROPERTY(QString personLine MEMBER personLine)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(steward::ActivityTone::Tone tone MEMBER tone)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool pending MEMBER pending)

public:
    QString activityID;
    QString headline;
    QString detail;
    bool hasPerson = false;
    QString personLine;
    QString symbol;
    ActivityTone::Tone tone = ActivityTone::Tone::Circle;
    QString time;
    bool pending = false;
    bool operator==(const CircleActivityRow&) const = default;
};

// One reported site.
struct CircleReportRow {
    Q_GADGET
    Q_PROPERTY(QString reportID MEMBER reportID)
    Q_PROPERTY(QString domain MEMBER domain)
    Q_PROPERTY(QString line MEMBER line)

public:
    QString reportID;
    QString domain;
    QString line;
    bool operator==(const CircleReportRow&) const = default;
};

// One person of the circle in the header's row of avatars, known by address.
struct CirclePersonRow {
    Q_GADGET
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString initials MEMBER initials)
    Q_PROPERTY(bool pending MEMBER pending)
    Q_PROPERTY(QString photo MEMBER photo)

public:
    QString address;
    QString initials;
    bool pending = false;
    QString photo;
    bool operator==(const CirclePersonRow&) const = default;
};

// One conversation the reader can switch to, known by its owner.
struct CircleOwnerRow {
    Q_GADGET
    Q_PROPERTY(QString owner MEMBER owner)
    Q_PROPERTY(QString title MEMBER title)

public:
    QString owner;
    QString title;
    bool operator==(const CircleOwnerRow&) const = default;
};

// The fixed texts of the support-circle screen.
struct CirclePresenterTexts {
    Q_GADGET
    QML_VALUE_TYPE(circlePresenterTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString invite MEMBER invite CONSTANT)
    Q_PROPERTY(QString switchLabel MEMBER switchLabel CONSTANT)
    Q_PROPERTY(QString switchName MEMBER switchName CONSTANT)
    Q_PROPERTY(QString choosePerson MEMBER choosePerson CONSTANT)
    Q_PROPERTY(QString chatEmptyTitle MEMBER chatEmptyTitle CONSTANT)
    Q_PROPERTY(QString chatEmptyBody MEMBER chatEmptyBody CONSTANT)
    Q_PROPERTY(QString chatEmptyBodyEarlier MEMBER chatEmptyBodyEarlier CONSTANT)
    Q_PROPERTY(QString linkTitle MEMBER linkTitle CONSTANT)
    Q_PROPERTY(QString linkBody MEMBER linkBody CONSTANT)
    Q_PROPERTY(QString linkBodyEarlier MEMBER linkBodyEarlier CONSTANT)
    Q_PROPERTY(QString notNow MEMBER notNow CONSTANT)
    Q_PROPERTY(QString linkFailure MEMBER linkFailure CONSTANT)
    Q_PROPERTY(QString prompt MEMBER prompt CONSTANT)
    Q_PROPERTY(QString send MEMBER send CONSTANT)
    Q_PROPERTY(QString signOut MEMBER signOut CONSTANT)
    Q_PROPERTY(QString activityEmptyTitle MEMBER activityEmptyTitle CONSTANT)
    Q_PROPERTY(QString activityEmptyBody MEMBER activityEmptyBody CONSTANT)
    Q_PROPERTY(QString badge MEMBER badge CONSTANT)
    Q_PROPERTY(QString queued MEMBER queued CONSTANT)
    Q_PROPERTY(QString composerHint MEMBER composerHint CONSTANT)
    Q_PROPERTY(QString messagesName MEMBER messagesName CONSTANT)
    Q_PROPERTY(QString activityName MEMBER activityName CONSTANT)
    Q_PROPERTY(QString reportsName MEMBER reportsName CONSTANT)

public:
    QString title = QStringLiteral("Support Circle");
    QString invite = QStringLiteral("Invite");
    QString switchLabel = QStringLiteral("Switch");
    QString switchName = QStringLiteral("Choose whose circle");
    QString choosePerson = QStringLiteral("Choose a person");
    QString chatEmptyTitle = QStringLiteral("No messages yet");
    QString chatEmptyBody = QStringLiteral("This is where you and the people supporting you talk.");
    QString chatEmptyBodyEarlier =
        QStringLiteral("This is where you and the people supporting you talk. Protection "
                       "updates appear here too.");
    QString linkTitle = QStringLiteral("Link this computer to your account");
    QString linkBody =
        QStringLiteral("So your own protection updates show up here. Needs your administrator "
                       "password once, and doesn't change what's blocked.");
    QString linkBodyEarlier =
        QStringLiteral("So your own protection updates show up here. Needs your administrator "
                       "password once, and doesn't change what is blocked.");
    QString notNow = QStringLiteral("Not now");
    QString linkFailure =
        QStringLiteral("That didn't link. Either the password prompt was cancelled, or this "
                       "computer couldn't reach Steward. Nothing else has changed.");
    QString prompt = QStringLiteral("Write a message");
    QString send = QStringLiteral("Send");
    QString signOut = QStringLiteral("Sign out");
    QString activityEmptyTitle = QStringLiteral("Nothing to show yet");
    QString activityEmptyBody =
        QStringLiteral("Protection changes and alerts from every device in your circle appear "
                       "here.");
    QString badge = QStringLiteral("steward");
    QString queued = QStringLiteral("Queued");
    QString composerHint = QStringLiteral("Return sends, Shift+Return starts a new line");
    // The lists, which the keyboard scrolls, as assistive technology names them.
    QString messagesName = QStringLiteral("Messages");
    QString activityName = QStringLiteral("Activity");
    QString reportsName = QStringLiteral("Reported sites");
};

// Every text, flag and list of the support-circle screen (and of the
// single-pane layout only the stills draw, Tests/Stills/CircleView.qml): the conversation, the
// activity feed, the site reports, the people of the circle, the offer to link this computer and
// the composer. The lists change row by row, so a poll never moves what the reader sees; each group
// of values signals only when one of its values changed.
class CirclePresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Pane pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(QString draftNote READ draftNote NOTIFY draftChanged)
    Q_PROPERTY(bool linking READ linking NOTIFY linkChanged)
    Q_PROPERTY(bool linkFailed READ linkFailed NOTIFY linkChanged)
    Q_PROPERTY(bool showLinkOffer READ showLinkOffer NOTIFY linkChanged)
    Q_PROPERTY(QString linkButton READ linkButton NOTIFY linkChanged)

    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY conversationChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY conversationChanged)
    Q_PROPERTY(QString selectedOwner READ selectedOwner NOTIFY conversationChanged)
    Q_PROPERTY(steward::RecordListModel* people READ people CONSTANT)
    Q_PROPERTY(bool showsMenu READ showsMenu NOTIFY ownersChanged)
    Q_PROPERTY(steward::RecordListModel* owners READ owners CONSTANT)
    Q_PROPERTY(QStringList ownerIDs READ ownerIDs NOTIFY ownersChanged)
    // What the conversation menu shows for each of `ownerIDs`, in the same order.
    Q_PROPERTY(QStringList ownerTitles READ ownerTitles NOTIFY ownersChanged)
    Q_PROPERTY(QString offlineNote READ offlineNote NOTIFY offlineNoteChanged)
    Q_PROPERTY(QString reportsEmptyTitle READ reportsEmptyTitle NOTIFY signedInChanged)
    Q_PROPERTY(QString reportsEmptyBody READ reportsEmptyBody NOTIFY signedInChanged)

    Q_PROPERTY(steward::RecordListModel* messages READ messages CONSTANT)
    Q_PROPERTY(steward::RecordListModel* activity READ activity CONSTANT)
    Q_PROPERTY(steward::RecordListModel* reports READ reports CONSTANT)

    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(steward::CirclePresenterTexts texts READ texts CONSTANT)
    // The screen's sign-in form, kept while the screen lives.
    Q_PROPERTY(steward::SignInForm* signInForm READ signInForm CONSTANT)

public:
    // The tab shown; the tabs' values are these.
    enum class Pane { Chat, Activity, Reports };
    Q_ENUM(Pane)

    explicit CirclePresenter(QObject* parent = nullptr);

    // Where this computer's label is read; the user's settings by default.
    void setSettings(QSettings* settings);

    Pane pane() const { return pane_; }
    void setPane(Pane pane);
    QString draft() const { return draft_; }
    void setDraft(const QString& draft);
    bool canSend() const;
    QString draftNote() const;
    bool linking() const { return linking_; }
    bool linkFailed() const { return linkFailed_; }
    bool showLinkOffer() const { return linkOffer_; }
    QString linkButton() const;

    bool signedIn() const;
    QString subtitle() const;
    QString selectedTitle() const;
    QString selectedOwner() const;
    RecordListModel* people() const { return people_; }
    bool showsMenu() const;
    RecordListModel* owners() const { return owners_; }
    // The conversations the reader can switch to, by owner, and their titles.
    QStringList ownerIDs() const;
    QStringList ownerTitles() const;
    QString offlineNote() const;
    QString reportsEmptyTitle() const;
    QString reportsEmptyBody() const;

    RecordListModel* messages() const { return messages_; }
    RecordListModel* activity() const { return activity_; }
    RecordListModel* reports() const { return reports_; }
    // Whoever reaches the circle signed out set it up with an account, or
    // just signed out of one: the form opens on signing in, and goes back to
    // it at every sign-out.
    SignInForm* signInForm() const { return signInForm_; }
    static QVariantList tabs();
    static CirclePresenterTexts texts() { return {}; }

    Q_INVOKABLE void sendDraft();
    Q_INVOKABLE void link();
    Q_INVOKABLE void dismissLink();
    Q_INVOKABLE void selectConversation(const QString& owner);
    Q_INVOKABLE void signOut();
    // Re-reads every store now (the stores' signals do this by themselves).
    Q_INVOKABLE void update();

    // ---- rules, pure
    struct Person {
        QString id;
        QString initials;
        bool pending = false;
        bool operator==(const Person&) const = default;
    };
    // Stewards then members; an address listed twice (in any letter case)
    // shows once, where it first stands.
    static QList<Person> peopleOf(const RelayState& relay);
    static bool linkOfferShown(bool dismissed, bool signedIn, bool markerExists, bool ownsADevice);
    static QString reportLine(const SiteReport& report, const std::optional<QString>& deviceLabel,
                              const QString& when);
    // The "steward" badge: someone else's message written as a supporter.
    static bool showsBadge(bool isMine, const QString& authorRole);
    // The symbol disc of an activity row: symbol and tone.
    static QString activitySymbol(const ActivityItem& item);
    static ActivityTone::Tone activityTone(const ActivityItem& item);

signals:
    void paneChanged();
    void draftChanged();
    void linkChanged();
    // Signed in or out: the reports' empty texts follow.
    void signedInChanged();
    // The conversation shown: its owner, its title and the subtitle.
    void conversationChanged();
    // The conversations the reader can switch to, and the menu that offers them.
    void ownersChanged();
    void offlineNoteChanged();
    // A message left the composer for good, or came back to it.
    void sendFinished(bool sent);
    // The Activity pane is on screen, newly or with new entries of the log.
    void activityShown();

private:
    void follow() override;
    void setLinkState(bool linking, bool failed);
    QString thisDeviceLabel() const;
    bool ownsADevice() const;
    bool relayMarkerExists() const;
    bool linkOfferNow() const;
    // The lists and the link offer, each telling its view only of a change.
    void updateRows();

    // What the view was last told.
    struct Told {
        bool signedIn = false;
        std::tuple<QString, QString, QString> conversation;
        std::tuple<bool, QStringList, QStringList> owners;
        QString offlineNote;
    };
    Told told_;

    QSettings* settings_ = nullptr;

    Pane pane_ = Pane::Chat;
    QString draft_;
    bool linking_ = false;
    bool linkFailed_ = false;
    bool linkDismissed_ = false;
    bool linkOffer_ = false;

    RecordListModel* messages_;
    RecordListModel* activity_;
    RecordListModel* reports_;
    RecordListModel* people_;
    RecordListModel* owners_;
    SignInForm* signInForm_;
};

} // namespace steward
