#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Home/HomeRules.h"
#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "Protection/Protection.h"
#include "Support/RecordListModel.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <tuple>
#include <utility>

namespace steward {

// The fixed texts of the Home section.
struct HomeTexts {
    Q_GADGET
    QML_VALUE_TYPE(homeTexts)
    Q_PROPERTY(QString devices MEMBER devices CONSTANT)
    Q_PROPERTY(QString blocked MEMBER blocked CONSTANT)
    Q_PROPERTY(QString circleTitle MEMBER circleTitle CONSTANT)
    Q_PROPERTY(QString circleInvite MEMBER circleInvite CONSTANT)

public:
    QString devices = QStringLiteral("Devices");
    QString blocked = QStringLiteral("Blocked");
    QString circleTitle = QStringLiteral("Your circle");
    QString circleInvite = QStringLiteral("Invite someone to stand with you.");
};

// One person on the circle card, known by address.
struct HomeMemberRow {
    Q_GADGET
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString initials MEMBER initials)
    Q_PROPERTY(bool pending MEMBER pending)
    Q_PROPERTY(QString photo MEMBER photo)

public:
    QString email;
    QString initials;
    bool pending = false;
    QString photo;
    bool operator==(const HomeMemberRow&) const = default;
};

// Everything the Home section shows and does: the greeting, the status card
// (protection at rest, the exercise's progress in a cycle), the stat and
// circle cards, the status button, and the choreography between the two
// modes on the injected scheduler. The view lays these out and forwards
// clicks; what the person writes in the exercise never passes through here
// except the message they choose to send to their circle.
class HomePresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    Q_PROPERTY(QString greeting READ greeting NOTIFY greetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY headlineChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY headlineChanged)
    Q_PROPERTY(QString statusAccessibleName READ statusAccessibleName NOTIFY headlineChanged)
    Q_PROPERTY(steward::ProtectionState::Value protectionState READ protectionState NOTIFY
                   protectionStateChanged)
    Q_PROPERTY(QString devicesValue READ devicesValue NOTIFY devicesChanged)
    Q_PROPERTY(QString devicesNote READ devicesNote NOTIFY devicesChanged)
    Q_PROPERTY(QString blockedValue READ blockedValue NOTIFY blockedChanged)
    Q_PROPERTY(QString blockedNote READ blockedNote NOTIFY blockedChanged)
    Q_PROPERTY(bool statusButtonVisible READ statusButtonVisible NOTIFY statusButtonChanged)
    Q_PROPERTY(QString statusButtonTitle READ statusButtonTitle NOTIFY statusButtonChanged)
    Q_PROPERTY(bool statusButtonPrimary READ statusButtonPrimary NOTIFY statusButtonChanged)
    Q_PROPERTY(bool statusButtonEnabled READ statusButtonEnabled NOTIFY statusButtonEnabledChanged)
    Q_PROPERTY(steward::RecordListModel* members READ membersModel CONSTANT)
    Q_PROPERTY(bool canMessageCircle READ canMessageCircle NOTIFY canMessageCircleChanged)
    Q_PROPERTY(steward::HomeTexts texts READ texts CONSTANT)

    Q_PROPERTY(bool inCycle READ inCycle NOTIFY inCycleChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool homeShown READ homeShown NOTIFY homeShownChanged)
    Q_PROPERTY(bool flowShown READ flowShown NOTIFY flowShownChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY progressShownChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int round READ round NOTIFY roundChanged)
    Q_PROPERTY(int wins READ winsValue NOTIFY winsChanged) // 0 while absent
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(bool stamped READ stamped NOTIFY progressChanged)
    // Milliseconds of the mode changes' animations (all 10 under reduce motion).
    Q_PROPERTY(int homeFadeOut READ homeFadeOut NOTIFY reduceMotionChanged)
    Q_PROPERTY(int homeFadeIn READ homeFadeIn NOTIFY reduceMotionChanged)
    Q_PROPERTY(int flowFadeIn READ flowFadeIn NOTIFY reduceMotionChanged)
    Q_PROPERTY(int flowFadeOut READ flowFadeOut NOTIFY reduceMotionChanged)
    Q_PROPERTY(int markDelay READ markDelay NOTIFY reduceMotionChanged)
    Q_PROPERTY(int markChange READ markChange NOTIFY reduceMotionChanged)

