// The presenters over a real engine and a sandbox root: what each control
// drops into the service's inbox or runs as the administrator, and when the
// views tell the screens to redraw. Time is virtual; the runners record.
#include "EngineFixture.h"
#include "Pages/BoundariesPresenter.h"
#include "Pages/SafeKeeperPresenter.h"

using namespace steward;
using namespace std::chrono_literals;

namespace {

// Adds the service's inbox to the engine fixture. A control either leaves a request file there,
// read back with inbox(), or runs an administrator command, which admin_ records until the test
// answers it.
class PagesTest : public EngineTest {
protected:
    // Posting needs the folder to exist: without it a post fails with the engine's error, which
    // some tests bring about on purpose by removing it.
    PagesTest() { QDir().mkpath(paths().inboxDir()); }

    // The requests in the inbox, oldest name order aside: their contents, sorted.
    QList<QByteArray> inbox() const {
        QList<QByteArray> requests;
        const QDir dir(root().paths().inboxDir());
        for (const QString& name : dir.entryList(QDir::Files)) {
            requests.append(TestRoot::read(dir.filePath(name)));
        }
        std::sort(requests.begin(), requests.end());
        return requests;
    }
    // Removes the folder with its contents and makes it again, so the next inbox() returns only
    // what was posted since and posting still works.
    void clearInbox() {
        QDir(root().paths().inboxDir()).removeRecursively();
        QDir().mkpath(root().paths().inboxDir());
    }
};

TEST_F(PagesTest, ResumeAndWithdrawPostThenWaitForThePickup) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.resume();
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=resume\n"});
    // A successful post keeps the engine busy and the page's actions disabled while it waits for
    // the service. Three seconds of virtual time are enough to end that wait.
    EXPECT_TRUE(e.busy());
    EXPECT_FALSE(page.view().actionsEnabled);
    scheduler_.advance(3s);
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(page.view().actionsEnabled);

    clearInbox();
    page.withdraw();
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=cancel-request\n"});
    // Runs out the withdrawal's wait. Otherwise its timer would still be pending and the engine
    // still busy, and the checks after the failed post could not show that it starts no wait.
    scheduler_.advance(3s);

    // No inbox: the engine's error, and no wait at all.
    QDir(root().paths().inboxDir()).removeRecursively();
    page.resume();
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(scheduler_.pending(), 0);
    EXPECT_EQ(e.lastError(),
              QStringLiteral("Couldn't reach the protection service on this computer."));
}

TEST_F(PagesTest, TheViewSignalsOnlyWhenSomethingShownChanges) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    BoundariesPresenter boundaries;
    page.setEngine(&e);
    boundaries.setEngine(&e);
    // The spies are attached after setEngine, so a signal sent while connecting would not be
    // counted.
    QSignalSpy pageChanges(&page, &SafeKeeperPresenter::changed);
    QSignalSpy boundaryChanges(&boundaries, &BoundariesPresenter::changed);
    // Refreshing twice over unchanged state must stay silent, otherwise the screens would redraw
    // for nothing.
    e.refresh();
    e.refresh();
    EXPECT_EQ(pageChanges.count(), 0);
    EXPECT_EQ(boundaryChanges.count(), 0);

    // Both files are written before the next refresh. Of the two refreshes that follow, only the
    // first finds something new, so each presenter's count ends at 1 and not 2.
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

// The recorder keeps commands after they are answered, so the alert stays at index 0 and the
// invitation is looked up at index 1.
TEST_F(PagesTest, TheTestAlertAndTheInviteCardRunTheNotifyScript) {
    Engine& e = engine();
    SafeKeeperPresenter page;
    page.setEngine(&e);
    page.sendTestAlert();
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("test-alert"), {}}));
    EXPECT_FALSE(page.view().actionsEnabled);
    // Finishes the alert before the invitations begin, so a refusal below comes from the address
    // and not from a command still running.
    admin_.answer(RunResult::success({}));

    // A blank address and two addresses split by a line break are both refused before any command
    // runs, which is why the count stays at 1.
    EXPECT_FALSE(page.enroll(QStringLiteral(" \t"), QString()));
    EXPECT_FALSE(page.enroll(QStringLiteral("sam@x.test\nother@x.test"), QString()));
    EXPECT_EQ(admin_.calls().size(), 1);
    // Spaces and tabs around the address are trimmed. The arguments change places on the way:
    // enroll takes the address first, while the command gets the label first.
    EXPECT_TRUE(page.enroll(QStringLiteral("  sam@x.test\t"), QStringLiteral("Desk")));
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_EQ(admin_.calls()[1].call,
              (AdminCall{QStringLiteral("enroll"),
                         {QStringLiteral("Desk"), QStringLiteral("sam@x.test")}}));
}

TEST_F(PagesTest, AskPanelSendsTheReasonAsTypedAndFinishesAfterThePickup) {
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
    // The reason is not trimmed: two spaces arrive as "reason=  ". The buttons then stay disabled,
    // and finished waits until the pickup time has passed.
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
    // The 399 letters and the first astral character make 400 characters but 401 UTF-16 units. A
    // cut at 400 units would leave half a surrogate pair, so the limit has to count whole
    // characters. The second astral character and the tail with its line break are dropped.
    panel.askToRemove(QString(399, QLatin1Char('r')) + astral + astral + QStringLiteral("\ntail"));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=request-remove\nreason=" + QByteArray(399, 'r') +
                                         astral.toUtf8() + "\n"});
    // Ends this wait first, so that the third finished signal below can only come from the failed
    // post.
    scheduler_.advance(3s);
    EXPECT_EQ(finished.count(), 2);

    // A failed post closes the panel all the same, at once.
    QDir(root().paths().inboxDir()).removeRecursively();
    // The clock is not advanced after this call, so the count of 3 shows that finished came
    // without a wait. An empty reason is allowed.
    panel.askToPause(QString());
    EXPECT_EQ(finished.count(), 3);
}

