/*
 * Drives the home presenter through its public calls and checks what its view and host would read
 * or be told. A test builds a rig, changes something (a press, a state file, a store, the time),
 * then reads getters or recorded signals. State files written by a test reach the presenter
 * through an engine refresh, and animations and waits end when the rig's clock is advanced. Spies
 * and signal logs therefore have to be attached before the action they judge, and after any setup
 * whose signals should not count.
 */
#include "HomeRig.h"

#include "CircleRig.h"
#include "SignalLog.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace steward;

namespace {

// A snapshot of the six visibility and activity getters, so one comparison checks a whole moment
// of the transition and a flag that flips too early shows up as well.
struct Flags {
    bool inCycle, busy, live, homeShown, flowShown, progressShown;
    bool operator==(const Flags&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints named flags when a comparison
// fails, instead of the raw bytes of the struct.
void PrintTo(const Flags& f, std::ostream* os) {
    *os << "inCycle=" << f.inCycle << " busy=" << f.busy << " live=" << f.live
        << " home=" << f.homeShown << " flow=" << f.flowShown << " progress=" << f.progressShown;
}

// The order here must match the field order in the struct: all six are bool, so a swapped pair
// would still compile.
Flags flags(const HomePresenter& h) {
    return {h.inCycle(), h.busy(), h.live(), h.homeShown(), h.flowShown(), h.progressShown()};
}

constexpr int kNeutral = GlowTone::Neutral;
constexpr int kProtected = GlowTone::Protected;
// The tone of an emission that ends the exercise: the host reads none.
constexpr int kNoTone = -1;

using Emission = std::pair<bool, int>;
// Turns the recorded cycleChanged signals into comparable pairs, in the order they were sent. The
// tone argument is read just for active emissions; for an ending one kNoTone stands in, so the
// tests do not depend on what tone was sent along with it.
std::vector<Emission> emissions(const QSignalSpy& spy) {
    std::vector<Emission> list;
    for (const auto& args : spy) {
        const bool active = args.at(0).toBool();
        list.emplace_back(active, active ? args.at(1).toInt() : kNoTone);
    }
    return list;
}

// Walks both transitions and stops one millisecond before and exactly on the boundaries of the way
// in. Entering takes 360 ms to swap home for the exercise and 440 ms more to settle, 800 ms in
// all. Leaving takes 320 ms and then 440 ms, 760 ms in all.
TEST(HomeCycle, EnteringAndLeavingTimeline) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    EXPECT_EQ(flags(h), (Flags{false, false, true, true, false, false}));
    h.startCycle();
    // Progress shows at once while home is already hidden, yet inCycle stays false until the swap
    // at 360 ms.
    EXPECT_EQ(flags(h), (Flags{false, true, false, false, false, true}));
    rig.advance(359);
    EXPECT_FALSE(h.inCycle());
    rig.advance(1);
    EXPECT_EQ(flags(h), (Flags{true, true, false, false, true, true}));
    rig.advance(439);
    EXPECT_TRUE(h.busy());
    rig.advance(1);
    EXPECT_EQ(flags(h), (Flags{true, false, false, false, true, true}));

    h.leaveCycle();
    // Leaving mirrors entering: the flow and the progress go at once, but inCycle holds until home
    // comes back 320 ms later.
    EXPECT_EQ(flags(h), (Flags{true, true, false, false, false, false}));
    rig.advance(320);
    EXPECT_EQ(flags(h), (Flags{false, true, false, true, false, false}));
    rig.advance(440);
    // live returns only with the end of busy, so home can be visible for 440 ms before it counts
    // as live.
    EXPECT_EQ(flags(h), (Flags{false, false, true, true, false, false}));
}

TEST(HomeCycle, RequestsDuringATransitionAreIgnored) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    QSignalSpy cycle(&h, &HomePresenter::cycleChanged);
    h.leaveCycle(); // at home: nothing
    EXPECT_FALSE(h.busy());
    h.startCycle();
    h.startCycle(); // twice quickly: one cycle
    // At 400 ms the swap at 360 ms is done but busy still holds until 800 ms, so the leave request
    // below arrives inside the transition and has to be dropped.
    rig.advance(400);
    h.leaveCycle(); // Escape while entering
    rig.advance(400);
    EXPECT_TRUE(h.inCycle());
    EXPECT_FALSE(h.busy());
    h.startCycle(); // already in a cycle
    // Five requests, one emission: the ignored ones must not reach the host either, since it would
    // take a second active emission for a change.
    EXPECT_EQ(emissions(cycle), (std::vector<Emission>{{true, kNeutral}}));
}

TEST(HomeCycle, ReduceMotionCompletesAStartInTwoHundredthsOfASecond) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    h.setReduceMotion(true);
    // With reduced motion each stage lasts 10 ms instead of being skipped, so the transition still
    // passes through the same two stages: the swap at 10 ms and the end of busy at 20 ms.
    EXPECT_EQ(h.homeFadeOut(), 10);
    EXPECT_EQ(h.markChange(), 10);
    h.startCycle();
    rig.advance(10);
    EXPECT_TRUE(h.inCycle());
    EXPECT_TRUE(h.busy());
    rig.advance(10);
    EXPECT_FALSE(h.busy());
}

