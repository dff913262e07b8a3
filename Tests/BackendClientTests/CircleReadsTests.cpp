/*
 * Drives the reading side of CircleStore over a scripted transport: a test builds a rig, starts a
 * load, answers the waiting requests by hand, then checks both the request targets and the state
 * left behind. transport.next() returns the oldest unanswered request and does not use it up, so
 * answers go out in request order. Devices lead the flow, because their owners decide which
 * conversation is selected and whose names are asked for. Loading flag, offline note and selection
 * belong to the store as a whole, which is why some tests mix two kinds of read.
 */
#include "CircleRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

// B's profile is asked for twice because the first names read gets an empty array: B still has no
// name once the events are in, so the id goes out again. The user's own id is in neither request.
TEST(CircleReads, ARefreshReadsEveryTableInOrder) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.refresh();
    // Runs for each request as it comes up, including those that earlier answers set off.
    // Returning false leaves the call to the rig, which answers with an empty array; true means
    // the reply was given here.
    rig.answerAll([&](auto& call) {
        EXPECT_EQ(call.request.method, "GET");
        EXPECT_EQ(call.request.header("Authorization"), "Bearer access-1");
        EXPECT_EQ(call.request.header("apikey"), kAnonKey.toUtf8());
        EXPECT_EQ(call.request.header("Content-Type"), "application/json");
        EXPECT_EQ(call.request.timeout, 20s);
        EXPECT_EQ(call.request.url.toString().left(kBase.size()), kBase);
        if (startsWith(call, "/rest/v1/devices")) {
            call.reply(200, QJsonArray{deviceRow("d1", kB), deviceRow("d2", kUserID)});
            return true;
        }
        return false;
    });
    // Whole targets are compared, so a changed column, filter, limit or step order must be changed
    // here too. The messages filter carries the user's id only because the devices answer has
    // already selected that conversation.
    const std::vector<QString> expected = {
        "/rest/v1/devices?select=id,label,platform,owner_id,last_heartbeat_at,"
        "share_reports_with_circle&disenrolled_at=is.null&order=created_at.asc",
        "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email",
        "/rest/v1/waiting_addresses?select=device_id,label,email,role&order=created_at.asc",
        "/rest/v1/messages?owner_id=eq." + kUserID +
            "&select=id,device_id,owner_id,author_id,author_role,body,created_at"
            "&order=created_at.desc&limit=300",
        "/rest/v1/events?select=id,device_id,category,event_key,severity,message,created_at"
        "&order=created_at.desc&limit=60",
        "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email",
        "/rest/v1/site_reports?select=id,device_id,domain,note,source,created_at"
        "&order=created_at.desc&limit=100",
        "/rest/v1/profiles?select=id,email,avatar_path&avatar_path=not.is.null",
    };
    EXPECT_EQ(rig.targets(), expected);
    // d1 comes first and belongs to B, yet owning d2 is enough to make the user's own conversation
    // the selected one.
    EXPECT_EQ(circle.selectedOwnerID(), kUserID);
    EXPECT_EQ(circle.devices().size(), 2);
    EXPECT_TRUE(circle.eventsLoaded());
    EXPECT_FALSE(circle.loading());
    EXPECT_FALSE(circle.offlineNote());
}

