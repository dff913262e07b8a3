#pragma once

#include "Home/HomePresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace steward {

// A step of the exercise (CycleFlow.qml): its presenter lives as long as its
// view, which is made anew at every change of step or round, so every step
// starts fresh. Fixed texts are in the presenter's `text` value; what the
// person writes stays in it and is never logged.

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

} // namespace steward
