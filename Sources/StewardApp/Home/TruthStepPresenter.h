#pragma once

#include "Home/CycleContent.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// A step of the exercise (CycleFlow.qml): its presenter lives as long as its
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in the presenter's `text` value; what the
// person writes stays in it and is never logged.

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

} // namespace steward
