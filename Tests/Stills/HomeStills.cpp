// Home's screen states for steward-shots.
#include "Home/CycleFlowPresenter.h"
#include "Home/HomePresenter.h"
#include "Shell/WindowSize.h"
#include "Stills.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>

namespace {

using steward::CycleFlowPresenter;
using steward::HomePresenter;
using steward::StillStage;

// Runs the event loop for 60 ms of real time, so that posted events and bindings take effect
// before the next lookup or the picture. It doesn't move the stage's clock; advance() does that.
void layout() {
    QElapsedTimer t;
    t.start();
    // processEvents() returns as soon as nothing is pending, so the elapsed time, not the 10 ms
    // limit, is what makes the wait last its full 60 ms.
    while (t.elapsed() < 60) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The stage's clock moves only when a still moves it.
void advance(StillStage& s, int ms) {
    // With a scheduler of another type the cast gives null and no time passes on the stage, but
    // the layout below still runs.
    if (auto* clock = dynamic_cast<steward::VirtualScheduler*>(&s.accounts().scheduler())) {
        clock->advance(std::chrono::milliseconds(ms));
    }
    layout();
}

// The layout comes first because a step that was just switched to may not have its item yet. The
// result is null when no item has that name or its "presenter" property holds no QObject.
QObject* presenterOf(StillStage& s, const char* objectName) {
    layout();
    QQuickItem* item = s.find(QString::fromLatin1(objectName));
    return item ? item->property("presenter").value<QObject*>() : nullptr;
}

HomePresenter* home(StillStage& s) {
    return qobject_cast<HomePresenter*>(presenterOf(s, "home.section"));
}

// Calls a method without arguments by its name, so it has to be a slot or marked Q_INVOKABLE. A
// null target is skipped, which lets callers pass the result of presenterOf() straight in.
void call(QObject* target, const char* method) {
    if (target) {
        QMetaObject::invokeMethod(target, method);
    }
}

// The exercise started and moved on to `step`, in a window of `size`.
HomePresenter* cycleAt(StillStage& s, int step, QSize size = QSize(1240, 800)) {
    s.installProtection();
    s.showWindow(size);
    HomePresenter* h = home(s);
    if (!h) {
        return nullptr;
    }
    h->startCycle();
    advance(s, 1000);
    // The step is the number of next() calls made from the start: 0 stays at naming the feeling, 1
    // is the lie, 2 the move and 3 reaching out.
    for (int i = 0; i < step; ++i) {
        h->next();
    }
    layout();
    return h;
}

// The exercise at the lie, the same lie and truth drawn every time; the
// step's presenter, or null when it isn't shown.
QObject* atLie(StillStage& s) {
    cycleAt(s, 1);
    QObject* step = presenterOf(s, "truth.step");
    if (step) {
        // The step is held as a plain QObject, so the method is found by name and argument types.
        // If they stop matching its declaration, invokeMethod() prints a warning and returns
        // false, and the build still passes.
        QMetaObject::invokeMethod(step, "draw", Q_ARG(int, 1), Q_ARG(int, 1));
    }
    return step;
}

// The exercise at naming the feeling, with `feeling` chosen; the step's
// presenter, or null when it isn't shown.
QObject* feelingChosen(StillStage& s, const QString& feeling) {
    cycleAt(s, 0);
    QObject* step = presenterOf(s, "name.step");
    if (step) {
        // Nothing is laid out after the choice. A still that needs an item the choice brings up
        // has to call layout() before looking for it.
        QMetaObject::invokeMethod(step, "choose", Q_ARG(QString, feeling));
    }
    return step;
}

// The keyboard's focus on `objectName`, as Tab puts it there.
void focus(StillStage& s, const char* objectName) {
    if (QQuickItem* item = s.find(QString::fromLatin1(objectName))) {
        // The reason matters: Qt Quick Controls set visualFocus for keyboard reasons such as Tab,
        // while a plain forceActiveFocus() passes OtherFocusReason and would leave it false.
        item->forceActiveFocus(Qt::TabFocusReason);
    }
    layout();
}

// Replaces the editor's whole text in one go by setting its property. No key events are sent, so
// key handlers don't run.
void type(StillStage& s, const char* editor, const QString& text) {
    if (QQuickItem* item = s.find(QString::fromLatin1(editor))) {
        item->setProperty("text", text);
    }
    layout();
}

// Constructing this object hands over the table, so it happens during static initialization,
// before main(). The functions capture nothing and work on the stage they are given when a still
// is taken.
const steward::StillRegistration stills({
    {"home-online",
     [](StillStage& s) {
         s.installProtection();
         s.writeStateFile(
             "relay.state",
             R"({"enrolled":true,"partners":["sam.lee@example.com"],"members":["ana@example.com"],"verificationSentTo":["ana@example.com"]})");
         s.showWindow();
     }},
    {"home-problem",
     [](StillStage& s) {
         s.installProtection();
         // Written after installProtection(), so that the hosts file holds the localhost line
         // alone when the window opens.
         s.writeRootFile("/etc/hosts", "127.0.0.1 localhost\n");
         s.showWindow();
     }},
    {"home-offline", [](StillStage& s) { s.showWindow(); }},
    {"home-paused",
     [](StillStage& s) {
         s.installProtection();
         // The time comes from the stage's scheduler rather than the system clock, so the pause
         // keeps the same distance from the moment the screen shows. This one began 60 seconds ago
         // and has 5400 seconds, or 90 minutes, left.
         const qint64 now = s.accounts().scheduler().now().toSecsSinceEpoch();
         s.writePause(now - 60, now + 5400);
         s.showWindow();
     }},
    {"home-scheduled",
     [](StillStage& s) {
         s.installProtection();
         const qint64 now = s.accounts().scheduler().now().toSecsSinceEpoch();
         // Both ends lie ahead: the pause starts in two hours and lasts 1800 seconds, so it is
         // planned but not running.
         s.writePause(now + 7200, now + 9000);
         s.showWindow();
     }},
    {"cycle-name", [](StillStage& s) { feelingChosen(s, QStringLiteral("Stressed")); }},
    // The first step in the smallest window: the close button beside the step's heading.
    {"cycle-name-smallest",
     [](StillStage& s) {
         cycleAt(s, 0,
                 QSize(steward::WindowSize::kMinimumWidth, steward::WindowSize::kMinimumHeight));
     }},
    {"cycle-breathe",
     [](StillStage& s) {
         call(feelingChosen(s, QStringLiteral("Tired")), "startBreathing");
         // The stage's clock stands still by itself, so the picture shows the breathing five
         // seconds in.
         advance(s, 5000);
     }},
    {"cycle-crisis",
     [](StillStage& s) {
         feelingChosen(s, QStringLiteral("Something else"));
         // Gives the field for one's own words time to appear. type() does nothing when it can't
         // find its editor, so without the field the still would show no text.
         layout();
         type(s, "name.own", QStringLiteral("Like I want to end it all"));
     }},
    // The call link went to a desktop with nothing to place calls: the card
    // gives the number to use from a phone.
    {"cycle-crisis-number",
     [](StillStage& s) {
         feelingChosen(s, QStringLiteral("Something else"));
         layout();
         type(s, "name.own", QStringLiteral("Like I want to end it all"));
         if (auto* flow = qobject_cast<CycleFlowPresenter*>(presenterOf(s, "cycle.flow"))) {
             // Reports the outcome of a call link directly, with false for a link that could not
             // be opened, so no link is tried while the still is taken.
             flow->linkTried(CycleFlowPresenter::Link::Call, false);
         }
         layout();
     }},
    {"cycle-lie", [](StillStage& s) { atLie(s); }},
    {"cycle-lie-focused",
     [](StillStage& s) {
         atLie(s);
         focus(s, "truth.card");
     }},
    {"cycle-truth",
     [](StillStage& s) {
         QObject* step = atLie(s);
         if (step) {
             call(step, "flip");
         }
     }},
    {"cycle-turning",
     [](StillStage& s) {
         atLie(s);
         // The card caught a third of the way through its turn.
         if (QQuickItem* card = s.find(QStringLiteral("truth.card"))) {
             // Set before the turn, so that it is already in force when the turn jumps to 0.35.
             card->setProperty("instant", true);
             card->setProperty("turn", 0.35);
         }
         layout();
     }},
    {"cycle-typing",
     [](StillStage& s) {
         QObject* step = atLie(s);
         if (step) {
             // The card is flipped from the lie to the truth before typing starts, and the layout
             // below lets the editor appear before type() looks for it.
             call(step, "flip");
             call(step, "startTyping");
         }
         layout();
         type(s, "truth.editor", QStringLiteral("God is our refuge and strength, a very"));
     }},
    {"cycle-move",
     [](StillStage& s) {
         cycleAt(s, 2);
         QObject* step = presenterOf(s, "move.step");
         if (step) {
             QMetaObject::invokeMethod(
                 step, "choose", Q_ARG(QString, QStringLiteral("Step outside for one minute")));
         }
     }},
    {"cycle-move-focused",
     [](StillStage& s) {
         cycleAt(s, 2);
         QObject* step = presenterOf(s, "move.step");
         if (step) {
             QMetaObject::invokeMethod(
                 step, "choose", Q_ARG(QString, QStringLiteral("Step outside for one minute")));
         }
         // Focus is set last, on a row that exists by now: presenterOf() has already laid out the
         // step.
         focus(s, "move.row.2");
     }},
    {"cycle-reach",
     [](StillStage& s) {
         cycleAt(s, 3);
         QObject* step = presenterOf(s, "reach.step");
         // call() checks for null itself; the call with an argument below needs its own check.
         call(step, "holdAlone");
         if (step) {
             QMetaObject::invokeMethod(step, "rate", Q_ARG(int, 4));
         }
     }},
    {"cycle-win",
     [](StillStage& s) {
         if (HomePresenter* h = cycleAt(s, 3)) {
             // Finishing is asked of Home's presenter, the one that also started the exercise and
             // moved it on, not of the step's.
             h->finish();
         }
         layout();
     }},
});

} // namespace
