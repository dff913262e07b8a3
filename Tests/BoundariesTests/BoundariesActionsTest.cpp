// Boundaries over a real engine and a sandbox root: what each switch and the
// report panel drop into the service's inbox or run as the administrator.
// Time is virtual; the runners record.
#include "Boundaries/BoundariesPresenter.h"
#include "PresenterFixture.h"
#include "SignalLog.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace steward;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the fixture but a suite name. GoogleTest builds a new object for each test, so
// the counts on admin_.calls() below start from none.
class BoundariesActions : public PresenterOverEngine {};

// The switches take two routes. Safe search and ad blocking become administrator calls, which
// admin_ records, while the YouTube switch leaves a request in the inbox.
TEST_F(BoundariesActions, BoundariesSwitchesRunTheirOperations) {
    Engine& e = engine();
    BoundariesPresenter page;
    page.setEngine(&e);
    // Switching safe search off must make no administrator call. It goes first, while the recorder
    // is still empty, so a call made here can't be mistaken for a later one.
    page.safeSearchToggled(false);
    EXPECT_TRUE(admin_.calls().isEmpty());
    page.safeSearchToggled(true);
    ASSERT_EQ(admin_.calls().size(), 1);
    EXPECT_EQ(admin_.calls()[0].call,
              (AdminCall{QStringLiteral("safesearch"), {QStringLiteral("on")}}));
    // The recorder only notes a call, so the answer ends this operation before the next switch is
    // thrown. Earlier calls stay in the list, which is why the ad block call is expected at index
    // 1.
    admin_.answer(RunResult::success({}));

    page.adBlockToggled(true);
    ASSERT_EQ(admin_.calls().size(), 2);
    EXPECT_EQ(admin_.calls()[1].call,
              (AdminCall{QStringLiteral("adblock"), {QStringLiteral("on")}}));
    admin_.answer(RunResult::success({}));

    page.youTubeToggled(false);
    // The whole inbox is compared, so this also shows that the two administrator operations
    // dropped nothing there. A request is lines of key=value, each ended by a newline.
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=youtube-comments\nvalue=off\n"});
    // Moves virtual time on by three seconds after the request; no real time is spent waiting.
    scheduler_.advance(3s);
}

TEST_F(BoundariesActions, SitesAreAddedTrimmedAndShownSorted) {
    Engine& e = engine();
    BoundariesPresenter page;
    page.setEngine(&e);
    // Text that is blank once trimmed is refused, and the check on the engine shows that no empty
    // entry was stored.
    EXPECT_FALSE(page.addSite(QStringLiteral(" \t")));
    EXPECT_TRUE(e.sites().isEmpty());
    EXPECT_TRUE(page.addSite(QStringLiteral("  Zed.test\t")));
    EXPECT_TRUE(page.addSite(QStringLiteral("https://www.Alpha.test/x")));
    // Zed.test was added first but comes second, so the order is by name and not by time of
    // adding. The view is current as soon as addSite returns, with no refresh in between.
    EXPECT_EQ(page.view().sites,
              (QStringList{QStringLiteral("alpha.test"), QStringLiteral("zed.test")}));
    EXPECT_EQ(page.view().sitesSub, QStringLiteral("2 sites"));
}

// Text the list can't take is told under the field, which keeps it; it is
// no failure of protection. The reason goes at the next edit or added site.
TEST_F(BoundariesActions, ATypoIsToldUnderTheFieldAndNeverInTheEnginesError) {
    Engine& e = engine();
    // Refreshing before the spies are attached keeps the signals of the first read out of the
    // counts checked below.
    e.refresh();
    BoundariesPresenter page;
    page.setEngine(&e);
    QSignalSpy message(&page, &BoundariesPresenter::siteMessageChanged);
    QSignalSpy lastError(&e, &Engine::lastErrorChanged);

    EXPECT_FALSE(page.addSite(QStringLiteral("not a site")));
    // The message quotes the text as typed. Its quotation marks and apostrophe are the curly ones,
    // written as escapes, so straight ones would fail the comparison.
    EXPECT_EQ(page.siteMessage(), QStringLiteral("\u201Cnot a site\u201D doesn\u2019t look like a "
                                                 "domain."));
    page.siteEdited();
    EXPECT_EQ(page.siteMessage(), QString());
    EXPECT_FALSE(page.addSite(QStringLiteral("not a site")));
    EXPECT_FALSE(page.siteMessage().isEmpty());
    EXPECT_TRUE(page.addSite(QStringLiteral("dice.test")));
    EXPECT_EQ(page.siteMessage(), QString());
    // Four changes: set by the first typo, cleared by the edit, set by the second typo, cleared
    // when dice.test is added. A signal sent without a change of text would raise the count.
    EXPECT_EQ(message.count(), 4);
    EXPECT_EQ(lastError.count(), 0);
    EXPECT_EQ(e.lastError(), std::nullopt);

    // Writing the list failing is a failure: the engine says so, the panel doesn't.
    QFile::remove(e.paths().additionsFile);
    // A folder in the file's place makes the write fail whatever rights the test runs with. The
    // file has to be removed first, because mkpath can't create a folder where a file stands.
    QDir().mkpath(e.paths().additionsFile);
    EXPECT_FALSE(page.addSite(QStringLiteral("other.test")));
    EXPECT_EQ(page.siteMessage(), QString());
    ASSERT_TRUE(e.lastError());
}

