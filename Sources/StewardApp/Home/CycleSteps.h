#pragma once

#include "Home/CycleContent.h"
#include "Home/HomePresenter.h"

#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantMap>

#include <optional>

namespace steward {

// The exercise's presenters. Each step's presenter lives as long as its step
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in each presenter's `text` map; what the
// person writes stays in these objects and is never logged.

// The whole exercise: the crisis card's state and the win step's texts.
class CycleFlowPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool crisisShown READ crisisShown NOTIFY crisisChanged)
    Q_PROPERTY(QString crisisState READ crisisState NOTIFY crisisChanged)
    Q_PROPERTY(QVariantMap text READ text CONSTANT)

public:
    enum class Crisis { hidden, shown, dismissed };

    explicit CycleFlowPresenter(QObject* parent = nullptr) : QObject(parent) {}

    Crisis crisis() const { return crisis_; }
    bool crisisShown() const { return crisis_ == Crisis::shown; }
    QString crisisState() const;
    static QVariantMap text();

    // The crisis test over the words of steps 0 and 3: the card shows the
    // first time they mention self-harm and stays until dismissed; once
    // dismissed it does not come back in this exercise.
    Q_INVOKABLE void testWords(const QString& words);
    Q_INVOKABLE void dismissCrisis();
    // The win step's count line; empty while no win was recorded (0).
    Q_INVOKABLE static QString winLine(int wins);

signals:
    void crisisChanged();

private:
    Crisis crisis_ = Crisis::hidden;
};

// Step 0: naming the feeling, then the breathing guide.
class NameAndBreathePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList chips READ chips CONSTANT)
    Q_PROPERTY(QString feeling READ feeling NOTIFY changed)
    Q_PROPERTY(QString own READ own WRITE setOwn NOTIFY changed)
    Q_PROPERTY(bool breathing READ breathing NOTIFY changed)
    Q_PROPERTY(bool ownVisible READ ownVisible NOTIFY changed)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap text READ text CONSTANT)

public:
    explicit NameAndBreathePresenter(QObject* parent = nullptr) : QObject(parent) {}

    static QStringList chips();
    static QString somethingElse() { return QStringLiteral("Something else"); }
    static QVariantMap text();
    QString feeling() const { return feeling_.value_or(QString()); }
    QString own() const { return own_; }
    void setOwn(const QString& own);
    bool breathing() const { return breathing_; }
    bool ownVisible() const { return feeling_ == somethingElse() && !breathing_; }
    bool nextEnabled() const;

    Q_INVOKABLE void choose(const QString& feeling);
    // "Next: breathe": the own words go to the crisis test, hidden or not.
    Q_INVOKABLE void startBreathing();

signals:
    void changed();
    // What the person wrote, for the crisis test only.
    void words(const QString& text);

private:
    std::optional<QString> feeling_;
    QString own_;
    bool breathing_ = false;
};

// Four slow breaths: in 4 s, hold 4 s, out 6 s, on the Home clock.
class BreatheGuidePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(steward::HomePresenter* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool full READ full NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(QString circleText READ circleText NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    // The circle's growth or shrinking takes the phase's length.
    Q_PROPERTY(int fullChange READ fullChange NOTIFY changed)

public:
    explicit BreatheGuidePresenter(QObject* parent = nullptr) : QObject(parent) {}

    HomePresenter* home() const { return home_; }
    void setHome(HomePresenter* home);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    QString phase() const { return phase_; }
    int count() const { return count_; }
    bool full() const { return full_ && !reduceMotion_; }
    bool done() const { return count_ > 3; }
    QString circleText() const { return done() ? QStringLiteral("Well done") : phase_; }
    QString line() const;
    QString buttonTitle() const;
    int fullChange() const { return full_ ? 4000 : 6000; }

    // Starts the loop once; it ends with this presenter.
    Q_INVOKABLE void run();

signals:
    void homeChanged();
    void changed();

private:
    void breath(int i);

    QPointer<HomePresenter> home_;
    bool reduceMotion_ = false;
    bool running_ = false;
    QString phase_ = QStringLiteral("Breathe in");
    int count_ = 0;
    bool full_ = false;
};

// Step 1: the lie turned over to its truth, then the verse typed out.
class TruthStepPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int card READ card NOTIFY changed)
    Q_PROPERTY(bool flipped READ flipped NOTIFY changed)
    Q_PROPERTY(QString lie READ lie NOTIFY changed)
    Q_PROPERTY(QString truth READ truth NOTIFY changed)
    Q_PROPERTY(QString cardAccessibleName READ cardAccessibleName NOTIFY changed)
    Q_PROPERTY(QString verseText READ verseText NOTIFY changed)
    Q_PROPERTY(QString verseReference READ verseReference NOTIFY changed)
    Q_PROPERTY(bool typing READ typing NOTIFY changed)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool written READ written NOTIFY changed)
    Q_PROPERTY(QVariantMap text READ text CONSTANT)

