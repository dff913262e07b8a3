#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The exercise's presenters, each in the file beside its view: this one for
// the whole exercise, one for each step. Each step's presenter lives as long
// as its step view, which is made anew at every change of step or round, so
// every step starts fresh. Fixed texts are in each presenter's `text` value;
// what the person writes stays in these objects and is never logged.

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

} // namespace steward
