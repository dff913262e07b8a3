#pragma once

#include "Home/HomePresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace steward {

// A step of the exercise (CycleFlow.qml): its presenter lives as long as its
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in the presenter's `text` value; what the
// person writes stays in it and is never logged.

// The fixed texts of the reach-out step.
struct ReachOutTexts {
    Q_GADGET
    QML_VALUE_TYPE(reachOutTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString placeholder MEMBER placeholder CONSTANT)
    Q_PROPERTY(QString copy MEMBER copy CONSTANT)
    Q_PROPERTY(QString failed MEMBER failed CONSTANT)
    Q_PROPERTY(QString hold MEMBER hold CONSTANT)
    Q_PROPERTY(QString ratingTitle MEMBER ratingTitle CONSTANT)
    Q_PROPERTY(QString quiet MEMBER quiet CONSTANT)
    Q_PROPERTY(QString stillStrong MEMBER stillStrong CONSTANT)
    Q_PROPERTY(QString strongLine MEMBER strongLine CONSTANT)
    Q_PROPERTY(QString through MEMBER through CONSTANT)
    Q_PROPERTY(QString again MEMBER again CONSTANT)

public:
    QString title = QStringLiteral("Reach one person");
    QString sub = QStringLiteral("Nothing is sent until you send it.");
    QString placeholder = QStringLiteral("Your message");
    QString copy = QStringLiteral("Copy message");
    QString failed =
        QStringLiteral("That didn\u2019t send. Try again, or copy it and send it another way.");
    QString hold = QStringLiteral("I\u2019ll hold the line alone for now");
    QString ratingTitle = QStringLiteral("How strong is the urge now?");
    QString quiet = QStringLiteral("Quiet");
    QString stillStrong = QStringLiteral("Still strong");
    QString strongLine =
        QStringLiteral("Some waves take longer. You didn\u2019t fail; you\u2019re still here, "
                       "still not acting on it.");
    QString through = QStringLiteral("I\u2019m through it");
    QString again = QStringLiteral("Go round again");
};

// Step 3: a message to one person, sent to the circle or copied, then how
// strong the urge is now. Only a message the person sends leaves here.
class ReachOutPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::HomePresenter* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool canMessageCircle READ canMessageCircle NOTIFY canMessageCircleChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString reached READ reached NOTIFY reachedChanged)
    Q_PROPERTY(bool hasReached READ hasReached NOTIFY reachedChanged)
    Q_PROPERTY(int rating READ rating WRITE rate NOTIFY ratingChanged)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY sendingChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY sendEnabledChanged)
    Q_PROPERTY(bool copyPrimary READ copyPrimary NOTIFY canMessageCircleChanged)
    Q_PROPERTY(bool strong READ strong NOTIFY strongChanged)
    Q_PROPERTY(steward::ReachOutTexts text READ text CONSTANT)

public:
    explicit ReachOutPresenter(QObject* parent = nullptr);

    static QString prefilled();
    HomePresenter* home() const { return home_; }
    void setHome(HomePresenter* home);
    QString message() const { return message_; }
    void setMessage(const QString& message);
    bool canMessageCircle() const;
    bool sending() const { return sending_; }
    bool failed() const { return failed_; }
    QString reached() const { return reached_.value_or(QString()); }
    bool hasReached() const { return reached_.has_value(); }
    int rating() const { return rating_; } // 0 while none
    QString sendTitle() const;
    bool sendEnabled() const;
    bool copyPrimary() const { return !canMessageCircle(); }
    // 4 or more: "Go round again" leads and the extra line shows.
    bool strong() const { return rating_ >= 4; }
    static ReachOutTexts text() { return {}; }

    Q_INVOKABLE void send();
    // The view puts the message on the clipboard; this records the outcome.
    Q_INVOKABLE void copied();
    Q_INVOKABLE void holdAlone();
    Q_INVOKABLE void rate(int rating);

signals:
    void homeChanged();
    void messageChanged();
    // Whether the circle can be messaged, and so which action leads.
    void canMessageCircleChanged();
    // A message on its way, and the send button's title that says so.
    void sendingChanged();
    void failedChanged();
    // What came of reaching out, once something did.
    void reachedChanged();
    void ratingChanged();
    void strongChanged();
    void sendEnabledChanged();
    void words(const QString& text);

private:
    // What the view was last told.
    struct Shown {
        QString message;
        bool canMessageCircle = false;
        bool sending = false;
        bool failed = false;
        std::optional<QString> reached;
        int rating = 0;
        bool strong = false;
        bool sendEnabled = false;
    };
    Shown current() const {
        return {message_, canMessageCircle(), sending_,     failed_, reached_,
                rating_,  strong(),           sendEnabled()};
    }
    void publish();

    QPointer<HomePresenter> home_;
    QString message_;
    bool sending_ = false;
    bool failed_ = false;
    std::optional<QString> reached_;
    int rating_ = 0;
    Shown shown_;
};

} // namespace steward