TEST(CircleReads, FailuresKeepTheLastGoodDataAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        QString note;
    };
    // The two texts split the failures: the first is for a request without an answer or a 200
    // whose body can't be decoded, the second for a status that is no success, 0 included.
    const QString reach = "Couldn't reach your circle. Your protection is unaffected.";
    const QString load = "Couldn't load your circle. Your protection is unaffected.";
    // A heartbeat with a date but no time doesn't parse, and one bad row rejects the whole answer,
    // so this 200 counts as a failure.
    QJsonObject badDate = deviceRow("d9", kB);
    badDate.insert("last_heartbeat_at", "2026-01-02");
    const std::vector<Case> cases = {
        {"transport", [](auto& c) { c.fail(); }, reach},
        {"401", [](auto& c) { c.reply(401, QByteArray("[]")); }, load},
        {"500", [](auto& c) { c.reply(500, QByteArray("[]")); }, load},
        {"non-HTTP", [](auto& c) { c.reply(0, QByteArray()); }, load},
        {"not an array", [](auto& c) { c.reply(200, QByteArray("{\"a\":1}")); }, reach},
        {"bad date", [badDate](auto& c) { c.reply(200, QJsonArray{badDate}); }, reach},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        circle.loadDevices({});
        rig.transport.next().reply(200, QJsonArray{deviceRow("d1", kB)});
        rig.answerAll([](auto&) { return false; });
        // Created after the good load, so a count of 0 speaks for the failed load alone.
        QSignalSpy devices(&circle, &CircleStore::devicesChanged);
        QSignalSpy selection(&circle, &CircleStore::selectedOwnerIDChanged);
        circle.loadDevices({});
        EXPECT_TRUE(circle.loading());
        c.answer(rig.transport.next());
        EXPECT_EQ(circle.offlineNote(), c.note);
        EXPECT_FALSE(circle.loading());
        EXPECT_EQ(devices.count(), 0);
        EXPECT_EQ(selection.count(), 0);
        EXPECT_EQ(circle.devices().size(), 1);
        EXPECT_EQ(rig.transport.unanswered(), 0); // no names load after a failure
        // The next good read clears the note.
        circle.loadEvents({});
        rig.transport.next().reply(200, QByteArray("[]"));
        // The note was left by a devices read and removed by an events read: the loads share one
        // note.
        EXPECT_FALSE(circle.offlineNote());
    }
}

// Without an account a load ends before it touches the loading flag, so not even a brief
// loadingChanged may fire.
TEST(CircleReads, NoTokenSkipsSilently) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    QSignalSpy loading(&circle, &CircleStore::loadingChanged);
    circle.loadDevices({});
    circle.loadEvents({});
    circle.refresh();
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(circle.offlineNote());
}

// A devices read and a photos read are out when the account goes away. Both late answers are
// well-formed 200s that would fill the lists if they were accepted, so empty lists show that they
// were dropped.
TEST(CircleReads, AnswersForSomeoneSignedOutAreDropped) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.refresh();
    circle.loadPhotos({});
    circle.stop();
    rig.store->signOut();
    circle.clear();
    // Created after clear(), so only a late answer could raise the count.
    QSignalSpy devices(&circle, &CircleStore::devicesChanged);
    rig.transport.next().reply(200, QJsonArray{deviceRow("d1", kB)}); // the refresh's devices
    rig.transport.next().reply(200, QJsonArray{photoRow(kB, "b@x", kB + "/p.jpg")});
    EXPECT_EQ(devices.count(), 0);
    EXPECT_TRUE(circle.devices().isEmpty());
    EXPECT_FALSE(circle.selectedOwnerID());
    EXPECT_TRUE(circle.photosByID().isEmpty());
    EXPECT_FALSE(circle.loading());
    EXPECT_FALSE(circle.offlineNote());
    // Only the sign-out's own request to end the session is left.
    ASSERT_EQ(rig.transport.unanswered(), 1);
    EXPECT_EQ(rig.transport.next().target(), "/auth/v1/logout?scope=local");
}

