/*
 * Exercises when CircleStore asks the server for news and when it stays silent, with time moved by
 * the test. A pass sends requests, and the wait for the next pass begins once they are answered,
 * so the tests alternate answerAll() with clock.advance(). The number of calls shows whether a
 * pass ran, and clock.pending() whether a wait is still scheduled. The last test adds
 * CircleSession, which starts, clears and stops the store as the account changes.
 */
#include "Circle/CircleSession.h"
#include "CircleRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

TEST(CirclePolling, PollsEveryThirtySecondsAfterEachPass) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.start();
    circle.start();                            // restarting leaves one loop
    ASSERT_EQ(rig.transport.calls.size(), 2u); // two first passes began; only one continues
    // Time passes while the first pass is unanswered. The delay checked below is still 30 s and
    // not 25 s, because it is counted from the end of the pass.
    rig.clock.advance(5s);
    rig.answerAll([](auto&) { return false; });
    const size_t afterFirst = rig.transport.calls.size();
    EXPECT_EQ(rig.clock.pending(), 1);
    EXPECT_EQ(rig.clock.nextDelay(), 30s);
    rig.clock.advance(29s);
    EXPECT_EQ(rig.transport.calls.size(), afterFirst);
    rig.clock.advance(1s);
    // A pass opens with the devices request alone; the rest has to wait for its reply, so exactly
    // one call is added.
    EXPECT_EQ(rig.transport.calls.size(), afterFirst + 1);
    EXPECT_TRUE(startsWith(rig.transport.last(), "/rest/v1/devices"));
}

TEST(CirclePolling, HiddenWindowsSendNothingUntilActivation) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    bool visible = false;
    circle.setOnScreenCheck([&] { return visible; });
    circle.start();
    rig.clock.advance(120s);
    EXPECT_TRUE(rig.transport.calls.empty());
    // Activation starts a pass at once, even though the check still returns false here.
    circle.applicationBecameActive();
    EXPECT_EQ(rig.transport.calls.size(), 1u);
    rig.answerAll([](auto&) { return false; });
    visible = true;
    const size_t before = rig.transport.calls.size();
    rig.clock.advance(30s);
    EXPECT_GT(rig.transport.calls.size(), before);
}

TEST(CirclePolling, StopEndsTheLoopAndTheObserver) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.start();
    rig.answerAll([](auto&) { return false; });
    circle.stop(); // during the sleep
    rig.clock.advance(300s);
    // After stop() activation must do nothing either: a request sent here would have no reply and
    // show up in unanswered().
    circle.applicationBecameActive();
    const size_t afterStop = rig.transport.calls.size();
    EXPECT_EQ(rig.transport.unanswered(), 0);

    circle.start();
    circle.stop(); // during the refresh: it completes, nothing follows
    rig.answerAll([](auto&) { return false; });
    rig.clock.advance(300s);
    EXPECT_EQ(rig.clock.pending(), 0);
    // The new calls belong to the pass that start() had begun, which stop() does not cut off.
    EXPECT_GT(rig.transport.calls.size(), afterStop);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CirclePolling, SignedOutPassesOnlySleep) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    circle.start();
    rig.clock.advance(90s);
    EXPECT_TRUE(rig.transport.calls.empty());
    // The loop stays alive after three intervals without an account: one wait is scheduled, though
    // no request was sent.
    EXPECT_EQ(rig.clock.pending(), 1);
}

TEST(CirclePolling, ClearEmptiesEverythingButLoading) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.refresh();
    rig.answerAll([&](auto& call) {
        if (startsWith(call, "/rest/v1/devices")) {
            call.reply(200, QJsonArray{deviceRow("d1", kB)});
        } else if (startsWith(call, "/rest/v1/events")) {
            call.reply(200, QJsonArray{eventRow("e1")});
        } else if (startsWith(call, "/rest/v1/profiles?id=in")) {
            call.reply(200, QJsonArray{QJsonObject{{"id", kB}, {"display_name", "Bea"}}});
        } else {
            return false;
        }
        return true;
    });
    circle.loadDevices({}); // a read in flight
    rig.transport.next().fail();
    // Left unanswered on purpose. clear() drops the data but not the loading state, which belongs
    // to the request still under way.
    circle.loadEvents({});
    ASSERT_TRUE(circle.loading());
    circle.clear();
    EXPECT_TRUE(circle.devices().isEmpty());
    EXPECT_TRUE(circle.events().isEmpty());
    EXPECT_TRUE(circle.names().isEmpty());
    EXPECT_FALSE(circle.eventsLoaded());
    EXPECT_FALSE(circle.selectedOwnerID());
    EXPECT_FALSE(circle.offlineNote());
    EXPECT_TRUE(circle.loading());
}

// The window's circle follows the account: polling starts when someone signs
// in, and stops and empties when they sign out or another account replaces them.
TEST(CircleSession, FollowsEveryChangeOfAccount) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    CircleSession session;
    session.setAccounts(rig.store.get());
    session.setCircle(&circle);
    EXPECT_TRUE(rig.transport.calls.empty());
    // Contrast with calling start() while signed out, which leaves one wait pending: the session
    // does not start the store at all until there is an account.
    EXPECT_EQ(rig.clock.pending(), 0) << "nobody signed in: nothing polls";

    // Completes a pass: the devices request gets one row for the given owner, the others get the
    // rig's default answers.
    auto devicesFor = [&rig](const QString& owner) {
        rig.answerAll([&](auto& call) {
            if (!startsWith(call, "/rest/v1/devices")) {
                return false;
            }
            call.reply(200, QJsonArray{deviceRow("d1", owner)});
            return true;
        });
    };
    rig.store->setSession(makeSession(rig.clock.now().addSecs(3600)));
    ASSERT_GT(rig.transport.unanswered(), 0) << "signing in starts the circle";
    devicesFor(kUserID);
    EXPECT_EQ(circle.devices().size(), 1);
    EXPECT_EQ(rig.clock.pending(), 1) << "the next poll waits";

    // Another account in its place: the last one's data goes, the circle starts again.
    StoredSession other = makeSession(rig.clock.now().addSecs(3600), "access-2", "refresh-2");
    other.account.userID = kB;
    other.account.email = QStringLiteral("bea@example.org");
    rig.store->setSession(other);
    // Checked before any reply for the new account, so the list is emptied by the change itself
    // and kB never sees the devices of kUserID.
    EXPECT_TRUE(circle.devices().isEmpty());
    ASSERT_GT(rig.transport.unanswered(), 0);
    devicesFor(kB);
    EXPECT_EQ(circle.devices().size(), 1);

    // Signing out: nothing stays, nothing more is asked.
    rig.store->signOut();
    EXPECT_TRUE(circle.devices().isEmpty());
    // Counted after signing out, so the 300 s that follow, ten intervals long, must not add a
    // single call.
    const size_t asked = rig.transport.calls.size();
    rig.clock.advance(std::chrono::seconds(300));
    EXPECT_EQ(rig.transport.calls.size(), asked);
    // The wait left by the second account's pass is gone too, and no new one took its place.
    EXPECT_EQ(rig.clock.pending(), 0);
}

} // namespace