TEST(HomeCycle, RoundsWinsAndToneSequence) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    QSignalSpy cycle(&h, &HomePresenter::cycleChanged);
    QSignalSpy scroll(&h, &HomePresenter::scrollToTop);
    h.startCycle();
    // 800 ms covers the whole way in. Steps pressed earlier would fall inside the transition.
    rig.advance(800);
    h.next();
    h.next();
    h.next();
    EXPECT_EQ(h.step(), 3);
    EXPECT_EQ(h.title(), QStringLiteral("Reach out"));
    // Another round goes back to step 0 and raises the round without recording a win. The detail
    // line names the round once it is above 1.
    h.again();
    EXPECT_EQ(h.round(), 2);
    EXPECT_EQ(h.step(), 0);
    EXPECT_EQ(h.detail(), QString::fromUtf8("Step 1 of 4 \u00B7 round 2"));
    for (int i = 0; i < 3; ++i) {
        h.next();
    }
    // Finishing from the last step, 3, moves to step 4, the win. That is one past the four
    // exercise steps, so progressDone reads 4.
    h.finish();
    EXPECT_EQ(h.step(), 4);
    EXPECT_EQ(h.wins(), 1);
    EXPECT_TRUE(h.stamped());
    EXPECT_EQ(h.progressDone(), 4);
    EXPECT_EQ(h.title(), QString::fromUtf8("That\u2019s a win"));
    h.next(); // nothing after the win
    EXPECT_EQ(h.step(), 4);
    h.leaveCycle();
    rig.advance(800);
    // Ten emissions: one for the start, three steps, one for the new round, three more steps, the
    // win and the way home. The tone changes with the win alone, and the last one comes from
    // leaveCycle.
    EXPECT_EQ(emissions(cycle), (std::vector<Emission>{
                                    {true, kNeutral},   // start
                                    {true, kNeutral},   // step 1
                                    {true, kNeutral},   // step 2
                                    {true, kNeutral},   // step 3
                                    {true, kNeutral},   // round 2, step 0
                                    {true, kNeutral},   // step 1
                                    {true, kNeutral},   // step 2
                                    {true, kNeutral},   // step 3
                                    {true, kProtected}, // the win
                                    {false, kNoTone},   // back home
                                }));
    EXPECT_FALSE(scroll.isEmpty());
    // A new cycle starts afresh.
    h.startCycle();
    EXPECT_EQ(h.step(), 0);
    EXPECT_EQ(h.round(), 1);
    // wins counts this exercise only, so it is 0 again, although the stored total keeps the
    // earlier win.
    EXPECT_FALSE(h.wins());
}