// Owners are listed once, in order of first appearance, with the user in front if they own a
// device: B, A, B gives {B, A}, and B, user, nobody gives {user, B}. A selection stays while its
// owner is listed; otherwise the first entry takes over, as when C is gone and B is left.
TEST(CircleReads, ConversationOwnersAndSelection) {
    struct Case {
        const char* name;
        QJsonArray devices;
        std::optional<QString> selectedBefore;
        QStringList owners;
        std::optional<QString> selectedAfter;
    };
    const std::vector<Case> cases = {
        {"others only",
         {deviceRow("1", kB), deviceRow("2", kA), deviceRow("3", kB)},
         std::nullopt,
         {kB, kA},
         kB},
        {"others only, keeps A", {deviceRow("1", kB), deviceRow("2", kA)}, kA, {kB, kA}, kA},
        {"own and B",
         {deviceRow("1", kB), deviceRow("2", kUserID), deviceRow("3", QJsonValue::Null)},
         std::nullopt,
         {kUserID, kB},
         kUserID},
        {"nothing", {}, std::nullopt, {kUserID}, kUserID},
        {"selected owner gone", {deviceRow("1", kB)}, kC, {kB}, kB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        // Selecting starts a messages read. It is answered here so that next() below returns the
        // devices request.
        if (c.selectedBefore) {
            circle.selectConversation(*c.selectedBefore);
            rig.answerAll([](auto&) { return false; });
        }
        circle.loadDevices({});
        rig.transport.next().reply(200, c.devices);
        // Any names read that follows is left waiting: owners and selection are settled by the
        // devices answer alone.
        EXPECT_EQ(circle.conversationOwners(), c.owners);
        EXPECT_EQ(circle.selectedOwnerID(), c.selectedAfter);
    }
}

TEST(CircleReads, SignedOutHasNoConversations) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadDevices({});
    rig.transport.next().reply(200, QJsonArray{deviceRow("1", kB)});
    rig.answerAll([](auto&) { return false; });
    // No clear() follows, so B's device is still held; the list is empty because there is no
    // account.
    rig.store->signOut();
    EXPECT_TRUE(circle.conversationOwners().isEmpty());
}

TEST(CircleReads, MessagesShowTheNewestOldestFirst) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadMessages({}); // nothing selected: emptied without a request
    EXPECT_TRUE(rig.transport.calls.empty());
    circle.selectConversation(kB);
    EXPECT_TRUE(circle.messages().isEmpty());
    auto& call = rig.transport.next();
    EXPECT_TRUE(call.target().contains("&order=created_at.desc&limit=300"));
    // Rows come newest first, as the query orders them, so that the limit of 300 keeps the latest.
    // The store turns them round: m3, m2, m1 is shown as m1, m2, m3.
    call.reply(200, QJsonArray{messageRow("m3", kB, kB, "2026-01-03T00:00:00Z"),
                               messageRow("m2", kB, kUserID, "2026-01-02T00:00:00Z"),
                               messageRow("m1", kB, kB, "2026-01-01T00:00:00Z")});
    ASSERT_EQ(circle.messages().size(), 3);
    EXPECT_EQ(circle.messages().first().id, "m1");
    EXPECT_EQ(circle.messages().last().id, "m3");
    // Only B is asked for by name; the user's own id never is.
    EXPECT_EQ(rig.transport.next().target(),
              "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email");
    // Still the names request whose target was just read. Failing it leaves B unnamed, and even
    // then selecting B again must not start a read.
    rig.transport.next().fail();
    // The same conversation again: no reload.
    circle.selectConversation(kB);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, IdsThatAreNoUuidsNeverReachAFilter) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // Put behind "owner_id=eq." this text would add a second condition to the query, so an id like
    // it must stay out of targets altogether.
    const QString hostile = "x&owner_id=neq.x";
    circle.loadDevices({});
    rig.transport.next().reply(200, QJsonArray{deviceRow("1", hostile), deviceRow("2", kB)});
    // The names read asks only for the well-formed id.
    EXPECT_EQ(rig.transport.next().target(),
              "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email");
    rig.answerAll([](auto&) { return false; });
    circle.selectConversation(hostile);
    EXPECT_EQ(rig.transport.unanswered(), 0);
    // Starts as true, so the check below fails if the callback doesn't run.
    bool sent = true;
    circle.send("hello", [&](bool ok) { sent = ok; });
    EXPECT_FALSE(sent);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, NamesFollowTheProfileRules) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // Both ids need the full UUID shape, since an id without it is left out of the names request.
    const QString d = "dddddddd-0000-4000-8000-000000000004";
    const QString e = "eeeeeeee-0000-4000-8000-000000000005";
    circle.loadNames({kA, kB, kC, d, e, kUserID}, {});
    auto& call = rig.transport.next();
    EXPECT_FALSE(call.target().contains(kUserID));
    call.reply(200, QJsonArray{QJsonObject{{"id", kA}, {"display_name", ""}, {"email", "a@x"}},
                               QJsonObject{{"id", kB}, {"email", "bob@example.org"}},
                               QJsonObject{{"id", kC}, {"email", "@c.org"}},
                               QJsonObject{{"id", d}, {"email", "plain"}},
                               QJsonObject{{"id", e}, {"display_name", QJsonValue::Null}}});
    EXPECT_EQ(circle.names().value(kA), "");
    EXPECT_EQ(circle.names().value(kB), "bob");
    EXPECT_EQ(circle.names().value(kC), "c.org");
    EXPECT_EQ(circle.names().value(d), "plain");
    EXPECT_EQ(circle.names().value(e), "Someone in your circle");
    // A's name is empty but known, B's is known and the own id is skipped, so nothing remains to
    // ask for.
    circle.loadNames({kA, kB, kUserID}, {});
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, AFailedFirstEventsReadLeavesEventsUnloaded) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadEvents({});
    // eventsLoaded tells an empty list from one that hasn't been read yet, so a 503 has to leave
    // it false.
    rig.transport.next().reply(503);
    EXPECT_FALSE(circle.eventsLoaded());
    circle.loadEvents({});
    rig.transport.next().reply(200, QJsonArray{eventRow("e1")});
    EXPECT_TRUE(circle.eventsLoaded());
    EXPECT_EQ(circle.events().size(), 1);
}

