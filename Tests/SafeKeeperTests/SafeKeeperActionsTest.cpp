// SafeKeeper over a real engine and a sandbox root: what each control drops
// into the service's inbox or runs as the administrator, and when the view
// tells the screen to redraw. Time is virtual; the runners record.
#include "Boundaries/BoundariesPresenter.h"
#include "PresenterFixture.h"
#include "SafeKeeper/SafeKeeperPresenter.h"

#include "SignalLog.h"

#include <functional>
#include <string>
#include <vector>

using namespace steward;
using namespace std::chrono_literals;

namespace {

// The engine, inbox, virtual scheduler and administrator recorder come from the base. googletest
// builds a new fixture object for each test, so posts and recorded calls don't carry over.
class SafeKeeperActions : public PresenterOverEngine {};

TEST_F(SafeKeeperActions, ResumeAndWithdrawPostThenWaitForThePickup) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.resume();
    // The post is made during the call itself: no time has to pass before the file is in the
    // inbox.
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=resume\n"});
    EXPECT_TRUE(e.busy());
    EXPECT_FALSE(page.view().actionsEnabled);
    // Three virtual seconds are enough to end the wait, and the page's buttons come back with it.
    scheduler_.advance(3s);
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(page.view().actionsEnabled);

    // Empties the inbox so that the next comparison sees the withdrawal alone.
    clearInbox();
    page.withdraw();
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=cancel-request\n"});
    // Lets the second wait run out. A timer left over from it would spoil the check below that
    // nothing is pending.
    scheduler_.advance(3s);

    // No inbox: the engine's error, and no wait at all.
    QDir(root().paths().inboxDir()).removeRecursively();
    page.resume();
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(scheduler_.pending(), 0);
    EXPECT_EQ(e.lastError(),
              QStringLiteral("Couldn't reach the protection service on this computer."));
}

TEST_F(SafeKeeperActions, TheViewSignalsOnlyWhenSomethingShownChanges) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    BoundariesPresenter boundaries;
    page.setEngine(&e);
    boundaries.setEngine(&e);
    // The spies are attached after setEngine, so signals from the first fill of the views are not
    // counted.
    QSignalSpy pageChanges(&page, &SafeKeeperPresenter::viewChanged);
    QSignalSpy boundaryChanges(&boundaries, &BoundariesPresenter::viewChanged);
    e.refresh();
    e.refresh();
    EXPECT_EQ(pageChanges.count(), 0);
    EXPECT_EQ(boundaryChanges.count(), 0);

    // The two files feed different views: relay.state gives the page its steward, safesearch.state
    // gives the boundaries their form. One refresh reads both, and each presenter signals once for
    // its own part. The second refresh finds the same content and stays silent.
    root().writeState(QStringLiteral("relay.state"),
                      R"({"enrolled":true,"partners":["sam@x.test"],"verificationSentTo":[]})");
    root().writeState(QStringLiteral("safesearch.state"), "on\n");
    e.refresh();
    e.refresh();
    EXPECT_EQ(pageChanges.count(), 1);
    EXPECT_TRUE(page.view().hasSteward);
    EXPECT_EQ(boundaryChanges.count(), 1);
    EXPECT_EQ(boundaries.view().safeSearchForm, SafeSearch::Form::On);
}

