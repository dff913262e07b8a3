#pragma once

#include "Home/CycleContent.h"
#include "Home/HomePresenter.h"

#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace steward {

// The exercise's presenters. Each step's presenter lives as long as its step
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in each presenter's `text` value; what the
// person writes stays in these objects and is never logged.

// The fixed texts of the exercise's frame: the crisis panel and the win step.
struct CycleFlowTexts {
    Q_GADGET
    QML_VALUE_TYPE(cycleFlowTexts)
    Q_PROPERTY(QString crisisTitle MEMBER crisisTitle CONSTANT)
    Q_PROPERTY(QString crisisBody MEMBER crisisBody CONSTANT)
    Q_PROPERTY(QString call MEMBER call CONSTANT)
    Q_PROPERTY(QString textLine MEMBER textLine CONSTANT)
    Q_PROPERTY(QString callLink MEMBER callLink CONSTANT)
    Q_PROPERTY(QString textLink MEMBER textLink CONSTANT)
    Q_PROPERTY(QString crisisNote MEMBER crisisNote CONSTANT)
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    Q_PROPERTY(QString numberName MEMBER numberName CONSTANT)
    Q_PROPERTY(QString okay MEMBER okay CONSTANT)
    Q_PROPERTY(QString winIntro MEMBER winIntro CONSTANT)
    Q_PROPERTY(QString nextStepLabel MEMBER nextStepLabel CONSTANT)
    Q_PROPERTY(QString nextStep MEMBER nextStep CONSTANT)
    Q_PROPERTY(QString done MEMBER done CONSTANT)

public:
    QString crisisTitle =
        QStringLiteral("It sounds like you might be thinking about hurting yourself.");
    QString crisisBody =
        QStringLiteral("That\u2019s bigger than this exercise, and you don\u2019t have to carry it "
                       "alone. You can talk to someone right now, any time, free.");
    QString call = QStringLiteral("Call 988");
    QString textLine = QStringLiteral("Text 988");
    QString callLink = QStringLiteral("tel:988");
    QString textLink = QStringLiteral("sms:988");
    QString crisisNote =
        QStringLiteral("988 is the US Suicide & Crisis Lifeline. Outside the US, call your "
                       "local emergency number.");
    // The number itself, which the person can select and copy when this
    // computer can't call or text it.
    QString number = QStringLiteral("988");
    QString numberName = QStringLiteral("The Lifeline\u2019s number, 988");
    QString callRefused =
        QStringLiteral("Nothing on this computer can make calls. Call 988 from your phone.");
    QString textRefused =
        QStringLiteral("Nothing on this computer can send texts. Text 988 from your phone.");
    QString callHandedOver =
        QStringLiteral("If nothing opened to make the call, call 988 from your phone.");
    QString textHandedOver =
        QStringLiteral("If nothing opened to send the text, text 988 from your phone.");
    QString okay = QStringLiteral("I\u2019m okay, keep going");
    QString winIntro =
        QStringLiteral("Every time you get through without acting on it, the path back gets a "
                       "little quieter.");
    QString nextStepLabel = QStringLiteral("One small next step");
    QString nextStep = QStringLiteral("Drink a glass of water and step outside for a minute.");
    QString done = QStringLiteral("Done");
};

// The whole exercise: the crisis card's state and the win step's texts.
class CycleFlowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool crisisShown READ crisisShown NOTIFY crisisChanged)
    Q_PROPERTY(Crisis crisis READ crisis NOTIFY crisisChanged)
    Q_PROPERTY(QString linkNote READ linkNote NOTIFY linkNoteChanged)
    Q_PROPERTY(steward::CycleFlowTexts text READ text CONSTANT)

public:
    enum class Crisis { Hidden, Shown, Dismissed };
    Q_ENUM(Crisis)
    enum class Link { Call, Text };
    Q_ENUM(Link)

    explicit CycleFlowPresenter(QObject* parent = nullptr) : QObject(parent) {}

    Crisis crisis() const { return crisis_; }
    bool crisisShown() const { return crisis_ == Crisis::Shown; }
    static CycleFlowTexts text() { return {}; }

    // The crisis test over the words of steps 0 and 3: the card shows the
    // first time they mention self-harm and stays until dismissed; once
    // dismissed it does not come back in this exercise.
    Q_INVOKABLE void testWords(const QString& words);
    Q_INVOKABLE void dismissCrisis();
    // The crisis card's call or text button: the link to hand to the
    // desktop when it has an app for such links. With none, empty: nothing
    // is opened (the desktop would fall back to the web browser) and the
    // card says so beside the number.
    Q_INVOKABLE QString linkToOpen(steward::CycleFlowPresenter::Link link);
    // The crisis card's call or text link went to the desktop, which took
    // it (`opened`) or had nothing to open it with. Either way the card
    // shows the number to use from a phone: a desktop that takes a phone
    // link may still have no app that places calls or sends texts.
    Q_INVOKABLE void linkTried(steward::CycleFlowPresenter::Link link, bool opened);
    // What the card says under its buttons after a link was tried; empty
    // before.
    QString linkNote() const { return linkNote_; }
    // The win step's count line; empty while no win was recorded (0).
    Q_INVOKABLE static QString winLine(int wins);