TEST(CircleLookups, NamesTitlesAndOwnership) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadDevices({});
    rig.transport.next().reply(200, QJsonArray{deviceRow("mine", kUserID), deviceRow("bs", kB),
                                               deviceRow("free", QJsonValue::Null),
                                               deviceRow("cs", kC)});
    // C gets no row, which gives the checks an owner without a name. The user's own row is stored
    // although it wasn't asked for, and the last check relies on it.
    rig.transport.next().reply(200,
                               QJsonArray{QJsonObject{{"id", kB}, {"display_name", "Bea"}},
                                          QJsonObject{{"id", kUserID}, {"display_name", "Me"}}});
    EXPECT_EQ(circle.name(kUserID), "You");
    EXPECT_EQ(circle.name(kB), "Bea");
    EXPECT_EQ(circle.name(kA), "Someone in your circle");
    EXPECT_EQ(circle.conversationTitle(kUserID), "Your circle");
    EXPECT_EQ(circle.conversationTitle(kB), "Bea");
    EXPECT_EQ(circle.conversationTitle(kC), "Someone you support");
    EXPECT_TRUE(circle.isMine("mine"));
    EXPECT_TRUE(circle.isMine("free"));
    EXPECT_FALSE(circle.isMine("bs"));
    EXPECT_FALSE(circle.isMine("unknown"));
    EXPECT_EQ(circle.ownerName("bs"), "Bea");
    EXPECT_FALSE(circle.ownerName("mine"));
    EXPECT_FALSE(circle.ownerName("cs"));
    EXPECT_TRUE(circle.isOwnerOfSelection());
    // Devices and names stay in place because clear() isn't called. Only answers that depend on
    // the account change: "mine" stops being the user's, while the device without an owner still
    // counts as theirs.
    rig.store->signOut();
    EXPECT_FALSE(circle.isOwnerOfSelection());
    EXPECT_TRUE(circle.isMine("free"));
    EXPECT_FALSE(circle.isMine("mine"));
    EXPECT_EQ(circle.name(kUserID), "Me"); // looked up like any other id
}

} // namespace