// The page and its two panels over one engine: each change tells each of
// them exactly what it changed for it, each signal once; a refresh with
// nothing new tells them nothing.
TEST_F(SafeKeeperActions, EachChangeTellsEachViewItsOwnSignals) {
    using Names = std::vector<std::string>;
    Engine& e = engine();
    SafeKeeperPresenter page;
    AskPanelPresenter ask;
    AddPersonPanelPresenter add;
    for (Presenter* p : std::initializer_list<Presenter*>{&page, &ask, &add}) {
        p->setEngine(&e);
    }
    // The logs start after the engine is set, so the first row begins with nothing recorded.
    test::SignalLog pageLog(&page);
    test::SignalLog askLog(&ask);
    test::SignalLog addLog(&add);
    const auto refresh = [&e] { e.refresh(); };
    // Taken once, before the rows move the clock. The pause below is measured from this moment,
    // not from the time its row runs.
    const qint64 now = scheduler_.now().toSecsSinceEpoch();
    // The rows are steps of one story and share the engine and presenters, so they can't be
    // reordered or run alone. "The same again" is silent only because the row before it set the
    // same value, and the ask panel's buttons react to the engine's work only because an earlier
    // row gave it a steward.
    const struct {
        const char* name;
        std::function<void()> change;
        Names page, ask, add;
    } rows[] = {
        {"a refresh with nothing new", refresh, {}, {}, {}},
        {"a steward invited",
         [&] {
             // The ask panel expects no signal here: it doesn't learn of a steward from the
             // engine, and waits for setHasSteward in the next row.
             root().writeState(QStringLiteral("relay.state"),
                               R"({"enrolled":true,"partners":["sam@x.test"],)"
                               R"("verificationSentTo":[]})");
             e.refresh();
         },
         {"viewChanged"},
         {},
         {}},
        {"the panel told of the steward",
         [&] { ask.setHasSteward(true); },
         {},
         {"buttonsEnabledChanged", "hasStewardChanged"},
         {}},
        {"the same again", [&] { ask.setHasSteward(true); }, {}, {}, {}},
        {"the engine at work",
         [&] { e.awaitInboxPickup(Engine::Done()); },
         {"viewChanged"},
         {"buttonsEnabledChanged"},
         {}},
        {"the work done",
         [&] { scheduler_.advance(3s); },
         {"viewChanged"},
         {"buttonsEnabledChanged"},
         {}},
        {"a pause begun",
         [&] {
             // The window is "start end" in seconds. The clock already stands at now + 3, so the
             // pause is running, with 3597 seconds left.
             root().writeState(QStringLiteral("paused.until"),
                               QByteArray::number(now - 60) + " " + QByteArray::number(now + 3600));
             e.refresh();
         },
         {"viewChanged"},
         {},
         {}},
        {"the pause's clock moved on",
         [&] {
             // The file is unchanged, but the time left drops from 3597 to 3477 seconds, so the
             // page has new text to show.
             scheduler_.advance(120s);
             e.refresh();
         },
         {"viewChanged"},
         {},
         {}},
        {"another refresh with nothing new", refresh, {}, {}, {}},
        {"the steward's role",
         [&] { add.setRole(QStringLiteral("steward")); },
         {},
         {},
         {"roleChanged"}},
        {"the same role", [&] { add.setRole(QStringLiteral("steward")); }, {}, {}, {}},
        {"an unknown role, read as a member",
         [&] { add.setRole(QStringLiteral("owner")); },
         {},
         {},
         {"roleChanged"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        // The logs are emptied after each row, including rows that expect silence, so a stray
        // signal is reported under the row that caused it.
        EXPECT_EQ(pageLog.take(), row.page);
        EXPECT_EQ(askLog.take(), row.ask);
        EXPECT_EQ(addLog.take(), row.add);
    }
}

TEST_F(SafeKeeperActions, TheTestAlertAndTheInviteCardRunTheNotifyScript) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.sendTestAlert();
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("test-alert"), {}}));
    // The recorder leaves the run open until answer() is called, so the page is seen here in the
    // middle of the work.
    EXPECT_FALSE(page.view().actionsEnabled);
    admin_.answer(RunResult::success({}));

    // Blank text and two addresses on two lines are refused before anything runs: the count of
    // calls stays at 1.
    EXPECT_FALSE(page.enroll(QStringLiteral(" \t"), QString()));
    EXPECT_FALSE(page.enroll(QStringLiteral("sam@x.test\nother@x.test"), QString()));
    EXPECT_EQ(admin_.calls().size(), 1);
    // Spaces and tabs around the address are trimmed. In the script's arguments the computer's
    // label comes first and the address second, the reverse of the order enroll takes them in.
    EXPECT_TRUE(page.enroll(QStringLiteral("  sam@x.test\t"), QStringLiteral("Desk")));
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_EQ(admin_.calls()[1].call,
              (AdminCall{QStringLiteral("enroll"),
                         {QStringLiteral("Desk"), QStringLiteral("sam@x.test")}}));
}

