// What the circle's screen signals over a real engine on a sandbox root and
// the real account and circle stores over a scripted backend: nothing while
// nothing it shows changes, and for each change the signals of exactly the
// values that changed, once each.
#include "Circle/CirclePresenter.h"
#include "CircleRig.h"
#include "PresenterFixture.h"
#include "SignalLog.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace steward;

namespace {

class CircleSignalsRig : public PresenterOverEngine {
public:
    using EngineTest::engine;
    using EngineTest::root;
    using EngineTest::scheduler_;

    // A steward named by the relay, signed in, this computer the account's
    // one device, one message in the conversation.
    CircleSignalsRig() {
        relay(
            R"({"enrolled":true,"partners":["sam@x.test"],"members":[],"verificationSentTo":[]})");
        engine().refresh();
        circleRig.makeCircle();
        refreshCircle(false);
        circle.setSettings(circleRig.settings.get());
        circle.setEngine(&engine());
        circle.setAccounts(circleRig.store.get());
        circle.setCircle(circleRig.circle.get());
    }
    void relay(const QByteArray& json) { root().writeState(QStringLiteral("relay.state"), json); }

    // The circle read afresh: this computer, and the message (with a second
    // one when `newMessage`).
    void refreshCircle(bool newMessage) {
        circleRig.circle->refresh();
        circleRig.answerAll([&](test::ScriptedTransport::Call& call) {
            if (test::startsWith(call, "/rest/v1/devices")) {
                call.reply(200, QJsonArray{test::deviceRow("d1", test::kUserID)});
                return true;
            }
            if (test::startsWith(call, "/rest/v1/messages")) {
                QJsonArray rows{test::messageRow("m1", test::kUserID, test::kUserID)};
                if (newMessage) {
                    rows.prepend(test::messageRow("m2", test::kUserID, test::kUserID,
                                                  "2026-01-02T04:00:00Z"));
                }
                call.reply(200, rows);
                return true;
            }
            return false;
        });
    }

    test::CircleRig circleRig;
    CirclePresenter circle;
};

struct CircleChange {
    const char* name;
    std::function<void(CircleSignalsRig&)> change;
    std::vector<std::string> signalsSent; // in name order
};

class CircleSignals : public CircleSignalsRig,
                      public ::testing::WithParamInterface<CircleChange> {};

TEST_F(CircleSignals, RefreshesAndPollsWithNothingNewSignalNothing) {
    ASSERT_EQ(circle.messages()->count(), 1);
    test::SignalLog log(&circle);
    const std::vector<std::string> logNames = log.names();
    ASSERT_EQ(std::count(logNames.begin(), logNames.end(), "conversationChanged"), 1);
    engine().refresh();
    engine().startWatching();
    scheduler_.advance(Engine::kPollInterval * 3);
    refreshCircle(false);
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

TEST_P(CircleSignals, EachChangeSignalsExactlyItsValues) {
    test::SignalLog log(&circle);
    GetParam().change(*this);
    EXPECT_EQ(log.take(), GetParam().signalsSent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CircleSignals,
    ::testing::Values(
        // The lists change row by row; no value of the screen does.
        CircleChange{"AMessageArrives", [](CircleSignalsRig& t) { t.refreshCircle(true); }, {}},
        CircleChange{"TheRelayNamesAMember",
                     [](CircleSignalsRig& t) {
                         t.relay(R"({"enrolled":true,"partners":["sam@x.test"],)"
                                 R"("members":["kim@x.test"],"verificationSentTo":[]})");
                         t.engine().refresh();
                     },
                     {}},
        CircleChange{"TheCircleCannotBeReached",
                     [](CircleSignalsRig& t) {
                         t.circleRig.circle->loadDevices({});
                         t.circleRig.transport.next().fail();
                     },
                     {"offlineNoteChanged"}},
        CircleChange{"ADraftIsTyped",
                     [](CircleSignalsRig& t) { t.circle.setDraft(QStringLiteral("hi")); },
                     {"draftChanged"}},
        CircleChange{"TheActivityIsShown",
                     [](CircleSignalsRig& t) { t.circle.setPane(CirclePresenter::Pane::Activity); },
                     {"activityShown", "paneChanged"}},
        CircleChange{
            "TheHiddenOfferIsDismissed", [](CircleSignalsRig& t) { t.circle.dismissLink(); }, {}},
        CircleChange{"AFailureIsReported",
                     [](CircleSignalsRig& t) { t.engine().reportError("Couldn’t add site"); },
                     {}},
        CircleChange{"TheReaderSignsOut",
                     [](CircleSignalsRig& t) {
                         t.circleRig.store->signOut();
                         t.circleRig.answerAll([](auto&) { return false; });
                     },
                     {"conversationChanged", "ownersChanged", "signedInChanged"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