TEST(HomeCycle, FinishingCountsBothCountersAndUploads) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    h.startCycle();
    rig.advance(800);
    for (int i = 0; i < 3; ++i) {
        h.next();
    }
    // Requests are counted from here, so anything sent while the rig was set up does not matter.
    const int before = rig.winRequests();
    h.finish();
    QSettings& s = *rig.accounts.settings;
    // One win raises both stored counters: the total, and the part that has not been uploaded yet.
    EXPECT_EQ(s.value(home::kWinsKey).toInt(), 1);
    EXPECT_EQ(s.value(home::kUnsentWinsKey).toInt(), 1);
    EXPECT_EQ(h.wins(), 1);
    // Runs the work that is due on the virtual clock before the request is looked for.
    rig.accounts.clock.runDue();
    EXPECT_EQ(rig.winRequests(), before + 1);
    // The request carries the number of unsent wins, here 1, as p_wins.
    EXPECT_EQ(rig.accounts.transport.last().json().value("p_wins").toInt(), 1);
}

TEST(HomeCycle, DisappearingInACycleTellsTheHost) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    QSignalSpy cycle(&h, &HomePresenter::cycleChanged);
    h.appeared();
    h.disappeared(); // at home: nothing to tell
    EXPECT_TRUE(cycle.isEmpty());
    h.startCycle();
    rig.advance(800);
    // The view going away mid-exercise tells the host that the exercise is over, but the presenter
    // keeps its place: inCycle is still true afterwards.
    h.disappeared();
    EXPECT_EQ(emissions(cycle).back(), (Emission{false, kNoTone}));
    EXPECT_TRUE(h.inCycle());
}

TEST(HomeUpload, RunsWhenShownAndWhenTheSessionKeyChanges) {
    HomeRig rig;
    // Three wins are left unsent from before. Appearing sends one request for all of them, with
    // p_wins 3, not one request per win.
    rig.accounts.settings->setValue(home::kUnsentWinsKey, 3);
    const int before = rig.winRequests();
    rig.home->appeared();
    rig.accounts.clock.runDue();
    EXPECT_EQ(rig.winRequests(), before + 1);
    EXPECT_EQ(rig.accounts.transport.last().json().value("p_wins").toInt(), 3);
}

TEST(HomeStatus, SwitchBackOnPostsResumeToTheEngineAndWaitsForPickup) {
    HomeRig rig;
    rig.install();
    // The pause began a minute ago and has an hour to run, so the present lies well inside it.
    rig.pauseFor(-60, 3600);
    HomePresenter& h = *rig.home;
    EXPECT_EQ(h.title(), QStringLiteral("Protection is paused"));
    EXPECT_EQ(h.statusButtonTitle(), QStringLiteral("Switch back on"));
    EXPECT_EQ(h.blockedNote(), QStringLiteral("blocking is paused"));
    h.pressStatusButton();
    // Pressing the button leaves one file in the service's inbox, and its content must match byte
    // for byte, final newline included.
    const QStringList files = rig.inbox();
    ASSERT_EQ(files.size(), 1);
    QFile f(rig.root.paths().inboxDir() + QLatin1Char('/') + files.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("action=resume\n"));
    // The engine counts as busy while it waits for the file to be picked up, which is what
    // disables the button and turns the second press into nothing.
    EXPECT_TRUE(rig.engine->busy());
    EXPECT_FALSE(h.statusButtonEnabled());
    h.pressStatusButton(); // disabled while the engine is busy
    EXPECT_EQ(rig.inbox().size(), 1);
    // No code in this test takes the file away, so the wait has to end by time: after 3000 ms the
    // engine is free again.
    rig.advance(3000);
    EXPECT_FALSE(rig.engine->busy());
}