// Walks the panel through its forms in order: Invite, Fill, Sent, and back to Invite. Each step
// starts from the state the one before it left, so the blocks can't be reordered.
TEST_F(BoundariesActions, ReportPanelFormsAndTheReportedDomain) {
    Engine& e = engine();
    ReportPanelPresenter panel;
    panel.setEngine(&e);
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Invite);

    // The relay state is a file under the sandbox root. Writing it is only half of the change: the
    // refresh that follows makes the engine read it, and the panel moves to Fill.
    root().writeState(QStringLiteral("relay.state"),
                      R"({"enrolled":true,"partners":["sam@x.test"],"verificationSentTo":[]})");
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Fill);
    // A typo is told under the field and is no failure of protection; it
    // goes at the next edit, or with a report that is sent.
    QSignalSpy lastError(&e, &Engine::lastErrorChanged);
    EXPECT_FALSE(panel.send(QStringLiteral("not a site"), QStringLiteral("n")));
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Fill);
    EXPECT_EQ(panel.siteMessage(), QStringLiteral("That doesn't look like a website address."));
    panel.siteEdited();
    EXPECT_EQ(panel.siteMessage(), QString());
    // A second typo puts a message back under the field, so that the report sent below has one to
    // clear.
    EXPECT_FALSE(panel.send(QStringLiteral("still not"), QString()));
    EXPECT_FALSE(panel.siteMessage().isEmpty());
    EXPECT_EQ(lastError.count(), 0);
    EXPECT_EQ(e.lastError(), std::nullopt);
    // Neither refused report left a request behind, so the inbox check after the good report sees
    // that one alone.
    EXPECT_EQ(inbox(), QList<QByteArray>{});

    // The domain is lowered and the note trimmed on the way: "School.EXAMPLE" is sent as
    // school.example and " homework " as homework.
    EXPECT_TRUE(panel.send(QStringLiteral("School.EXAMPLE"), QStringLiteral(" homework ")));
    EXPECT_EQ(panel.siteMessage(), QString());
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Sent);
    EXPECT_EQ(panel.sentText(), QStringLiteral("Sent for school.example. If our list got it "
                                               "wrong, it's unblocked within a day."));
    EXPECT_EQ(inbox(), QList<QByteArray>{"action=report-site\ndomain=school.example\nsource="
                                         "desktop-app\nreason=homework\n"});

    // Not enrolled any more: only the invitation sentence, whatever was sent.
    root().writeState(QStringLiteral("relay.state"), R"({"enrolled":false,"partners":[]})");
    e.refresh();
    EXPECT_EQ(panel.form(), ReportPanelPresenter::Form::Invite);
}

// What the page and the report panel signal: nothing while nothing they show
// changes, and for each change the signals of exactly the values that
// changed, once each.
class BoundariesSignalsRig : public PresenterOverEngine {
public:
    using EngineTest::engine;
    using EngineTest::root;

    // Enrolled with a steward, SafeSearch off, no sites of the person's own.
    BoundariesSignalsRig() {
        // The state files are written and read before the page and the panel get the engine, so
        // both already show these values when a test attaches its logs. Otherwise the first read
        // would be logged as a change.
        relay(R"({"enrolled":true,"partners":["sam@x.test"],"verificationSentTo":[]})");
        root().writeState(QStringLiteral("safesearch.state"), "off\n");
        engine().refresh();
        page.setEngine(&engine());
        panel.setEngine(&engine());
    }
    // Writes the file only. The caller has to refresh the engine before the page or the panel can
    // show the difference.
    void relay(const QByteArray& json) { root().writeState(QStringLiteral("relay.state"), json); }

    // Public, because the lambdas in the table reach them from outside the class. As members of
    // the derived class they are destroyed before the fixture base that engine() comes from.
    BoundariesPresenter page;
    ReportPanelPresenter panel;
};

// One row of the table: a single change and the signals it must cause. An empty list means that
// presenter has to stay silent.
struct BoundariesChange {
    const char* name;
    // Takes the rig as an argument because the table is built before any fixture object exists.
    std::function<void(BoundariesSignalsRig&)> change;
    // In name order.
    std::vector<std::string> pageSignals;
    // In name order too, as "formChanged" stands before "sentChanged"; the comparison is by
    // position.
    std::vector<std::string> panelSignals;
};