TEST_F(PagesTest, AddPersonPanelInvitesOneAddressThenFinishes) {
    Engine& e = engine();
    AddPersonPanelPresenter panel;
    panel.setEngine(&e);
    QSignalSpy finished(&panel, &AddPersonPanelPresenter::finished);
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test, b@x.test"), QString()));
    // A carriage return at the end is refused and not trimmed away, unlike the spaces around the
    // address accepted below.
    EXPECT_FALSE(panel.invite(QStringLiteral("a@x.test\r"), QString()));
    EXPECT_TRUE(admin_.calls().isEmpty());

    EXPECT_TRUE(panel.invite(QStringLiteral(" a@x.test "), QString()));
    ASSERT_EQ(admin_.calls().size(), 1);
    // With no role set, the address carries the suffix ":member". An empty label is still passed
    // as the first argument, which keeps the address in second place.
    EXPECT_EQ(admin_.calls()[0].call, (AdminCall{QStringLiteral("enroll"),
                                                 {QString(), QStringLiteral("a@x.test:member")}}));
    EXPECT_EQ(finished.count(), 0);
    // finished comes with the answer to the command, not with the click, and a failure closes the
    // panel too.
    admin_.answer(RunResult::failure(QStringLiteral("relay down")));
    EXPECT_EQ(finished.count(), 1);

    // A steward's address goes out bare, without a role suffix, in the same form the invite card
    // uses.
    panel.setRole(QStringLiteral("steward"));
    EXPECT_TRUE(panel.invite(QStringLiteral("s@x.test"), QStringLiteral("Ana's Mac")));
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_TRUE(admin_.calls()[1].call ==
                (AdminCall{QStringLiteral("enroll"),
                           {QStringLiteral("Ana's Mac"), QStringLiteral("s@x.test")}}));
}

TEST_F(PagesTest, BoundariesSwitchesRunTheirOperations) {
    Engine& e = engine();
    BoundariesPresenter page;
    page.setEngine(&e);
    // Switching safe search off runs no administrator command; only switching it on does.
    page.safeSearchToggled(false);
    EXPECT_TRUE(admin_.calls().isEmpty());
    page.safeSearchToggled(true);
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call,
              (AdminCall{QStringLiteral("safesearch"), {QStringLiteral("on")}}));
    admin_.answer(RunResult::success({}));

    page.adBlockToggled(true);
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_EQ(admin_.calls()[1].call,
              (AdminCall{QStringLiteral("adblock"), {QStringLiteral("on")}}));
    admin_.answer(RunResult::success({}));

    // Unlike the two switches above, this one posts to the inbox, so there is no command to
    // answer, only a wait to run out.
    page.youTubeToggled(false);
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=youtube-comments\nvalue=off\n"});
    scheduler_.advance(3s);
}

TEST_F(PagesTest, SitesAreAddedTrimmedAndShownSorted) {
    Engine& e = engine();
    BoundariesPresenter page;
    page.setEngine(&e);
    page.addSite(QStringLiteral(" \t"));
    EXPECT_TRUE(e.sites().isEmpty());
    // Added in the opposite order to the expected one, so the list passes only if it is sorted.
    page.addSite(QStringLiteral("  Zed.test\t"));
    page.addSite(QStringLiteral("https://www.Alpha.test/x"));
    EXPECT_EQ(page.view().sites,
              (QStringList{QStringLiteral("alpha.test"), QStringLiteral("zed.test")}));
    EXPECT_EQ(page.view().sitesSub, QStringLiteral("2 sites"));
}

// Takes the panel from Invite to Fill to Sent and back to Invite. Changes in enrolment reach it
// through the engine's refresh, while the step to Sent follows from send itself.
TEST_F(PagesTest, ReportPanelFormsAndTheReportedDomain) {
    Engine& e = engine();
    ReportPanelPresenter panel;
    panel.setEngine(&e);
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Invite);

    root().writeState(QStringLiteral("relay.state"),
                      R"({"enrolled":true,"partners":["sam@x.test"],"verificationSentTo":[]})");
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Fill);
    // An address that cannot be read as a website leaves the form open for correction, with the
    // reason in the engine's lastError.
    EXPECT_FALSE(panel.send(QStringLiteral("not a site"), QStringLiteral("n")));
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Fill);
    EXPECT_EQ(e.lastError(), QStringLiteral("That doesn't look like a website address."));

    // The domain is put in lower case and the note trimmed, so " homework " is posted as
    // "reason=homework", whereas the ask panel keeps its spaces. Sent is shown at once, with no
    // clock advance.
    EXPECT_TRUE(panel.send(QStringLiteral("School.EXAMPLE"), QStringLiteral(" homework ")));
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Sent);
    EXPECT_EQ(panel.sentText(), QStringLiteral("Sent for school.example. If our list got it "
                                               "wrong, it's unblocked within a day."));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=report-site\ndomain=school.example\nsource=mac-"
                                         "app\nreason=homework\n"});

    // Not enrolled any more: only the invitation sentence, whatever was sent.
    root().writeState(QStringLiteral("relay.state"), R"({"enrolled":false,"partners":[]})");
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Invite);
}

} // namespace