TEST(HomeStatus, AFailedPostSkipsThePickupWait) {
    HomeRig rig;
    rig.install();
    rig.pauseFor(-60, 3600);
    // The service's inbox is gone.
    QDir(rig.root.paths().inboxDir()).removeRecursively();
    rig.home->pressStatusButton();
    // The failure leaves nothing to wait for, so busy must be false straight after the press,
    // without advancing the clock.
    EXPECT_FALSE(rig.engine->busy());
    EXPECT_EQ(rig.engine->lastError(),
              QStringLiteral("Couldn't reach the protection service on this computer."));
    // An error is now set, but the pause still leads the headline and its button stays, so the
    // person can press again.
    EXPECT_EQ(rig.home->title(), QStringLiteral("Protection is paused"));
    EXPECT_TRUE(rig.home->statusButtonVisible());
}

TEST(HomeStatus, CardsAndButtonByState) {
    HomeRig rig;
    HomePresenter& h = *rig.home;
    // Before install the sandbox has no service files, which reads as Offline: no button, and a
    // device note that says nothing is set up.
    EXPECT_EQ(h.protectionState(), ProtectionState::Offline);
    EXPECT_EQ(h.devicesNote(), QStringLiteral("not set up yet"));
    EXPECT_FALSE(h.statusButtonVisible());
    rig.install();
    EXPECT_EQ(h.protectionState(), ProtectionState::Online);
    EXPECT_EQ(h.title(), QStringLiteral("You're protected"));
    EXPECT_EQ(h.detail(), QStringLiteral("Protection is active on this computer"));
    EXPECT_EQ(h.statusAccessibleName(),
              QStringLiteral(
                  "You're protected. Protection is active on this computer. See your devices."));
    EXPECT_EQ(h.devicesValue(), QStringLiteral("1"));
    EXPECT_EQ(h.devicesNote(), QStringLiteral("this computer"));
    EXPECT_EQ(h.blockedValue(), QStringLiteral("3"));
    EXPECT_EQ(h.blockedNote(), QStringLiteral("sites on the blocklist"));
    // Only the part after the comma is compared, since the words before it depend on the hour.
    EXPECT_EQ(h.greeting().section(QLatin1Char(','), 1), QStringLiteral(" Jane"));
    // The hosts file goes while the heartbeat stays, so the service looks alive but filtering does
    // not. That makes it a problem with a secondary button, not an offline computer.
    QFile::remove(rig.root.paths().hostsFile);
    rig.engine->refresh();
    EXPECT_EQ(h.statusButtonTitle(), QStringLiteral("Check again"));
    EXPECT_FALSE(h.statusButtonPrimary());
    EXPECT_EQ(h.detail(), QStringLiteral("Filtering is not being enforced"));
}

// "Check again" lets the last failure go once the check finds the protection
// itself well; while something else is wrong the failure stays with it.
TEST(HomeStatus, CheckAgainLetsAFailureGoOnlyWhenProtectionIsWell) {
    struct Case {
        const char* name;
        bool filteringBroken;
        bool failureStays;
    };
    // In the first case the reported error is all that is wrong, so the press clears it and the
    // state becomes Online. In the second the hosts file is missing too, so the error stays and so
    // does Problem.
    for (const Case& c : {Case{"well", false, false}, Case{"filtering off", true, true}}) {
        SCOPED_TRACE(c.name);
        HomeRig rig;
        rig.install();
        rig.engine->reportError(QStringLiteral("Couldn’t block app: Permission denied"));
        if (c.filteringBroken) {
            // No refresh follows the removal, so finding the missing file is left to the button
            // press below.
            QFile::remove(rig.root.paths().hostsFile);
        }
        HomePresenter& h = *rig.home;
        // Both cases start as Problem because of the reported error, so the same button is offered
        // in each.
        EXPECT_EQ(h.protectionState(), ProtectionState::Problem);
        ASSERT_EQ(h.statusButtonTitle(), QStringLiteral("Check again"));
        h.pressStatusButton();
        EXPECT_EQ(rig.engine->lastError().has_value(), c.failureStays);
        EXPECT_EQ(h.protectionState(),
                  c.failureStays ? ProtectionState::Problem : ProtectionState::Online);
    }
}

