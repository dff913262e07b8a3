// The Devices section over a real engine on a sandbox root: this computer's
// chip and what runs on it say what Home says of protection, during a pause
// and before a steward has set the password.
#include "Devices/DevicesPresenter.h"
#include "CircleRig.h"
#include "PresenterFixture.h"
#include "Protection/DeviceName.h"
#include "SignalLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace steward;

namespace {

// One state of the machine, given as what install() writes to disk, and the texts the section must
// show for it.
struct DevicesCase {
    const char* name;
    // For example, "-60 3600" is a pause that began a minute ago and has an hour left, and "3600
    // 7200" is one that starts in an hour.
    const char* pause; // "START END" in seconds from now; nothing written when null
    bool hostsApplied;
    bool awaiting; // installed for a steward who has not set the password yet
    const char* chip;
    const char* detail;
    // The chips of "Website filtering", "Website filter", "Self-heal watchdog"
    // and "App blocking", in that order.
    std::vector<const char*> running;
};

// The engine and its sandbox come from the first base. The parameter comes through
// WithParamInterface, because that base is already a test fixture and TestWithParam would bring in
// a second one.
class DevicesOverEngine : public PresenterOverEngine,
                          public ::testing::WithParamInterface<DevicesCase> {
protected:
    // Installed and well: the block in place, the filter running, the
    // watchdog checked in just now, two apps on the list.
    void install(const DevicesCase& c) {
        TestRoot::write(paths().serviceUnit, "[Unit]\n");
        // The two marker lines stand for a block that is in place. The other text is an ordinary
        // hosts file without them, which the table's "BlockNotBackAfterAPause" case expects to be
        // reported as not enforced.
        TestRoot::write(paths().hostsFile,
                        c.hostsApplied ? "# STEWARD START\n0.0.0.0 x.invalid\n# STEWARD END\n"
                                       : "127.0.0.1 localhost\n");
        // The file is stamped with the scheduler's time, the same clock the presenter is given, so
        // "Checked in" does not depend on the real date.
        TestRoot::touch(root().state("heartbeat"), scheduler_.now());
        root().writeState("engine-mode", "dns\n");
        root().writeState("dns-filter.state", "on\n");
        // Exactly one of the two files is written: the pending one while the password is awaited,
        // the hash otherwise.
        root().writeState(c.awaiting ? "partner.pending" : "partner.hash", "{}");
        // One app to a line, so these two lines are what "2 blocked" counts.
        TestRoot::write(paths().blockedAppsFile, "org.example.Game|Game\norg.example.Chat|Chat\n");
        if (c.pause) {
            // Turns the offsets into absolute seconds. With the clock at 1000, "-60 3600" is
            // written as "940 4600".
            const QStringList times = QString::fromUtf8(c.pause).split(' ');
            const qint64 now = scheduler_.now().toSecsSinceEpoch();
            root().writeState("paused.until", QByteArray::number(now + times[0].toLongLong()) +
                                                  ' ' +
                                                  QByteArray::number(now + times[1].toLongLong()));
        }
    }
};

TEST_P(DevicesOverEngine, ThisComputerAndWhatRunsFollowTheProtectionState) {
    const DevicesCase& c = GetParam();
    // The files have to be there before refresh(), which is when the engine reads them. The
    // presenter joins afterwards and so has to pick up a state that is already settled, with no
    // change to prompt it.
    install(c);
    engine().refresh();
    DevicesPresenter devices;
    // The time left is worked out against this clock. It stands still during the case, so an end
    // 3600 seconds ahead reads as exactly "1 hour left".
    devices.setClock([this] { return scheduler_.now(); });
    devices.setEngine(&engine());

    EXPECT_EQ(devices.thisComputerChip(), QString::fromUtf8(c.chip));
    EXPECT_EQ(devices.thisComputerDetail(), QString::fromUtf8(c.detail));
    const RecordListModel& running = *devices.running();
    // Has to stop the test on a mismatch, because the loop below uses the row number to index both
    // the titles and the expected chips.
    ASSERT_EQ(running.count(), int(c.running.size()));
    const QStringList titles = {"Website filtering", "Website filter", "Self-heal watchdog",
                                "App blocking"};
    for (int i = 0; i < running.count(); ++i) {
        const auto row = running.record<RunningRow>(i);
        // Names the row in any failure message, since one loop checks them all.
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(row.title, titles[i]);
        EXPECT_EQ(row.chip, QString::fromUtf8(c.running[i]));
    }
}

// The two running pauses differ only in whether the hosts block is still there and expect the same
// texts, so the pause outranks the block. Without a pause, a missing block changes the computer's
// chip and the first row, while the other three rows stay as they are when healthy. The watchdog's
// row reads "Checked in" throughout, since install() always stamps its heartbeat.
INSTANTIATE_TEST_SUITE_P(
    Table, DevicesOverEngine,
    ::testing::Values(DevicesCase{"Healthy",
                                  nullptr,
                                  true,
                                  false,
                                  "Protected",
                                  "Protection installed",
                                  {"On", "Running", "Checked in", "2 blocked"}},
                      // The service lifts every block once the pause begins: nothing on
                      // the list says it still holds.
                      DevicesCase{"PauseRunning",
                                  "-60 3600",
                                  false,
                                  false,
                                  "Paused",
                                  "Paused, 1 hour left",
                                  {"Paused", "Paused", "Checked in", "Paused"}},
                      DevicesCase{"PauseRunningBeforeTheBlockIsLifted",
                                  "-60 3600",
                                  true,
                                  false,
                                  "Paused",
                                  "Paused, 1 hour left",
                                  {"Paused", "Paused", "Checked in", "Paused"}},
                      DevicesCase{"PauseNotStartedYet",
                                  "3600 7200",
                                  true,
                                  false,
                                  "Protected",
                                  "Protection installed",
                                  {"On", "Running", "Checked in", "2 blocked"}},
                      DevicesCase{"BlockNotBackAfterAPause",
                                  nullptr,
                                  false,
                                  false,
                                  "Needs attention",
                                  "Filtering is not being enforced",
                                  {"Not enforcing", "Running", "Checked in", "2 blocked"}},
                      // Blocking holds from the install on, as Home says, whether or not
                      // a steward has set the password yet.
                      DevicesCase{"NoStewardYet",
                                  nullptr,
                                  true,
                                  true,
                                  "Protected",
                                  "Protection installed",
                                  {"On", "Running", "Checked in", "2 blocked"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the section signals: nothing while nothing it shows changes, and for
// each change the signals of exactly the texts that changed, once each.
class DevicesSignalsRig : public PresenterOverEngine {
public:
    using EngineTest::engine;
    using EngineTest::paths;
    using EngineTest::root;
    using EngineTest::scheduler_;

    // Installed and well, signed in, with one other device on the account.
    DevicesSignalsRig() {
        // The state is written, the engine refreshed and the circle loaded before the presenter is
        // connected to any of them, so a case starts with everything settled. The base's members
        // are made public above because the changes in the table are free lambdas that reach them
        // through a reference to the rig.
        TestRoot::write(paths().serviceUnit, "[Unit]\n");
        TestRoot::write(paths().hostsFile, "# STEWARD START\n0.0.0.0 x.invalid\n# STEWARD END\n");
        TestRoot::touch(root().state("heartbeat"), scheduler_.now());
        root().writeState("partner.hash", "{}");
        engine().refresh();
        circleRig.makeCircle();
        // The one other device, d1, belongs to the signed-in user. Later cases change or remove
        // this same row.
        refreshCircle(QJsonArray{test::deviceRow("d1", test::kUserID)});
        devices.setClock([this] { return scheduler_.now(); });
        devices.setSettings(circleRig.settings.get());
        devices.setEngine(&engine());
        devices.setAccounts(circleRig.store.get());
        devices.setCircle(circleRig.circle.get());
    }

    // The circle read afresh, the account's devices answered with `rows`.
    void refreshCircle(const QJsonArray& rows) {
        // refresh() sends the requests, and nothing comes back until answerAll() goes through
        // them. The lambda replies to the devices read itself and returns false for the rest.
        circleRig.circle->refresh();
        circleRig.answerAll([&](test::ScriptedTransport::Call& call) {
            if (test::startsWith(call, "/rest/v1/devices")) {
                call.reply(200, rows);
                return true;
            }
            return false;
        });
    }

    test::CircleRig circleRig;
    // Declared after the rig so that it is destroyed first, while the settings, store and circle
    // it was handed still exist.
    DevicesPresenter devices;
};

struct DevicesChange {
    const char* name;
    std::function<void(DevicesSignalsRig&)> change;
    // Compared as a whole list, so the order counts and a signal sent twice would show up as an
    // extra entry.
    std::vector<std::string> signalsSent; // in name order
};

class DevicesSignals : public DevicesSignalsRig,
                       public ::testing::WithParamInterface<DevicesChange> {};

TEST_F(DevicesSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    // Starts after the rig is connected, so the signals of the setup itself are not in it.
    test::SignalLog log(&devices);
    const std::vector<std::string> logNames = log.names();
    // Shows that the log really follows the presenter's signals. Without it, a log attached to
    // nothing would also stay empty and pass.
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "thisComputerChipChanged"), 1);
    engine().refresh();
    engine().startWatching();
    // Moves the scheduler's clock over three poll intervals, so the polling runs without the test
    // having to wait.
    scheduler_.advance(Engine::kPollInterval * 3);
    refreshCircle(QJsonArray{test::deviceRow("d1", test::kUserID)});
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_P(DevicesSignals, EachChangeSignalsExactlyItsTexts) {
    // "TheOtherDeviceLeaves" needs a device to lose. If the list began empty, that change would be
    // no change.
    ASSERT_EQ(devices.otherDevicesModel()->count(), 1);
    test::SignalLog log(&devices);
    GetParam().change(*this);
    EXPECT_EQ(log.take(), GetParam().signalsSent);
}

// The expected signals follow what is visible outside the lists. Going from one other device to
// none alters the subtitle, while a new check-in time on the same device alters none of the
// presenter's own texts.
INSTANTIATE_TEST_SUITE_P(
    Table, DevicesSignals,
    ::testing::Values(
        DevicesChange{"TheBlockIsLifted",
                      [](DevicesSignalsRig& t) {
                          TestRoot::write(t.paths().hostsFile, "127.0.0.1 localhost\n");
                          t.engine().refresh();
                      },
                      {"thisComputerChipChanged", "thisComputerDetailChanged"}},
        DevicesChange{"APauseRuns",
                      [](DevicesSignalsRig& t) {
                          // A pause from a minute ago to an hour ahead, so it is already running
                          // when the engine reads it.
                          const qint64 now = t.scheduler_.now().toSecsSinceEpoch();
                          t.root().writeState("paused.until", QByteArray::number(now - 60) + ' ' +
                                                                  QByteArray::number(now + 3600));
                          t.engine().refresh();
                      },
                      {"thisComputerChipChanged", "thisComputerDetailChanged"}},
        // Only the list of what runs changes, row by row.
        DevicesChange{"AnAppIsBlocked",
                      [](DevicesSignalsRig& t) {
                          // The rig writes no list of blocked apps, so this is the first one the
                          // engine finds.
                          TestRoot::write(t.paths().blockedAppsFile, "org.example.Game|Game\n");
                          t.engine().refresh();
                      },
                      {}},
        DevicesChange{"TheOtherDeviceChecksIn",
                      [](DevicesSignalsRig& t) {
                          // Keeps the same id and owner and changes only the heartbeat time, so
                          // this is still the same device and the list keeps its length.
                          QJsonObject row = test::deviceRow("d1", test::kUserID);
                          row["last_heartbeat_at"] = "2026-01-03T03:04:05Z";
                          t.refreshCircle(QJsonArray{row});
                      },
                      {}},
        DevicesChange{"TheOtherDeviceLeaves",
                      [](DevicesSignalsRig& t) { t.refreshCircle(QJsonArray{}); },
                      {"subtitleChanged"}},
        DevicesChange{"AFailureShowsAsAProblem",
                      [](DevicesSignalsRig& t) { t.engine().reportError("Couldn’t add site"); },
                      {"thisComputerChipChanged", "thisComputerDetailChanged"}}),
    [](const auto& info) { return std::string(info.param.name); });

// This computer is titled by the name the service registered it with, the
// name its waiting addresses say they were named by, once it has one.
TEST_F(DevicesSignalsRig, ThisComputerIsTitledAsTheServiceRegisteredIt) {
    // Until the service has registered a name, the title is put together from these two settings:
    // "Jordan" and "vm" become "Jordan's vm".
    circleRig.settings->setValue(DeviceName::kOwnerKey, QStringLiteral("Jordan"));
    circleRig.settings->setValue(DeviceName::kModelKey, QStringLiteral("vm"));
    engine().refresh();
    EXPECT_EQ(devices.thisComputerTitle(), QStringLiteral("Jordan's vm"));
    // Begins after the first title has been read, so it holds only what the registered name brings
    // about.
    test::SignalLog log(&devices);
    // The deviceLabel here replaces the title built from the settings, even though both settings
    // keep their values. No other text of the section may signal because of it.
    root().writeState("relay.state",
                      R"({"enrolled":true,"partners":[],"members":[],"verificationSentTo":[],)"
                      R"("deviceID":"d-this","deviceLabel":"Jordan's Demo Machine"})");
    engine().refresh();
    EXPECT_EQ(devices.thisComputerTitle(), QStringLiteral("Jordan's Demo Machine"));
    EXPECT_EQ(log.take(), std::vector<std::string>{"thisComputerTitleChanged"});
}

// Addresses the account's devices named after they were linked, waiting for
// the user: shown as a waiting device's addresses are, each with its
// decision, and read afresh once a decision is answered.
QJsonObject waitingRow(const QString& email, const QString& role) {
    // All rows belong to device d1, so two of them differ by address and role alone.
    return {{"device_id", "d1"}, {"label", "Jordan's Laptop"}, {"email", email}, {"role", role}};
}

class DevicesWaiting : public DevicesSignalsRig {
public:
    // The circle read afresh, the waiting addresses answered with `rows`.
    void refreshWaiting(const QJsonArray& rows) {
        // Sends the requests again before answering them. After a decision the tests call
        // answerWaiting() by itself, because the presenter's own reread is what has to be answered
        // there.
        circleRig.circle->refresh();
        answerWaiting(rows);
    }
    void answerWaiting(const QJsonArray& rows) {
        circleRig.answerAll([&](test::ScriptedTransport::Call& call) {
            // Reading the circle asks for the devices as well, so d1 is answered unchanged, which
            // leaves the waiting addresses as the only thing that differs.
            if (test::startsWith(call, "/rest/v1/devices")) {
                call.reply(
                    200, QJsonDocument(QJsonArray{test::deviceRow("d1", test::kUserID)}).toJson());
                return true;
            }
            if (test::startsWith(call, "/rest/v1/waiting_addresses")) {
                call.reply(200, QJsonDocument(rows).toJson());
                return true;
            }
            return false;
        });
    }
    std::vector<QVariantMap> rows() const {
        std::vector<QVariantMap> out;
        for (int i = 0; i < devices.waitingModel()->count(); ++i) {
            // Takes each row as a map of its roles, so a test can compare a whole row at once.
            out.push_back(devices.waitingModel()->get(i));
        }
        return out;
    }
};

TEST_F(DevicesWaiting, EachWaitingAddressIsARowWithItsRoleAndDevice) {
    EXPECT_FALSE(devices.showsWaiting());
    test::SignalLog log(&devices);
    refreshWaiting(
        {waitingRow("mallory@example.org", "steward"), waitingRow("kim@example.org", "member")});
    // One signal for two new rows: what changed is whether the section shows at all, from false to
    // true.
    EXPECT_EQ(log.take(), std::vector<std::string>{"showsWaitingChanged"});
    EXPECT_TRUE(devices.showsWaiting());
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    // The key is the device id, a space and the address, and it is what the decision calls below
    // take. The role "steward" is shown as "Steward", and the spoken text joins the address and
    // that role.
    const QVariantMap expected{{"key", "d1 mallory@example.org"},
                               {"email", "mallory@example.org"},
                               {"role", "Steward"},
                               {"spoken", "mallory@example.org, Steward"},
                               {"sub", "Named by Jordan's Laptop"},
                               {"approveName", "Approve mallory@example.org"},
                               {"removeName", "Remove mallory@example.org"}};
    EXPECT_EQ(shown[0], expected);
    // The second row comes out second, so the order of the server's answer is kept.
    EXPECT_EQ(shown[1]["role"], "Member");
    // Read again with nothing new: nothing signals.
    refreshWaiting(
        {waitingRow("mallory@example.org", "steward"), waitingRow("kim@example.org", "member")});
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

// One press of a button: what the server answers, what must have been sent to it, and what the
// user is told afterwards.
struct Decision {
    const char* name;
    bool approve;
    int status;
    QJsonObject answer;
    // Approving names the role being approved, while removing sends just the device and the
    // address.
    QJsonObject sent;   // the pair function's body, without the token
    const char* error;  // shown after the answer
    // In each case of the table either this or the error is empty, never both.
    const char* result; // what the decision did, told after the answer
};

class DevicesDecisions : public DevicesWaiting, public ::testing::WithParamInterface<Decision> {};

TEST_P(DevicesDecisions, TheDecisionIsSentAndTheAddressesReadAgain) {
    const Decision& d = GetParam();
    refreshWaiting({waitingRow("mallory@example.org", "steward")});
    // The key is all that is passed in. The device, address and role in the request must come from
    // the waiting row it names.
    d.approve ? devices.approveAddress("d1 mallory@example.org")
              : devices.removeAddress("d1 mallory@example.org");
    EXPECT_TRUE(devices.deciding());
    // A second press while the first is under way sends nothing.
    devices.approveAddress("d1 mallory@example.org");
    // Counted after the second press, so one unanswered call shows that the press added nothing.
    // It also makes sure there is a call to take on the next line.
    ASSERT_EQ(circleRig.transport.unanswered(), 1);
    auto& call = circleRig.transport.next();
    EXPECT_EQ(call.path(), "/functions/v1/pair");
    QJsonObject body = call.json();
    // The token is taken out of the body, so the comparison below is exact for the remaining
    // fields. The token itself need only be there.
    EXPECT_FALSE(body.take("access_token").toString().isEmpty());
    EXPECT_EQ(body, d.sent);
    call.reply(d.status, QJsonDocument(d.answer).toJson());
    // Plays the server's side: after a 200 the address is gone from the list, and after a refusal
    // it still waits. This is why the section stays visible exactly when the status is not 200.
    answerWaiting(d.status == 200 ? QJsonArray{}
                                  : QJsonArray{waitingRow("mallory@example.org", "steward")});
    // The buttons are free again after a refusal too, so the user can try once more.
    EXPECT_FALSE(devices.deciding());
    EXPECT_EQ(devices.waitingError(), QString::fromUtf8(d.error));
    EXPECT_EQ(devices.waitingResult(), QString::fromUtf8(d.result));
    EXPECT_EQ(devices.showsWaiting(), d.status != 200);
}

// The line of the last decision goes as the next one is made, and is told
// anew for it.
TEST_F(DevicesWaiting, TheNextDecisionReplacesTheLastOnesLine) {
    // Two addresses, so that one is still waiting when the first decision is done.
    refreshWaiting(
        {waitingRow("mallory@example.org", "steward"), waitingRow("kim@example.org", "member")});
    devices.approveAddress("d1 mallory@example.org");
    circleRig.transport.next().reply(200, QJsonDocument(QJsonObject{{"ok", true}}).toJson());
    answerWaiting(QJsonArray{waitingRow("kim@example.org", "member")});
    EXPECT_EQ(devices.waitingResult(), "Approved mallory@example.org. They still have to accept.");

    // Made once the first decision is finished, so it records only what the second press does.
    test::SignalLog log(&devices);
    devices.removeAddress("d1 kim@example.org");
    // Both signals come at the press, before any reply: the old line is cleared at once and does
    // not stay up while the new decision is under way.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"decidingChanged", "waitingResultChanged"}));
    EXPECT_EQ(devices.waitingResult(), "");
    circleRig.transport.next().reply(200, QJsonDocument(QJsonObject{{"ok", true}}).toJson());
    answerWaiting(QJsonArray{});
    EXPECT_EQ(devices.waitingResult(), "Removed kim@example.org.");
    EXPECT_FALSE(devices.showsWaiting());
}

// Covers both ways a refusal is explained. With an "error" field in the answer, that text is shown
// as it stands. An empty answer falls back to a line made from the status, so 500 gives "Steward's
// server said 500."
INSTANTIATE_TEST_SUITE_P(
    Table, DevicesDecisions,
    ::testing::Values(
        Decision{"Approve",
                 true,
                 200,
                 {{"ok", true}},
                 {{"op", "approve_address"},
                  {"device_id", "d1"},
                  {"email", "mallory@example.org"},
                  {"role", "steward"}},
                 "",
                 "Approved mallory@example.org. They still have to accept."},
        Decision{"Remove",
                 false,
                 200,
                 {{"ok", true}},
                 {{"op", "remove_address"}, {"device_id", "d1"}, {"email", "mallory@example.org"}},
                 "",
                 "Removed mallory@example.org."},
        Decision{"RefusedWithAReason",
                 true,
                 404,
                 {{"error", "That address is no longer waiting for your approval."}},
                 {{"op", "approve_address"},
                  {"device_id", "d1"},
                  {"email", "mallory@example.org"},
                  {"role", "steward"}},
                 "That address is no longer waiting for your approval.",
                 ""},
        Decision{"RefusedWithoutOne",
                 false,
                 500,
                 {},
                 {{"op", "remove_address"}, {"device_id", "d1"}, {"email", "mallory@example.org"}},
                 "Steward's server said 500.",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
