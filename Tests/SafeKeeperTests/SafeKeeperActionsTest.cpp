// SafeKeeper over a real engine and a sandbox root: what each control drops
// into the service's inbox or runs as the administrator, and when the view
// tells the screen to redraw. Time is virtual; the runners record.
#include "Boundaries/BoundariesPresenter.h"
#include "PresenterFixture.h"
#include "SafeKeeper/SafeKeeperPresenter.h"

using namespace steward;
using namespace std::chrono_literals;

namespace {

class SafeKeeperActions : public PresenterOverEngine {};

TEST_F(SafeKeeperActions, ResumeAndWithdrawPostThenWaitForThePickup) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.resume();
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=resume\n"});
    EXPECT_TRUE(e.busy());
    EXPECT_FALSE(page.view().actionsEnabled);
    scheduler_.advance(3s);
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(page.view().actionsEnabled);

    clearInbox();
    page.withdraw();
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=cancel-request\n"});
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
    QSignalSpy pageChanges(&page, &SafeKeeperPresenter::changed);
    QSignalSpy boundaryChanges(&boundaries, &BoundariesPresenter::viewChanged);
    e.refresh();
    e.refresh();
    EXPECT_EQ(pageChanges.count(), 0);
    EXPECT_EQ(boundaryChanges.count(), 0);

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

TEST_F(SafeKeeperActions, TheTestAlertAndTheInviteCardRunTheNotifyScript) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.sendTestAlert();
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("test-alert"), {}}));
    EXPECT_FALSE(page.view().actionsEnabled);
    admin_.answer(RunResult::success({}));

    EXPECT_FALSE(page.enroll(QStringLiteral(" \t"), QString()));
    EXPECT_FALSE(page.enroll(QStringLiteral("sam@x.test\nother@x.test"), QString()));
    EXPECT_EQ(admin_.calls().size(), 1);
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

    panel.setHasSteward(true);
    EXPECT_TRUE(panel.buttonsEnabled());
    panel.askToPause(QStringLiteral("  "));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=request-pause\nreason=  \n"});
    EXPECT_FALSE(panel.buttonsEnabled());
    EXPECT_EQ(finished.count(), 0);
    scheduler_.advance(3s);
    EXPECT_EQ(finished.count(), 1);

    // A long reason reaches the inbox cut at 400 whole characters, a pair
    // of surrogates never split.
    clearInbox();
    const QString astral = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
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
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test, b@x.test"), QString()));
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test\r"), QString()));
    EXPECT_TRUE(admin_.calls().isEmpty());

    EXPECT_TRUE(panel.invite(QStringLiteral(" a@x.test "), QString()));
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("enroll"),
                                                 {QString(), QStringLiteral("a@x.test:member")}}));
    EXPECT_EQ(finished.count(), 0);
    admin_.answer(RunResult::failure(QStringLiteral("relay down")));
    EXPECT_EQ(finished.count(), 1);

    panel.setRole(QStringLiteral("steward"));
    EXPECT_TRUE(panel.invite(QStringLiteral("s@x.test"), QStringLiteral("Ana's Mac")));
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_TRUE(admin_.calls()[1].call ==
                (AdminCall{QStringLiteral("enroll"),
                           {QStringLiteral("Ana's Mac"), QStringLiteral("s@x.test")}}));
}

} // namespace