// Serves a plain test as well as the table. The plain one runs once without a row, so it must not
// call GetParam().
class BoundariesSignals : public BoundariesSignalsRig,
                          public ::testing::WithParamInterface<BoundariesChange> {};

TEST_F(BoundariesSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    steward::test::SignalLog pageLog(&page);
    steward::test::SignalLog panelLog(&panel);
    const std::vector<std::string> pageLogNames = pageLog.names();
    // Guards against an empty pass: a log that wasn't listening to this signal would report
    // silence whatever happened. The same is checked for the panel.
    ASSERT_EQ(std::count(pageLogNames.begin(), pageLogNames.end(), "viewChanged"), 1);
    const std::vector<std::string> panelLogNames = panelLog.names();
    ASSERT_EQ(std::count(panelLogNames.begin(), panelLogNames.end(), "formChanged"), 1);
    engine().refresh();
    engine().startWatching();
    // Covers three poll intervals of virtual time, so the silence is tested for polling as well as
    // for the explicit refresh above.
    scheduler_.advance(Engine::kPollInterval * 3);
    EXPECT_EQ(pageLog.take(), std::vector<std::string>());
    EXPECT_EQ(panelLog.take(), std::vector<std::string>());
}

// The logs are attached after the rig is set up and before the change, so they hold what this
// change caused. Comparing whole lists makes an extra, missing or repeated signal fail.
TEST_P(BoundariesSignals, EachChangeSignalsExactlyItsValues) {
    steward::test::SignalLog pageLog(&page);
    steward::test::SignalLog panelLog(&panel);
    GetParam().change(*this);
    EXPECT_EQ(pageLog.take(), GetParam().pageSignals);
    EXPECT_EQ(panelLog.take(), GetParam().panelSignals);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundariesSignals,
    ::testing::Values(BoundariesChange{"SafeSearchIsOn",
                                       [](BoundariesSignalsRig& t) {
                                           // The rig starts with safe search off, so "on" is a
                                           // real change and the view has to signal it.
                                           t.root().writeState(QStringLiteral("safesearch.state"),
                                                               "on\n");
                                           t.engine().refresh();
                                       },
                                       {"viewChanged"},
                                       {}},
                      BoundariesChange{"ASiteIsAdded",
                                       [](BoundariesSignalsRig& t) {
                                           // The message under the field is empty before and
                                           // after, so only the view signals.
                                           t.page.addSite(QStringLiteral("dice.test"));
                                       },
                                       {"viewChanged"},
                                       {}},
                      BoundariesChange{"ATypoIsTyped",
                                       [](BoundariesSignalsRig& t) {
                                           t.page.addSite(QStringLiteral("not a site"));
                                       },
                                       {"siteMessageChanged"},
                                       {}},
                      BoundariesChange{"AnotherStewardIsNamed",
                                       [](BoundariesSignalsRig& t) {
                                           // The steward's address differs but enrolled stays
                                           // true. Nothing shown depends on the address, so both
                                           // lists are empty.
                                           t.relay(R"({"enrolled":true,"partners":["kim@x.test"],)"
                                                   R"("verificationSentTo":[]})");
                                           t.engine().refresh();
                                       },
                                       {},
                                       {}},
                      BoundariesChange{"TheStewardLeaves",
                                       [](BoundariesSignalsRig& t) {
                                           // The panel goes from Fill to Invite, and the page's
                                           // view changes with enrolment too.
                                           t.relay(R"({"enrolled":false,"partners":[]})");
                                           t.engine().refresh();
                                       },
                                       {"viewChanged"},
                                       {"formChanged"}},
                      BoundariesChange{"ASiteIsReported",
                                       [](BoundariesSignalsRig& t) {
                                           // The panel's form and its sent text both change, and
                                           // the page has no part in it.
                                           t.panel.send(QStringLiteral("school.example"),
                                                        QString());
                                       },
                                       {},
                                       {"formChanged", "sentChanged"}},
                      BoundariesChange{"AReportIsRefused",
                                       [](BoundariesSignalsRig& t) {
                                           // The form stays at Fill, so the message is the one
                                           // value that changes.
                                           t.panel.send(QStringLiteral("not a site"), QString());
                                       },
                                       {},
                                       {"siteMessageChanged"}},
                      BoundariesChange{"AFailureIsReported",
                                       [](BoundariesSignalsRig& t) {
                                           // An error of the engine is shown by neither presenter,
                                           // so neither may signal.
                                           t.engine().reportError("Couldn’t add site");
                                       },
                                       {},
                                       {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