TEST_F(SafeKeeperActions, AskPanelSendsTheReasonAsTypedAndFinishesAfterThePickup) {
    Engine& e = engine();
    AskPanelPresenter panel;
    panel.setEngine(&e);
    QSignalSpy finished(&panel, &AskPanelPresenter::finished);
    // Without a steward neither button does anything.
    EXPECT_FALSE(panel.buttonsEnabled());
    panel.askToPause(QStringLiteral("x"));
    EXPECT_EQ(inbox(), QList<QByteArray>{});

    // The panel has to be told; having an engine is not enough to enable its buttons.
    panel.setHasSteward(true);
    EXPECT_TRUE(panel.buttonsEnabled());
    // Two spaces are a reason like any other: they are neither trimmed nor treated as missing.
    panel.askToPause(QStringLiteral("  "));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=request-pause\nreason=  \n"});
    EXPECT_FALSE(panel.buttonsEnabled());
    // The panel stays open through the wait; finished comes when the pickup time has run out.
    EXPECT_EQ(finished.count(), 0);
    scheduler_.advance(3s);
    EXPECT_EQ(finished.count(), 1);

    // A long reason reaches the inbox cut at 400 whole characters, a pair
    // of surrogates never split.
    clearInbox();
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    // The 399 letters and the first astral character make 400 characters but 401 UTF-16 units, so
    // a cut at 400 units would leave half a pair. The second astral character is the 401st and is
    // dropped, together with the line feed and the tail.
    panel.askToRemove(QString(399, QLatin1Char('r')) + astral + astral + QStringLiteral("\ntail"));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=request-remove\nreason=" + QByteArray(399, 'r') +
                                         astral.toUtf8() + "\n"});
    scheduler_.advance(3s);
    EXPECT_EQ(finished.count(), 2);

    // A failed post closes the panel all the same, at once.
    QDir(root().paths().inboxDir()).removeRecursively();
    panel.askToPause(QString());
    EXPECT_EQ(finished.count(), 3);
}

TEST_F(SafeKeeperActions, AddPersonPanelInvitesOneAddressThenFinishes) {
    Engine& e = engine();
    AddPersonPanelPresenter panel;
    panel.setEngine(&e);
    QSignalSpy finished(&panel, &AddPersonPanelPresenter::finished);
    // A comma and a trailing carriage return are refused, not repaired, although the plain spaces
    // around the address further down are trimmed.
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test, b@x.test"), QString()));
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test\r"), QString()));
    EXPECT_TRUE(admin_.calls().isEmpty());

    EXPECT_TRUE(panel.invite(QStringLiteral(" a@x.test "), QString()));
    ASSERT_EQ(admin_.calls().size(), 1);
    // The role starts as member and is sent as a suffix of the address. An empty label still takes
    // its place as the first argument, so the address stays second.
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("enroll"),
                                                 {QString(), QStringLiteral("a@x.test:member")}}));
    EXPECT_EQ(finished.count(), 0);
    // A failed run finishes the panel just as a successful one would; what matters is that the
    // answer has come.
    admin_.answer(RunResult::failure(QStringLiteral("relay down")));
    EXPECT_EQ(finished.count(), 1);

    // A steward is sent as the bare address, with no suffix. The label's apostrophe passes through
    // unescaped, as one argument of the list.
    panel.setRole(QStringLiteral("steward"));
    EXPECT_TRUE(panel.invite(QStringLiteral("s@x.test"), QStringLiteral("Ana's Mac")));
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_TRUE(admin_.calls()[1].call ==
                (AdminCall{QStringLiteral("enroll"),
                           {QStringLiteral("Ana's Mac"), QStringLiteral("s@x.test")}}));
}

} // namespace