public:
    explicit HomePresenter(QObject* parent = nullptr);
    ~HomePresenter() override;

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    // The clock and timers: the account store's when there is one.
    Scheduler& scheduler() const;
    // The system user's full name, for the greeting when nobody is signed in.
    void setFullUserName(const QString& name);
    static QString systemFullUserName();

    QString greeting() const;
    Headline headline() const;
    QString title() const { return headline().title; }
    QString detail() const { return headline().detail; }
    QString statusAccessibleName() const;
    ProtectionState::Value protectionState() const;
    int deviceCount() const;
    QString devicesValue() const { return QString::number(deviceCount()); }
    QString devicesNote() const;
    QString blockedValue() const;
    QString blockedNote() const;
    home::StatusButton statusButton() const;
    bool statusButtonVisible() const {
        return statusButton().kind != home::StatusButton::Kind::none;
    }
    QString statusButtonTitle() const { return statusButton().title; }
    bool statusButtonPrimary() const { return statusButton().primary; }
    bool statusButtonEnabled() const;
    QList<home::Member> members() const;
    RecordListModel* membersModel() const { return members_; }
    bool canMessageCircle() const;
    static HomeTexts texts() { return {}; }

    bool inCycle() const { return cycle_; }
    bool live() const { return live_; }
    bool busy() const { return busy_; }
    bool homeShown() const { return homeShown_; }
    bool flowShown() const { return flowShown_; }
    bool progressShown() const { return progressShown_; }
    int step() const { return step_; }
    int round() const { return round_; }
    std::optional<qint64> wins() const { return wins_; }
    int winsValue() const { return int(wins_.value_or(0)); }
    int progressDone() const { return cycle_ ? std::min(step_, 4) : 0; }
    bool stamped() const { return cycle_ && step_ >= 4; }

    int homeFadeOut() const { return ms(340); }
    int homeFadeIn() const { return ms(420); }
    int flowFadeIn() const { return ms(420); }
    int flowFadeOut() const { return ms(300); }
    int markDelay() const { return ms(120); }
    int markChange() const { return ms(800); }

    // "I need a moment"; ignored while a transition runs or in a cycle.
    Q_INVOKABLE void startCycle();
    // The close button, Escape and the win step's "Done"; ignored while a
    // transition runs or at home.
    Q_INVOKABLE void leaveCycle();
    // The exercise's callbacks.
    Q_INVOKABLE void next();
    Q_INVOKABLE void finish();
    Q_INVOKABLE void again();
    // "Switch back on" or "Check again".
    Q_INVOKABLE void pressStatusButton();
    // The section was shown or went away.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // A message the person chose to send to their own circle.
    void sendToCircle(const QString& text, QObject* context, std::function<void(bool)> done);

signals:
    void reduceMotionChanged();
    void greetingChanged();
    // The status card's title, detail and the name it is read by.
    void headlineChanged();
    void protectionStateChanged();
    // A stat card's value or its note.
    void devicesChanged();
    void blockedChanged();
    // The status button's presence, title or weight.
    void statusButtonChanged();
    void statusButtonEnabledChanged();
    void canMessageCircleChanged();
    void inCycleChanged();
    void liveChanged();
    void busyChanged();
    void homeShownChanged();
    void flowShownChanged();
    void progressShownChanged();
    void stepChanged();
    void roundChanged();
    void winsChanged();
    // The progress marks: how many are done and whether the last is stamped.
    void progressChanged();
    // The host marks the exercise as running and shows the tone behind it;
    // once the exercise has ended (`active` false) the tone means nothing.
    void cycleChanged(bool active, steward::GlowTone::Value tone);
    // The view brings the greeting back to the top.
    void scrollToTop(bool animated);

private:
    int ms(int full) const { return reduceMotion_ ? 10 : full; }
    std::chrono::milliseconds wait(int full) const { return std::chrono::milliseconds(ms(full)); }
    ProtectionInput input() const;
    std::optional<home::AccountInput> account() const;
    void setStep(int step);
    void setRound(int round);
    void setCycle(bool on);
    void follow() override;
    void uploadIfKeyChanged();
    void reevaluate();

    // What the view was last told; each group's signal goes out only when
    // one of its values differs from what it was told.
    struct Shown {
        QString greeting;
        std::tuple<QString, QString, QString> headline;
        ProtectionState::Value protectionState = ProtectionState::Value(0);
        std::pair<QString, QString> devices;
        std::pair<QString, QString> blocked;
        std::tuple<bool, QString, bool> statusButton;
        bool statusButtonEnabled = false;
        bool canMessageCircle = false;
        bool inCycle = false;
        bool live = false;
        bool busy = false;
        bool homeShown = false;
        bool flowShown = false;
        bool progressShown = false;
        int step = 0;
        int round = 0;
        int wins = 0;
        std::pair<int, bool> progress;
    };
    Shown current() const;

    QString fullUserName_;
    bool reduceMotion_ = false;

    bool cycle_ = false;
    bool live_ = true;
    bool homeShown_ = true;
    bool flowShown_ = false;
    bool progressShown_ = false;
    int step_ = 0;
    int round_ = 1;
    std::optional<qint64> wins_;
    bool busy_ = false;
    bool visible_ = false; // between appeared() and disappeared()
    std::optional<QString> uploadKey_;
    RecordListModel* members_;
    Shown shown_;
};

} // namespace steward
