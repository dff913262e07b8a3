// The Account section over a real engine in a sandbox root, a signed-in
// account store and its circle store on a scripted transport: what each change
// tells the view.
#include "Account/AccountPresenter.h"

#include "CircleRig.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "SignalLog.h"
#include "TestRoot.h"

#include <QJsonArray>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

// Members are destroyed in reverse order, so the presenter goes before the engine and the stores
// it points at, and the engine goes before the runners, clock and folder it was built with. Keep
// that order when adding a member.
struct AccountScreen {
    TestRoot root;
    CircleRig rig;
    RecordingProgramRunner programs;
    RecordingAdminRunner admin;
    std::unique_ptr<Engine> engine;
    AccountPresenter account;

    // The circle is made first because the store and the circle are handed to the presenter as raw
    // pointers. The engine has done its first refresh by the time the presenter gets it.
    AccountScreen() {
        rig.makeCircle();
        engine = std::make_unique<Engine>(root.paths(), rig.clock, programs, admin);
        engine->refresh();
        account.setEngine(engine.get());
        account.setAccounts(rig.store.get());
        account.setCircle(rig.circle.get());
    }

    // The circle's reads answered: these devices, nothing else.
    void loadDevices(const QJsonArray& devices) {
        // The load only starts the reads; they finish in answerAll. The handler replies to paths
        // ending in "/devices" and returns false for others, having sent them nothing itself.
        rig.circle->loadDevices({});
        rig.answerAll([&devices](ScriptedTransport::Call& call) {
            if (!call.path().endsWith(QStringLiteral("/devices"))) {
                return false;
            }
            call.reply(200, devices);
            return true;
        });
    }
};

// A refresh of the engine or the circle that brings nothing new tells the view
// nothing; each change tells it exactly the signals of what changed, once.
TEST(AccountPresenter, EachChangeTellsTheViewItsOwnSignals) {
    // The rows run in order on this one screen, so each starts from what the row before it left.
    // The first device is loaded before the log exists, which keeps its signals out of the first
    // row.
    AccountScreen s;
    s.loadDevices(QJsonArray{deviceRow("d1", kUserID)});
    SignalLog log(&s.account);
    const struct {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> sent;
    } rows[] = {
        {"a refresh with nothing new", [&] { s.engine->refresh(); }, {}},
        {"the circle read again, the same", [&] { s.loadDevices({deviceRow("d1", kUserID)}); }, {}},
        {"a steward invited",
         [&] {
             s.root.writeState(QStringLiteral("relay.state"),
                               R"({"enrolled":true,"partners":["sam@x.test"],)"
                               R"("verificationSentTo":[]})");
             s.engine->refresh();
         },
         {"stewardChipChanged", "stewardLineChanged"}},
        {"a second steward",
         [&] {
             s.root.writeState(QStringLiteral("relay.state"),
                               R"({"enrolled":true,"partners":["sam@x.test","kim@x.test"],)"
                               R"("verificationSentTo":[]})");
             s.engine->refresh();
         },
         {"stewardLineChanged"}},
        {"the circle's mode",
         [&] {
             TestRoot::write(s.root.paths().modeFile, "keeper\n");
             s.engine->refresh();
         },
         {"modeChipChanged"}},
        {"reports shared from this account's device",
         [&] { s.loadDevices({deviceRow("d1", kUserID, true)}); },
         {"reportsChanged"}},
        {"another person's device",
         [&] {
             // The added device belongs to kB, not to the signed-in person, so the longer list
             // leaves the reports as they were.
             s.loadDevices({deviceRow("d1", kUserID, true), deviceRow("d2", kB, false)});
         },
         {}},
        {"a photo being saved",
         [&] { s.account.beginSaving(); },
         {"firstPhotoLabelChanged", "photoBusyChanged"}},
        {"a second save while the first runs", [&] { s.account.beginSaving(); }, {}},
        {"the save failed",
         [&] { s.account.photoFinished(QStringLiteral("Couldn't open that picture.")); },
         {"captionChanged", "firstPhotoLabelChanged", "photoBusyChanged"}},
        {"signed out",
         [&] { s.rig.store->signOut(); },
         {"displayNameChanged", "emailChanged", "initialsChanged", "reportsChanged",
          "signedInChanged", "signedInLookChanged"}},
        {"another refresh with nothing new", [&] { s.engine->refresh(); }, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        // The whole list is compared, so a missing, extra or repeated signal fails its row.
        EXPECT_EQ(log.take(), row.sent);
    }
}

} // namespace