signals:
    void crisisChanged();
    void linkNoteChanged();

private:
    Crisis crisis_ = Crisis::Hidden;
    QString linkNote_;
};

// The fixed texts of the naming step.
struct NameAndBreatheTexts {
    Q_GADGET
    QML_VALUE_TYPE(nameAndBreatheTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString placeholder MEMBER placeholder CONSTANT)
    Q_PROPERTY(QString next MEMBER next CONSTANT)

public:
    QString title = QStringLiteral("What are you feeling?");
    QString sub =
        QStringLiteral("Naming it takes some of its power. There\u2019s no wrong answer.");
    QString placeholder = QStringLiteral("In your own words\u2026");
    QString next = QStringLiteral("Next: breathe");
};

// Step 0: naming the feeling, then the breathing guide.
class NameAndBreathePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList chips READ chips CONSTANT)
    Q_PROPERTY(QString feeling READ feeling NOTIFY feelingChanged)
    Q_PROPERTY(QString own READ own WRITE setOwn NOTIFY ownChanged)
    Q_PROPERTY(bool breathing READ breathing NOTIFY breathingChanged)
    Q_PROPERTY(bool ownVisible READ ownVisible NOTIFY ownVisibleChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(steward::NameAndBreatheTexts text READ text CONSTANT)

public:
    explicit NameAndBreathePresenter(QObject* parent = nullptr)
        : QObject(parent), shown_(current()) {}

    static QStringList chips();
    static QString somethingElse() { return QStringLiteral("Something else"); }
    static NameAndBreatheTexts text() { return {}; }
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
    void feelingChanged();
    void ownChanged();
    void breathingChanged();
    void ownVisibleChanged();
    void nextEnabledChanged();
    // What the person wrote, for the crisis test only.
    void words(const QString& text);

private:
    // What the view was last told.
    struct Shown {
        QString feeling;
        QString own;
        bool breathing = false;
        bool ownVisible = false;
        bool nextEnabled = false;
    };
    Shown current() const { return {feeling(), own_, breathing_, ownVisible(), nextEnabled()}; }
    void publish();

    std::optional<QString> feeling_;
    QString own_;
    bool breathing_ = false;
    Shown shown_;
};

// Four slow breaths: in 4 s, hold 4 s, out 6 s, on the Home clock.
class BreatheGuidePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::HomePresenter* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool full READ full NOTIFY fullChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    Q_PROPERTY(QString circleText READ circleText NOTIFY circleChanged)
    Q_PROPERTY(QString circleAccessibleName READ circleAccessibleName NOTIFY circleChanged)
    Q_PROPERTY(QString line READ line NOTIFY countChanged)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY doneChanged)
    // The circle's growth or shrinking takes the phase's length.
    Q_PROPERTY(int fullChange READ fullChange NOTIFY fullChanged)

public:
    explicit BreatheGuidePresenter(QObject* parent = nullptr)
        : QObject(parent), shown_(current()) {}

    HomePresenter* home() const { return home_; }
    void setHome(HomePresenter* home);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);
    QString phase() const { return phase_; }
    int count() const { return count_; }
    bool full() const { return full_ && !reduceMotion_; }
    bool done() const { return count_ > 3; }
    QString circleText() const { return done() ? QStringLiteral("Well done") : phase_; }
    QString circleAccessibleName() const {
        return done() ? QStringLiteral("Four breaths done") : phase_;
    }
    QString line() const;
    QString buttonTitle() const;
    int fullChange() const { return full_ ? 4000 : 6000; }

    // Starts the loop once; it ends with this presenter.
    Q_INVOKABLE void run();

signals:
    void homeChanged();
    void reduceMotionChanged();
    void phaseChanged();
    // The breaths taken and the line that counts them.
    void countChanged();
    // The circle at its fullest or not, and how long it takes to get there.
    void fullChanged();
    // All four breaths taken, and the button's title that follows.
    void doneChanged();
    // The words in the circle and the name it is read by.
    void circleChanged();

private:
    // What the view was last told.
    struct Shown {
        bool reduceMotion = false;
        QString phase;
        std::pair<int, QString> count;
        std::pair<bool, int> full;
        std::pair<bool, QString> done;
        std::pair<QString, QString> circle;
    };
    Shown current() const {
        return {reduceMotion_,           phase_,
                {count_, line()},        {full(), fullChange()},
                {done(), buttonTitle()}, {circleText(), circleAccessibleName()}};
    }
    void publish();
    void breath(int i);

    QPointer<HomePresenter> home_;
    bool reduceMotion_ = false;
    bool running_ = false;
    QString phase_ = QStringLiteral("Breathe in");
    int count_ = 0;
    bool full_ = false;
    Shown shown_;
};