public:
    // Draws the card and the verse from the system's random source.
    explicit TruthStepPresenter(QObject* parent = nullptr);
    TruthStepPresenter(int card, int verse, QObject* parent = nullptr);

    int card() const { return card_; }
    bool flipped() const { return flipped_; }
    QString lie() const { return CycleContent::lies().at(card_).lie; }
    QString truth() const { return CycleContent::lies().at(card_).truth; }
    QString cardAccessibleName() const;
    int verse() const { return verse_; }
    QString verseText() const { return CycleContent::verses().at(verse_).text; }
    QString verseReference() const;
    bool typing() const { return typing_; }
    QString typed() const { return typed_; }
    void setTyped(const QString& typed);
    double progress() const { return progress(typed_, verseText()); }
    bool written() const { return written(typed_, verseText()); }
    static QVariantMap text();

    // Lower case, letters and numbers only.
    static QString letters(const QString& text);
    // The share of the verse's letters typed in order before the first wrong one.
    static double progress(const QString& typed, const QString& verse);
    // At least 97 % of the letters, compared exactly in whole numbers.
    static bool written(const QString& typed, const QString& verse);

    Q_INVOKABLE void flip();
    Q_INVOKABLE void anotherLie();
    Q_INVOKABLE void startTyping();
    // Fixes the drawn card and verse, for stills.
    Q_INVOKABLE void draw(int card, int verse);

signals:
    void changed();

private:
    int card_ = 0;
    int verse_ = 0;
    bool flipped_ = false;
    bool typing_ = false;
    QString typed_;
};

// Step 2: one movement, done.
class MoveStepPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList moves READ moves CONSTANT)
    Q_PROPERTY(QString choice READ choice WRITE choose NOTIFY changed)
    Q_PROPERTY(bool doneEnabled READ doneEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap text READ text CONSTANT)

public:
    explicit MoveStepPresenter(QObject* parent = nullptr) : QObject(parent) {}
    static QStringList moves() { return CycleContent::moves(); }
    QString choice() const { return choice_; }
    Q_INVOKABLE void choose(const QString& move);
    bool doneEnabled() const { return !choice_.isEmpty(); }
    static QVariantMap text();

signals:
    void changed();

private:
    QString choice_;
};

// Step 3: a message to one person, sent to the circle or copied, then how
// strong the urge is now. Only a message the person sends leaves here.
class ReachOutPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(steward::HomePresenter* home READ home WRITE setHome NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool canMessageCircle READ canMessageCircle NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString reached READ reached NOTIFY changed)
    Q_PROPERTY(bool hasReached READ hasReached NOTIFY changed)
    Q_PROPERTY(int rating READ rating WRITE rate NOTIFY changed)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool copyPrimary READ copyPrimary NOTIFY changed)
    Q_PROPERTY(bool strong READ strong NOTIFY changed)
    Q_PROPERTY(QVariantMap text READ text CONSTANT)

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
    static QVariantMap text();

    Q_INVOKABLE void send();
    // The view puts the message on the clipboard; this records the outcome.
    Q_INVOKABLE void copied();
    Q_INVOKABLE void holdAlone();
    Q_INVOKABLE void rate(int rating);

signals:
    void changed();
    void words(const QString& text);

private:
    QPointer<HomePresenter> home_;
    QString message_;
    bool sending_ = false;
    bool failed_ = false;
    std::optional<QString> reached_;
    int rating_ = 0;
};

} // namespace steward
