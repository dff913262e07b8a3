#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace steward {

// A step of the exercise (CycleFlow.qml): its presenter lives as long as its
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in the presenter's `text` value; what the
// person writes stays in it and is never logged.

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

} // namespace steward