// The fixed texts of the truth step.
struct TruthStepTexts {
    Q_GADGET
    QML_VALUE_TYPE(truthStepTexts)
    Q_PROPERTY(QString cardTitle MEMBER cardTitle CONSTANT)
    Q_PROPERTY(QString cardSub MEMBER cardSub CONSTANT)
    Q_PROPERTY(QString lieLabel MEMBER lieLabel CONSTANT)
    Q_PROPERTY(QString truthLabel MEMBER truthLabel CONSTANT)
    Q_PROPERTY(QString another MEMBER another CONSTANT)
    Q_PROPERTY(QString next MEMBER next CONSTANT)
    Q_PROPERTY(QString typeTitle MEMBER typeTitle CONSTANT)
    Q_PROPERTY(QString typeSub MEMBER typeSub CONSTANT)
    Q_PROPERTY(QString placeholder MEMBER placeholder CONSTANT)
    Q_PROPERTY(QString written MEMBER written CONSTANT)
    Q_PROPERTY(QString continueLabel MEMBER continueLabel CONSTANT)
    Q_PROPERTY(QString skip MEMBER skip CONSTANT)

public:
    QString cardTitle = QStringLiteral("Trade the lie for the truth");
    QString cardSub = QStringLiteral("Click the card to turn it over.");
    QString lieLabel = QStringLiteral("THE LIE");
    QString truthLabel = QStringLiteral("THE TRUTH");
    QString another = QStringLiteral("Another lie");
    QString next = QStringLiteral("Next");
    QString typeTitle = QStringLiteral("Write the truth into your hands");
    QString typeSub = QStringLiteral("Type these words. Forming them leaves no room for the urge.");
    QString placeholder = QStringLiteral("Start typing\u2026");
    QString written = QStringLiteral("That\u2019s it. You wrote the truth.");
    QString continueLabel = QStringLiteral("Continue");
    QString skip = QStringLiteral("Skip typing");
};

// Step 1: the lie turned over to its truth, then the verse typed out.
class TruthStepPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int card READ card NOTIFY cardChanged)
    Q_PROPERTY(bool flipped READ flipped NOTIFY flippedChanged)
    Q_PROPERTY(QString lie READ lie NOTIFY cardChanged)
    Q_PROPERTY(QString truth READ truth NOTIFY cardChanged)
    Q_PROPERTY(QString cardAccessibleName READ cardAccessibleName NOTIFY cardAccessibleNameChanged)
    Q_PROPERTY(QString verseText READ verseText NOTIFY verseChanged)
    Q_PROPERTY(QString verseReference READ verseReference NOTIFY verseChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool written READ written NOTIFY writtenChanged)
    Q_PROPERTY(steward::TruthStepTexts text READ text CONSTANT)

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
    static TruthStepTexts text() { return {}; }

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
    // The card drawn, with its lie and its truth.
    void cardChanged();
    void flippedChanged();
    void cardAccessibleNameChanged();
    // The verse drawn, with its words and its reference.
    void verseChanged();
    void typingChanged();
    void typedChanged();
    void progressChanged();
    void writtenChanged();

private:
    // What the view was last told.
    struct Shown {
        int card = 0;
        bool flipped = false;
        QString cardAccessibleName;
        int verse = 0;
        bool typing = false;
        QString typed;
        double progress = 0;
        bool written = false;
    };
    Shown current() const {
        return {card_,   flipped_, cardAccessibleName(), verse_,
                typing_, typed_,   progress(),           written()};
    }
    void publish();

    int card_ = 0;
    int verse_ = 0;
    bool flipped_ = false;
    bool typing_ = false;
    QString typed_;
    Shown shown_;
};

// The fixed texts of the move step.
struct MoveStepTexts {
    Q_GADGET
    QML_VALUE_TYPE(moveStepTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString sub MEMBER sub CONSTANT)
    Q_PROPERTY(QString done MEMBER done CONSTANT)

public:
    QString title = QStringLiteral("Move your body");
    QString sub = QStringLiteral("Pick one and do it now. Movement breaks the loop.");
    QString done = QStringLiteral("I did it");
};

// Step 2: one movement, done.
class MoveStepPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList moves READ moves CONSTANT)
    Q_PROPERTY(QString choice READ choice WRITE choose NOTIFY choiceChanged)
    Q_PROPERTY(bool doneEnabled READ doneEnabled NOTIFY doneEnabledChanged)
    Q_PROPERTY(steward::MoveStepTexts text READ text CONSTANT)

public:
    explicit MoveStepPresenter(QObject* parent = nullptr) : QObject(parent) {}
    static QStringList moves() { return CycleContent::moves(); }
    QString choice() const { return choice_; }
    Q_INVOKABLE void choose(const QString& move);
    bool doneEnabled() const { return !choice_.isEmpty(); }
    static MoveStepTexts text() { return {}; }

signals:
    void choiceChanged();
    void doneEnabledChanged();

private:
    QString choice_;
};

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
