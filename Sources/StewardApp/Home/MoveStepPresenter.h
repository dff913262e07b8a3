#pragma once

#include "Home/CycleContent.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace steward {

// A step of the exercise (CycleFlow.qml): its presenter lives as long as its
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in the presenter's `text` value; what the
// person writes stays in it and is never logged.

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

} // namespace steward