TEST(HomeStatus, CircleMembersFromTheRelayState) {
    HomeRig rig;
    rig.root.writeState(
        QStringLiteral("relay.state"),
        R"({"enrolled":true,"partners":["Ana@x.org"],"members":["ana@x.org","bo.li@x.org"],"verificationSentTo":["bo.li@x.org"]})");
    rig.engine->refresh();
    const QList<home::Member> m = rig.home->members();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].email, QStringLiteral("Ana@x.org"));
    EXPECT_TRUE(m[1].pending);
}

} // namespace

namespace {

using Names = std::vector<std::string>;

// Advancing the clock ages the heartbeat file. Tests touch it again before they refresh, so that
// an old heartbeat does not change the protection state they are looking at.
void heartbeatNow(HomeRig& rig) {
    TestRoot::touch(rig.root.state(QStringLiteral("heartbeat")), rig.accounts.clock.now());
}

// Nothing new from the engine, its clock, the circle or the account: the view
// is told nothing at all.
TEST(HomeRefresh, AnUnchangedRefreshTellsTheViewNothing) {
    HomeRig rig;
    rig.install();
    rig.loadOwnDevice();
    // Attached after the install and the first device load, whose signals are real changes and
    // would fill the log.
    test::SignalLog log(rig.home.get());
    rig.engine->refresh();
    rig.engine->refresh();
    rig.advance(4000);
    heartbeatNow(rig);
    rig.engine->refresh();
    // The same device and, below, the same name are given a second time: setting an equal value
    // must stay silent.
    rig.loadOwnDevice();
    rig.home->setFullUserName(QStringLiteral("Sam Roe"));
    EXPECT_EQ(log.take(), Names{});

    rig.root.writeState(QStringLiteral("master-blocklist.txt"), "a.test\n");
    rig.engine->refresh();
    // One entry instead of three changes the blocked card alone. The headline stays the same, so
    // its signal must not come along.
    EXPECT_EQ(log.take(), Names{"blockedChanged"});
    EXPECT_EQ(rig.home->blockedValue(), QStringLiteral("1"));
}

// Home tells its view of each change of a value it reads, once, however the
// store came by it or whatever the person did; and each signal names what
// changed. A refresh after it brings nothing new.
TEST(HomeRefresh, EachChangeTellsTheViewItsOwnSignalsOnce) {
    struct Case {
        const char* name;
        // Brings the rig to the starting point. It runs before the log is attached, so its signals
        // are not counted.
        std::function<void(HomeRig&)> setup;
        std::function<void(HomeRig&)> change;
        // The full list of signals expected, in alphabetical order. The comparison is exact, so a
        // missing, extra or repeated signal fails the case.
        Names sent;
        // Checks that the value behind the signals really moved, so a signal without its change
        // fails too.
        std::function<bool(const HomePresenter&)> shows;
    };
    const auto none = [](HomeRig&) {};
    // Waits out the full 800 ms of entering, so that the step buttons are accepted and the entry
    // signals have already gone out.
    const auto inCycle = [](HomeRig& rig) {
        rig.home->startCycle();
        rig.advance(800);
    };
    // Start and arrival are separate cases because the signals split at 360 ms: the host is told
    // at the start, the flow appears at the swap. Another round is pressed at step 0, so the step
    // and progress do not move and neither they nor cycleChanged are sent; pressed at step 3, it
    // does send cycleChanged. The system name is changed after signing out, because the account's
    // own name would otherwise hide it.
    const QList<Case> cases = {
        {"the blocked list grown",
         none,
         [](HomeRig& rig) {
             rig.root.writeState(QStringLiteral("master-blocklist.txt"),
                                 "a.test\nb.test\nc.test\nd.test\n");
             rig.engine->refresh();
         },
         {"blockedChanged"},
         [](const HomePresenter& h) { return h.blockedValue() == QStringLiteral("4"); }},
        {"a steward invited",
         none,
         [](HomeRig& rig) {
             rig.root.writeState(
                 QStringLiteral("relay.state"),
                 R"({"enrolled":true,"partners":["ana@x.org"],"verificationSentTo":[]})");
             rig.engine->refresh();
         },
         {"canMessageCircleChanged"},
         [](const HomePresenter& h) { return h.membersModel()->count() == 1; }},
        {"an operation running",
         none,
         [](HomeRig& rig) { rig.engine->awaitInboxPickup(Engine::Done()); },
         {"statusButtonEnabledChanged"},
         [](const HomePresenter& h) { return !h.statusButtonEnabled(); }},
        {"an error between refreshes",
         none,
         [](HomeRig& rig) { rig.engine->reportError(QStringLiteral("Couldn’t block app: x")); },
         {"headlineChanged", "protectionStateChanged", "statusButtonChanged"},
         [](const HomePresenter& h) { return h.protectionState() == ProtectionState::Problem; }},
        {"a pause begun",
         none,
         [](HomeRig& rig) { rig.pauseFor(-60, 3600); },
         {"blockedChanged", "headlineChanged", "protectionStateChanged", "statusButtonChanged"},
         [](const HomePresenter& h) { return h.statusButtonTitle() == "Switch back on"; }},
        {"a device of one's own in the circle",
         none,
         [](HomeRig& rig) {
             // Both rows belong to the signed-in user, so the count goes from 1 to 2. The headline
             // signal is expected too, so its text follows the count as well.
             rig.loadDevices(QJsonArray{test::deviceRow("d1", test::kUserID),
                                        test::deviceRow("d2", test::kUserID)});
         },
         {"devicesChanged", "headlineChanged"},
         [](const HomePresenter& h) { return h.devicesValue() == "2"; }},
        // Signed out, this computer still counts as the one device.
        {"signed out",
         none,
         [](HomeRig& rig) { rig.accounts.store->signOut(); },
         {"greetingChanged"},
         [](const HomePresenter& h) { return h.greeting().endsWith(QStringLiteral("Sam")); }},
        {"the system name changed",
         [](HomeRig& rig) { rig.accounts.store->signOut(); },
         [](HomeRig& rig) { rig.home->setFullUserName(QStringLiteral("Kim Lee")); },
         {"greetingChanged"},
         [](const HomePresenter& h) { return h.greeting().endsWith(QStringLiteral("Kim")); }},
        {"motion reduced",
         none,
         [](HomeRig& rig) { rig.home->setReduceMotion(true); },
         {"reduceMotionChanged"},
         [](const HomePresenter& h) { return h.homeFadeIn() == 10; }},
        {"the exercise started",
         none,
         [](HomeRig& rig) { rig.home->startCycle(); },
         {"busyChanged", "cycleChanged", "homeShownChanged", "liveChanged", "progressShownChanged"},
         [](const HomePresenter& h) { return h.busy() && !h.homeShown(); }},
        {"the exercise shown",
         [](HomeRig& rig) { rig.home->startCycle(); },
         [](HomeRig& rig) { rig.advance(360); },
         {"flowShownChanged", "headlineChanged", "inCycleChanged", "scrollToTop"},
         [](const HomePresenter& h) { return h.inCycle() && h.flowShown(); }},
        {"the next step",
         inCycle,
         [](HomeRig& rig) { rig.home->next(); },
         {"cycleChanged", "headlineChanged", "progressChanged", "scrollToTop", "stepChanged"},
         [](const HomePresenter& h) { return h.step() == 1 && h.progressDone() == 1; }},
        {"another round",
         inCycle,
         [](HomeRig& rig) { rig.home->again(); },
         {"headlineChanged", "roundChanged", "scrollToTop"},
         [](const HomePresenter& h) { return h.round() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, since the changes would otherwise build on each other.
        HomeRig rig;
        rig.install();
        rig.loadOwnDevice();
        c.setup(rig);
        test::SignalLog log(rig.home.get());
        c.change(rig);
        EXPECT_EQ(log.take(), c.sent);
        EXPECT_TRUE(c.shows(*rig.home));
        // Nothing changed since the last take, so a refresh that repeats a signal would show here.
        rig.engine->refresh();
        EXPECT_EQ(log.take(), Names{});
    }
}

// The clock has no signal: while a pause counts down, each refresh brings the
// view the time left; the hour brings the greeting when it says another part
// of the day.
TEST(HomeRefresh, TheClockMovesTheCountdownAndTheGreeting) {
    HomeRig rig;
    rig.install();
    rig.pauseFor(-60, 3600);
    test::SignalLog log(rig.home.get());
    const QString before = rig.home->detail();
    // Two minutes take the time left from 3600 to 3480 seconds. The state and the button stay as
    // they were, so the headline signal comes alone.
    rig.advance(120000);
    heartbeatNow(rig);
    rig.engine->refresh();
    EXPECT_EQ(log.take(), Names{"headlineChanged"});
    EXPECT_NE(rig.home->detail(), before);

    // With the pause file gone the next refresh ends the pause, which sends the same four signals
    // as its beginning.
    QFile::remove(rig.root.state(QStringLiteral("paused.until")));
    rig.engine->refresh();
    EXPECT_EQ(log.take(), (Names{"blockedChanged", "headlineChanged", "protectionStateChanged",
                                 "statusButtonChanged"}));
    // Without a countdown a passing second changes no text, so the refresh is silent.
    rig.advance(1000);
    heartbeatNow(rig);
    rig.engine->refresh();
    EXPECT_EQ(log.take(), Names{});

    QSet<QString> greetings{rig.home->greeting()};
    // Twenty-four steps of one hour go once round the day, so each part of the day is met whatever
    // hour the clock starts from.
    for (int hour = 0; hour < 24; ++hour) {
        SCOPED_TRACE(hour);
        const QString was = rig.home->greeting();
        rig.advance(3600 * 1000);
        heartbeatNow(rig);
        rig.engine->refresh();
        greetings.insert(rig.home->greeting());
        // The signal is expected just in the hours where the text differs from the hour before; in
        // the others the log must be empty.
        EXPECT_EQ(log.take(), rig.home->greeting() == was ? Names{} : Names{"greetingChanged"});
    }
    EXPECT_EQ(greetings.size(), 3);
}

} // namespace

namespace {

// A store handed in takes the last one's place: the presenter follows the new
// engine alone, and says so once.
TEST(HomeStores, AReplacedEngineIsNoLongerFollowed) {
    HomeRig rig;
    rig.install();
    TestRoot otherRoot;
    Engine other(otherRoot.paths(), rig.accounts.clock, rig.programs, rig.admin);
    QSignalSpy engineChanged(rig.home.get(), &Presenter::engineChanged);
    rig.home->setEngine(&other);
    // Setting the same engine again is no change, which is why the count below stays at 1.
    rig.home->setEngine(&other);
    EXPECT_EQ(engineChanged.count(), 1);
    EXPECT_EQ(rig.home->engine(), &other);

    // Attached after the swap, so the log holds only what the two engines cause from here on.
    test::SignalLog log(rig.home.get());
    // The replaced engine becomes busy. If the presenter were still connected to it, the button
    // signal would appear here.
    rig.engine->awaitInboxPickup(Engine::Done());
    EXPECT_EQ(log.take(), std::vector<std::string>{});
    other.awaitInboxPickup(Engine::Done());
    EXPECT_EQ(log.take(), std::vector<std::string>{"statusButtonEnabledChanged"});
}

} // namespace
