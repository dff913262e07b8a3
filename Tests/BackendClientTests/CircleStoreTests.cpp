/*
 * Exercises CircleStore from end to end on a scripted transport and a manual clock: decoding,
 * reads, polling, lookups, messages, sharing, photos and the session that ties the store to an
 * account. Tests share CircleRig, which builds the store on top of a signed-in or signed-out
 * account and can drain waiting requests with default answers. A test issues a call, answers
 * requests in the order they went out, then checks targets, state and signals. Order matters
 * throughout, because one answer often sets off the next request, and the polling sleep begins
 * only after a pass has ended.
 */
#include "BackendClient/CircleStore.h"
#include "Circle/CircleSession.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

// The ids have the full UUID shape because the store keeps other ids out of its queries; a short
// name such as "b" would never reach the transport.
const QString kB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString kA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kC = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

// Builds one devices row. The default share is a JSON null, not an undefined value, so the key is
// written with null unless a test passes Undefined; the same goes for an owner passed as Null.
// Undefined leaves the key out, which decoding treats as a separate case.
QJsonObject deviceRow(const QString& id, const QJsonValue& owner, const QJsonValue& share = {}) {
    QJsonObject row{{"id", id},
                    {"label", "Mac " + id},
                    {"platform", "macos"},
                    {"last_heartbeat_at", "2026-01-02T03:04:05.123456+00:00"}};
    if (!owner.isUndefined()) {
        row.insert("owner_id", owner);
    }
    if (!share.isUndefined()) {
        row.insert("share_reports_with_circle", share);
    }
    return row;
}

// author_role is "owner" whoever the author is, so a test about roles has to look at the request
// body and not at a row made here.
QJsonObject messageRow(const QString& id, const QString& owner, const QString& author,
                       const QString& at = "2026-01-02T03:04:05Z") {
    return {{"id", id},
            {"owner_id", owner},
            {"author_id", author},
            {"author_role", "owner"},
            {"body", "hi " + id},
            {"created_at", at},
            {"device_id", QJsonValue::Null}};
}

// Has no "message" key although the events query selects that column, so tests using this row also
// rely on decoding without it.
QJsonObject eventRow(const QString& id) {
    return {{"id", id},         {"device_id", "d1"},  {"category", "dns"},
            {"event_key", "k"}, {"severity", "info"}, {"created_at", "2026-01-02T03:04:05Z"}};
}

// Declared early because a read test needs a photo row long before the definition beside the photo
// tests.
QJsonObject photoRow(const QString& id, const QJsonValue& email, const QJsonValue& path);

// Adds the circle to the account rig. The circle works on a raw pointer to the rig's store, and as
// a member of the derived struct it is destroyed before the base, so the pointer stays valid for
// its whole life.
struct CircleRig : AccountRig {
    std::unique_ptr<CircleStore> circle;
    CircleStore& makeCircle(bool signedIn = true) {
        // The account is set up first because the circle is built from the store that this step
        // creates. A signed-out circle still gets a store, only without a session.
        if (signedIn) {
            makeSignedIn();
        } else {
            make();
        }
        circle = std::make_unique<CircleStore>(store.get());
        return *circle;
    }
    using Responder = std::function<bool(ScriptedTransport::Call&)>;
    // Answers every waiting request (and those the answers cause) in order.
    void answerAll(const Responder& respond) {
        // The count is read anew on each turn, so requests caused by a reply are drained as well.
        // A responder that returns true must have replied: otherwise next() would return the same
        // call again and the loop would not end.
        while (transport.unanswered() > 0) {
            auto& call = transport.next();
            if (!respond(call)) {
                call.reply(200, QByteArray("[]"));
            }
        }
    }
    std::vector<QString> targets() const {
        std::vector<QString> out;
        // Lists the calls made so far, answered or not, in the order they were sent.
        for (const auto& c : transport.calls) {
            out.push_back(c->target());
        }
        return out;
    }
};

bool startsWith(const ScriptedTransport::Call& c, const char* prefix) {
    return c.target().startsWith(QLatin1String(prefix));
}

// ---- Records ------------------------------------------------------------------

TEST(CircleRecords, DatesFollowTheInternetDateForm) {
    struct Case {
        const char* text;
        std::optional<qint64> msUtc;
    };
    const qint64 base = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toMSecsSinceEpoch();
    // Accepted texts name one moment in different ways: 04:04:05 at +01:00 is 03:04:05 UTC and so
    // equals base, while .250 adds 250 ms and .123456 adds 123. Refused ones lack a time, an
    // offset or seconds, have month 13, use a space for the T, or write the offset without its
    // colon.
    const std::vector<Case> cases = {
        {"2026-01-02T03:04:05.250Z", base + 250},
        {"2026-01-02T04:04:05+01:00", base},
        {"2026-01-02T03:04:05.123456+00:00", base + 123},
        {"2026-01-02t03:04:05z", base},
        {"2026-01-02", std::nullopt},
        {"2026-01-02T03:04:05", std::nullopt},
        {"2026-01-02T03:04Z", std::nullopt},
        {"2026-13-02T03:04:05Z", std::nullopt},
        {"2026-01-02 03:04:05Z", std::nullopt},
        {"2026-01-02T03:04:05+0100", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseInternetDate(QString::fromLatin1(c.text));
        // An assertion and not an expectation, because the code below dereferences both optionals.
        ASSERT_EQ(parsed.has_value(), c.msUtc.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msUtc);
        }
    }
}

TEST(CircleRecords, OneBadRowFailsTheWholeAnswer) {
    struct Case {
        const char* name;
        QJsonObject row;
        bool ok;
    };
    // Taking the key out of a complete row makes the missing label the only possible cause of the
    // failure.
    QJsonObject noLabel = deviceRow("d", kA);
    noLabel.remove("label");
    QJsonObject nullOwner = deviceRow("d", QJsonValue::Null);
    QJsonObject wrongShare = deviceRow("d", kA, "yes");
    const std::vector<Case> cases = {
        {"full", deviceRow("d", kA, true), true},
        {"no owner", deviceRow("d", QJsonValue::Undefined), true},
        {"null owner", nullOwner, true},
        {"no label", noLabel, false},
        {"share not a Boolean", wrongShare, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row is valid in each case, so an empty result means the bad row took the good
        // one down with it.
        const QJsonArray rows{deviceRow("ok", kB), c.row};
        const auto decoded = decodeRows<CircleDevice>(QJsonDocument(rows).toJson());
        EXPECT_EQ(decoded.has_value(), c.ok);
    }
    // An object in place of the array and an array holding a number both fail, whereas an empty
    // array decodes to a list with no rows.
    EXPECT_FALSE(decodeRows<CircleDevice>("{}"));
    EXPECT_FALSE(decodeRows<CircleDevice>("[1]"));
    EXPECT_TRUE(decodeRows<CircleDevice>("[]"));
}

TEST(CircleRecords, MembersCarryTheirPendingState) {
    struct Case {
        const char* name;
        QJsonObject row;
        std::optional<bool> pending; // absent: the whole answer fails
        std::optional<QString> memberID;
    };
    // Undefined arguments leave their key out, while Null is written as null; both occur in the
    // table, and the role can be replaced to test an unknown one.
    auto row = [](QJsonValue memberID, QJsonValue pending, const char* role = "steward") {
        QJsonObject r{{"owner_id", kA}, {"email", "pat@example.org"}, {"role", role}};
        if (!memberID.isUndefined())
            r.insert("member_id", memberID);
        if (!pending.isUndefined())
            r.insert("pending", pending);
        return r;
    };
    // An explicit flag has to agree with the id, so false without an id fails. With no flag the id
    // decides: absent means pending, present means accepted. A role of "owner" is refused for a
    // member.
    const std::vector<Case> cases = {
        {"invited, not accepted", row(QJsonValue::Null, true), true, std::nullopt},
        {"accepted", row(kB, false), false, kB},
        {"no flag and no id reads as pending", row(QJsonValue::Undefined, QJsonValue::Undefined),
         true, std::nullopt},
        {"no flag with an id reads as accepted", row(kB, QJsonValue::Undefined), false, kB},
        {"accepted without an id", row(QJsonValue::Null, false), std::nullopt, std::nullopt},
        {"flag not a Boolean", row(QJsonValue::Null, "no"), std::nullopt, std::nullopt},
        {"unknown role", row(kB, false, "owner"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeRows<CircleMember>(QJsonDocument(QJsonArray{c.row}).toJson());
        ASSERT_EQ(decoded.has_value(), c.pending.has_value());
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->at(0).pending, *c.pending);
        EXPECT_EQ(decoded->at(0).memberID, c.memberID);
        // The variant form must carry the same flag, including one that was derived because the
        // row had none.
        EXPECT_EQ(decoded->at(0).toVariant().value("pending").toBool(), *c.pending);
    }
}

TEST(CircleRecords, OnlyUuidsPass) {
    EXPECT_TRUE(looksLikeUuid(kA));
    EXPECT_TRUE(looksLikeUuid(kA.toUpper()));
    // Each text breaks one rule: empty, too short, one digit missing at the end, extra text behind
    // a full id, a letter beyond f, and punctuation that would close an in.(...) list.
    for (const char* bad : {"", "x", "aaaaaaaa-0000-4000-8000-00000000000",
                            "aaaaaaaa-0000-4000-8000-000000000001&x=1",
                            "aaaaaaaa-0000-4000-8000-00000000000g", "a,b)"}) {
        EXPECT_FALSE(looksLikeUuid(QString::fromLatin1(bad))) << bad;
    }
}

// ---- Reads ----------------------------------------------------------------------

TEST(CircleReads, ARefreshReadsEveryTableInOrder) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.refresh();
    // The checks run on each request of the pass, whichever table it reads. Only the devices
    // answer carries rows; the others fall through to the empty array.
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
    // B's names read stands in the list twice, since an empty first answer teaches the store
    // nothing about B. The messages filter names the user because the devices answer, which comes
    // earlier, has selected the own conversation.
    const std::vector<QString> expected = {
        "/rest/v1/devices?select=id,label,platform,owner_id,last_heartbeat_at,"
        "share_reports_with_circle&disenrolled_at=is.null&order=created_at.asc",
        "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email",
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
    // Owning d2 puts the user's conversation first, even though B's d1 leads the answer.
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
    // An undecodable 200 gets the same text as a broken connection; a status outside the successes
    // gets the other one, and 0 is treated like 401 and 500.
    const QString reach = "Couldn't reach your circle. Your protection is unaffected.";
    const QString load = "Couldn't load your circle. Your protection is unaffected.";
    // Only the date is spoiled, so the row would decode if the heartbeat had a time and an offset.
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
        // Sets the baseline of one device and drains the names read, so the next request is sure
        // to belong to the load that fails.
        circle.loadDevices({});
        rig.transport.next().reply(200, QJsonArray{deviceRow("d1", kB)});
        rig.answerAll([](auto&) { return false; });
        QSignalSpy devices(&circle, &CircleStore::devicesChanged);
        QSignalSpy selection(&circle, &CircleStore::selectedOwnerIDChanged);
        circle.loadDevices({});
        EXPECT_TRUE(circle.loading());
        c.answer(rig.transport.next());
        EXPECT_EQ(circle.offlineNote(), c.note);
        EXPECT_FALSE(circle.loading());
        // Neither list nor selection may be reported as changed, or views would redraw for a load
        // that brought nothing.
        EXPECT_EQ(devices.count(), 0);
        EXPECT_EQ(selection.count(), 0);
        EXPECT_EQ(circle.devices().size(), 1);
        EXPECT_EQ(rig.transport.unanswered(), 0); // no names load after a failure
        // The next good read clears the note.
        circle.loadEvents({});
        rig.transport.next().reply(200, QByteArray("[]"));
        // An events answer takes away a note that a devices read put up, so the note belongs to
        // the store and not to one table.
        EXPECT_FALSE(circle.offlineNote());
    }
}

TEST(CircleReads, NoTokenSkipsSilently) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    // Counts even a change that is reversed at once, which a check of the flag at the end would
    // miss.
    QSignalSpy loading(&circle, &CircleStore::loadingChanged);
    circle.loadDevices({});
    circle.loadEvents({});
    circle.refresh();
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(circle.offlineNote());
}

TEST(CircleReads, AnswersForSomeoneSignedOutAreDropped) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // Leaves the devices read of the pass and then the photos read waiting, in that order; the
    // replies below depend on it.
    circle.refresh();
    circle.loadPhotos({});
    circle.stop();
    rig.store->signOut();
    circle.clear();
    // clear() has run by now, so the count covers only the two late answers.
    QSignalSpy devices(&circle, &CircleStore::devicesChanged);
    rig.transport.next().reply(200, QJsonArray{deviceRow("d1", kB)}); // the refresh's devices
    rig.transport.next().reply(200, QJsonArray{photoRow(kB, "b@x", kB + "/p.jpg")});
    EXPECT_EQ(devices.count(), 0);
    EXPECT_TRUE(circle.devices().isEmpty());
    EXPECT_FALSE(circle.selectedOwnerID());
    EXPECT_TRUE(circle.photosByID().isEmpty());
    // The late answers still end their reads even though their rows are dropped, so the flag comes
    // back to false.
    EXPECT_FALSE(circle.loading());
    EXPECT_FALSE(circle.offlineNote());
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, ConversationOwnersAndSelection) {
    struct Case {
        const char* name;
        QJsonArray devices;
        std::optional<QString> selectedBefore;
        QStringList owners;
        std::optional<QString> selectedAfter;
    };
    // Repeated owners collapse to their first place, so B, A, B gives {B, A}. The user moves to
    // the front when they own a device, and a row without an owner adds no entry. With no devices
    // at all the own conversation is the only one, and a selection whose owner has gone falls to
    // the first entry.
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
        // Drains the messages read that selecting sets off; left waiting, it would take the reply
        // meant for the devices.
        if (c.selectedBefore) {
            circle.selectConversation(*c.selectedBefore);
            rig.answerAll([](auto&) { return false; });
        }
        circle.loadDevices({});
        rig.transport.next().reply(200, c.devices);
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
    // The device from B remains in the store, so the empty list follows from the lost account and
    // not from lost data.
    rig.store->signOut();
    EXPECT_TRUE(circle.conversationOwners().isEmpty());
}

TEST(CircleReads, MessagesShowTheNewestOldestFirst) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadMessages({}); // nothing selected: emptied without a request
    EXPECT_TRUE(rig.transport.calls.empty());
    circle.selectConversation(kB);
    // The list is already empty while the read is out, so messages of one conversation are not
    // shown under another.
    EXPECT_TRUE(circle.messages().isEmpty());
    auto& call = rig.transport.next();
    EXPECT_TRUE(call.target().contains("&order=created_at.desc&limit=300"));
    // The answer is in query order, newest first. Descending order is what makes the limit keep
    // the latest messages, and the store reverses them for display.
    call.reply(200, QJsonArray{messageRow("m3", kB, kB, "2026-01-03T00:00:00Z"),
                               messageRow("m2", kB, kUserID, "2026-01-02T00:00:00Z"),
                               messageRow("m1", kB, kB, "2026-01-01T00:00:00Z")});
    ASSERT_EQ(circle.messages().size(), 3);
    EXPECT_EQ(circle.messages().first().id, "m1");
    EXPECT_EQ(circle.messages().last().id, "m3");
    // Only B is asked for by name; the user's own id never is.
    EXPECT_EQ(rig.transport.next().target(),
              "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email");
    // Fails the names request just looked at, which next() still returns. B stays unnamed, so a
    // repeated selection would have a reason to ask again, yet must not.
    rig.transport.next().fail();
    // The same conversation again: no reload.
    circle.selectConversation(kB);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, IdsThatAreNoUuidsNeverReachAFilter) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // The ampersand would start another condition if this were joined to a filter, so the id must
    // be kept out of the names list, the messages read and a sent message.
    const QString hostile = "x&owner_id=neq.x";
    circle.loadDevices({});
    rig.transport.next().reply(200, QJsonArray{deviceRow("1", hostile), deviceRow("2", kB)});
    // The names read asks only for the well-formed id.
    EXPECT_EQ(rig.transport.next().target(),
              "/rest/v1/profiles?id=in.(" + kB + ")&select=id,display_name,email");
    rig.answerAll([](auto&) { return false; });
    circle.selectConversation(hostile);
    EXPECT_EQ(rig.transport.unanswered(), 0);
    // Set to true beforehand, so that false can only come from the callback.
    bool sent = true;
    circle.send("hello", [&](bool ok) { sent = ok; });
    EXPECT_FALSE(sent);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, NamesFollowTheProfileRules) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // Written out in full UUID shape; otherwise these ids would be dropped before the request and
    // get no answer to test.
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
    // An empty display name is still a name and is kept. Otherwise the address is split at the @
    // and the first part with text is taken: bob, then c.org where nothing stands before the @,
    // then plain as a whole. A null name without an address gives the general phrase.
    EXPECT_EQ(circle.names().value(kA), "");
    EXPECT_EQ(circle.names().value(kB), "bob");
    EXPECT_EQ(circle.names().value(kC), "c.org");
    EXPECT_EQ(circle.names().value(d), "plain");
    EXPECT_EQ(circle.names().value(e), "Someone in your circle");
    // Shows that names are remembered, A's empty one included, so ids that are known are not asked
    // for again.
    circle.loadNames({kA, kB, kUserID}, {});
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CircleReads, AFailedFirstEventsReadLeavesEventsUnloaded) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadEvents({});
    // A failed first read keeps the flag false, so an empty list can still be told from a list
    // that has been read.
    rig.transport.next().reply(503);
    EXPECT_FALSE(circle.eventsLoaded());
    circle.loadEvents({});
    rig.transport.next().reply(200, QJsonArray{eventRow("e1")});
    EXPECT_TRUE(circle.eventsLoaded());
    EXPECT_EQ(circle.events().size(), 1);
}

// ---- Polling --------------------------------------------------------------------

TEST(CirclePolling, PollsEveryThirtySecondsAfterEachPass) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.start();
    circle.start();                            // restarting leaves one loop
    ASSERT_EQ(rig.transport.calls.size(), 2u); // two first passes began; only one continues
    // Time passes while both reads are out. It must not count towards the wait, because the thirty
    // seconds run from the end of a pass and not from its start.
    rig.clock.advance(5s);
    rig.answerAll([](auto&) { return false; });
    const size_t afterFirst = rig.transport.calls.size();
    // Both first passes have been answered, yet a single timer is left: the pass of the replaced
    // loop finishes without going to sleep.
    EXPECT_EQ(rig.clock.pending(), 1);
    EXPECT_EQ(rig.clock.nextDelay(), 30s);
    // One second short of the interval nothing may be sent; the next second completes it.
    rig.clock.advance(29s);
    EXPECT_EQ(rig.transport.calls.size(), afterFirst);
    rig.clock.advance(1s);
    // Just one request, since a pass waits for the devices answer before it goes on to the other
    // tables.
    EXPECT_EQ(rig.transport.calls.size(), afterFirst + 1);
    EXPECT_TRUE(startsWith(rig.transport.last(), "/rest/v1/devices"));
}

TEST(CirclePolling, HiddenWindowsSendNothingUntilActivation) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    bool visible = false;
    // The flag is captured by reference, so the test can show the window later without setting a
    // new check.
    circle.setOnScreenCheck([&] { return visible; });
    circle.start();
    // Long enough for four waits of thirty seconds. The loop keeps running while hidden but sends
    // nothing.
    rig.clock.advance(120s);
    EXPECT_TRUE(rig.transport.calls.empty());
    // Activation refreshes at once, although the check still answers false; only the timed passes
    // ask it.
    circle.applicationBecameActive();
    EXPECT_EQ(rig.transport.calls.size(), 1u);
    rig.answerAll([](auto&) { return false; });
    // The loop was not ended by the hidden passes, so the next wake-up after this change sends
    // requests without another start().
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
    // Ten intervals pass with nothing due, and activation is ignored as well; a count of 0 below
    // covers both.
    rig.clock.advance(300s);
    circle.applicationBecameActive();
    const size_t afterStop = rig.transport.calls.size();
    EXPECT_EQ(rig.transport.unanswered(), 0);

    circle.start();
    circle.stop(); // during the refresh: it completes, nothing follows
    // Stopping doesn't cut off a pass that has begun: its remaining reads still go out and are
    // answered here, but no timer is set after the last one.
    rig.answerAll([](auto&) { return false; });
    rig.clock.advance(300s);
    EXPECT_EQ(rig.clock.pending(), 0);
    EXPECT_GT(rig.transport.calls.size(), afterStop);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CirclePolling, SignedOutPassesOnlySleep) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    circle.start();
    // Three intervals go by without an account. Each pass sends nothing and goes back to sleep, so
    // the loop is still there with one timer if someone signs in.
    rig.clock.advance(90s);
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(rig.clock.pending(), 1);
}

TEST(CirclePolling, ClearEmptiesEverythingButLoading) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.refresh();
    // Gives devices, events and names some content, so the checks after clear() can't pass merely
    // because nothing was loaded.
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
    // The failed devices read puts up a note. The events read after it is left unanswered, which
    // keeps loading true when clear() runs.
    circle.loadDevices({}); // a read in flight
    rig.transport.next().fail();
    circle.loadEvents({});
    ASSERT_TRUE(circle.loading());
    circle.clear();
    EXPECT_TRUE(circle.devices().isEmpty());
    EXPECT_TRUE(circle.events().isEmpty());
    EXPECT_TRUE(circle.names().isEmpty());
    EXPECT_FALSE(circle.eventsLoaded());
    EXPECT_FALSE(circle.selectedOwnerID());
    EXPECT_FALSE(circle.offlineNote());
    // clear() leaves the flag alone because the events read is still out; the flag reports running
    // reads, not held data.
    EXPECT_TRUE(circle.loading());
}

TEST(CircleLookups, NamesTitlesAndOwnership) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    circle.loadDevices({});
    rig.transport.next().reply(200, QJsonArray{deviceRow("mine", kUserID), deviceRow("bs", kB),
                                               deviceRow("free", QJsonValue::Null),
                                               deviceRow("cs", kC)});
    // C is missing from the answer, so one owner stays unnamed. The user's row comes uninvited and
    // is stored all the same, which the last check needs.
    rig.transport.next().reply(200,
                               QJsonArray{QJsonObject{{"id", kB}, {"display_name", "Bea"}},
                                          QJsonObject{{"id", kUserID}, {"display_name", "Me"}}});
    EXPECT_EQ(circle.name(kUserID), "You");
    EXPECT_EQ(circle.name(kB), "Bea");
    // Two phrases cover an unnamed person: this one for a name, and "Someone you support" when the
    // id titles a conversation.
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
    // Data stays because clear() isn't called. "You" and "mine" depend on the account and go with
    // it, while a device without an owner keeps counting as the user's.
    rig.store->signOut();
    EXPECT_FALSE(circle.isOwnerOfSelection());
    EXPECT_TRUE(circle.isMine("free"));
    EXPECT_FALSE(circle.isMine("mine"));
    EXPECT_EQ(circle.name(kUserID), "Me"); // looked up like any other id
}

// ---- Messages ------------------------------------------------------------------

TEST(CircleMessages, TheTextRuleCountsWhatPeopleSee) {
    // Both samples take several UTF-16 units yet show as one character, so a limit based on the
    // length of the string would refuse them far too early.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
                                             "\x8D\xF0\x9F\x91\xA7");
    const QString accented = QString::fromUtf8("e\xCC\x81");
    struct Case {
        QString text;
        bool ok;
    };
    // The limit is 4000 visible characters, counted after the white space at both ends is removed:
    // two spaces, 4000 letters and a newline pass, 4001 letters don't. Text that is empty after
    // trimming is refused.
    const std::vector<Case> cases = {
        {" \n\t ", false},
        {"", false},
        {QString(4000, 'a'), true},
        {QString(4001, 'a'), false},
        {"  " + QString(4000, 'a') + "\n", true},
        {family.repeated(4000), true},
        {accented.repeated(4000), true},
        {accented.repeated(4001), false},
    };
    for (const auto& c : cases) {
        // Prints the length in UTF-16 units on failure, which tells the long cases apart without
        // printing them.
        EXPECT_EQ(CircleStore::messageText(c.text).has_value(), c.ok) << c.text.size();
    }
    EXPECT_EQ(CircleStore::messageText("  hi \n"), "hi");
}

// Brings the store to the point where a message can be sent: devices of the user and of B are
// loaded, the wanted conversation is selected and nothing is waiting, so the next request is the
// one the test causes.
struct SendRig : CircleRig {
    CircleStore& ready(const QString& selected) {
        CircleStore& circle = makeCircle();
        circle.loadDevices({});
        transport.next().reply(200, QJsonArray{deviceRow("1", kUserID), deviceRow("2", kB)});
        answerAll([](auto&) { return false; });
        // The user's device has already selected the own conversation, so only B brings a change
        // here. Its messages read is drained with an empty array, so a message that shows up later
        // was added by a send.
        circle.selectConversation(selected);
        answerAll([](auto&) { return false; });
        return circle;
    }
};

TEST(CircleMessages, SendPostsTheRowWithTheRightRole) {
    for (const QString& owner : {kUserID, kB}) {
        SendRig rig;
        CircleStore& circle = rig.ready(owner);
        std::optional<bool> sent;
        circle.send("  hello\n", [&](bool ok) { sent = ok; });
        auto& call = rig.transport.next();
        EXPECT_EQ(call.request.method, "POST");
        EXPECT_EQ(call.target(), "/rest/v1/messages");
        EXPECT_EQ(call.request.header("Prefer"), "return=representation");
        // The body is trimmed, and the role follows from whose conversation it is: "owner" in the
        // user's own, "partner" in B's. The author is the user in both.
        EXPECT_EQ(call.json(), (QJsonObject{{"owner_id", owner},
                                            {"author_id", kUserID},
                                            {"author_role", owner == kUserID ? "owner" : "partner"},
                                            {"body", "hello"}}));
        // The stored row returned by the server is what gets added to the list, without another
        // messages read.
        call.reply(201, QJsonArray{messageRow("new", owner, kUserID)});
        EXPECT_EQ(sent, true);
        ASSERT_EQ(circle.messages().size(), 1);
        EXPECT_EQ(circle.messages().last().id, "new");
        EXPECT_FALSE(circle.offlineNote());
    }
}

TEST(CircleMessages, FailedSendsSayWhyAndKeepTheText) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        std::optional<QString> note;
        bool sent;
        int appended;
    };
    // In the last case the status says the message was stored, so an unreadable reply still counts
    // as sent. It leaves no note, and with no row to show nothing is added until messages are read
    // again.
    const std::vector<Case> cases = {
        {"403", [](auto& c) { c.reply(403); },
         QString("Couldn't send that message. Your protection is unaffected."), false, 0},
        {"transport", [](auto& c) { c.fail(); },
         QString("Couldn't reach your circle. Your protection is unaffected."), false, 0},
        {"stored, reply undecodable", [](auto& c) { c.reply(201, QByteArray("nope")); },
         std::nullopt, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendRig rig;
        CircleStore& circle = rig.ready(kB);
        QSignalSpy finished(&circle, &CircleStore::sendFinished);
        circle.send("draft text");
        c.answer(rig.transport.next());
        ASSERT_EQ(finished.count(), 1);
        // The signal hands the text back beside the result, so a listener can tell which draft
        // failed and keep it.
        EXPECT_EQ(finished.at(0).at(0).toString(), "draft text");
        EXPECT_EQ(finished.at(0).at(1).toBool(), c.sent);
        EXPECT_EQ(circle.offlineNote(), c.note);
        EXPECT_EQ(circle.messages().size(), c.appended);
    }
}

TEST(CircleMessages, TheRoleFollowsTheConversationWrittenFor) {
    SendRig rig;
    CircleStore& circle = rig.ready(kB);
    rig.clock.advance(3590s); // the token needs a refresh: the send waits for it
    circle.send("for B", [](bool) {});
    // Copies the pointer from the list at once, because selecting another conversation may add
    // requests and back() would then give a different one.
    auto refresh = rig.transport.calls.back();
    circle.selectConversation(kUserID);
    // Only now does the waiting send go out, at a time when the user's own conversation is
    // selected.
    refresh->reply(200, authReply("fresh", "r2"));
    QJsonObject body;
    // Searches all calls for the POST, since it needn't be the next one after the token reply. If
    // it were absent, the body would stay empty and the checks would fail.
    for (const auto& call : rig.transport.calls) {
        if (call->request.method == "POST" && call->target() == "/rest/v1/messages") {
            body = call->json();
        }
    }
    // Owner and role still belong to B: they are settled when send() is called and not when the
    // token arrives. Otherwise text meant for B would land in the user's own circle.
    EXPECT_EQ(body["owner_id"].toString(), kB);
    EXPECT_EQ(body["author_role"].toString(), "partner");
}

TEST(CircleMessages, SendToOwnCircle) {
    struct Case {
        const char* name;
        QString selected;
        std::function<void(ScriptedTransport::Call&)> answer;
        bool result;
        int shown;
    };
    // The target is the user's own circle whichever conversation is selected. The stored message
    // is added to the list only if that conversation is on show, so with B selected the send
    // succeeds and the list stays empty.
    const std::vector<Case> cases = {
        {"own shown", kUserID,
         [](auto& c) { c.reply(201, QJsonArray{messageRow("n", kUserID, kUserID)}); }, true, 1},
        {"other shown", kB,
         [](auto& c) { c.reply(201, QJsonArray{messageRow("n", kUserID, kUserID)}); }, true, 0},
        {"offline", kUserID, [](auto& c) { c.fail(); }, false, 0},
        {"refused", kUserID, [](auto& c) { c.reply(500); }, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendRig rig;
        CircleStore& circle = rig.ready(c.selected);
        circle.loadEvents({});
        rig.transport.next().reply(401); // leaves a note the send must not touch
        const auto note = circle.offlineNote();
        std::optional<bool> result;
        circle.sendToOwnCircle("I'm struggling", [&](bool ok) { result = ok; });
        auto& call = rig.transport.next();
        EXPECT_EQ(call.json(), (QJsonObject{{"owner_id", kUserID},
                                            {"author_id", kUserID},
                                            {"author_role", "owner"},
                                            {"body", "I'm struggling"}}));
        c.answer(call);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(circle.messages().size(), c.shown);
        // Success or failure is told through the callback alone; the note left by the events read
        // is neither replaced nor cleared.
        EXPECT_EQ(circle.offlineNote(), note);
    }
}

TEST(CircleSharing, TheSettingOverOwnDevices) {
    struct Case {
        QJsonArray devices;
        std::optional<bool> share;
    };
    // A device with an unset value doesn't weaken the others: true beside unset gives true, false
    // beside unset gives false. B's device never takes part, so on its own it yields no setting.
    const std::vector<Case> cases = {
        {{deviceRow("1", kUserID, true), deviceRow("2", kUserID)}, true},
        {{deviceRow("1", kUserID, false), deviceRow("2", kUserID), deviceRow("3", kB, true)},
         false},
        {{deviceRow("3", kB, true)}, std::nullopt},
    };
    for (const auto& c : cases) {
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        circle.loadDevices({});
        rig.transport.next().reply(200, c.devices);
        EXPECT_EQ(circle.shareReports(), c.share);
        // Messaging the own circle needs a sharing value of either kind, so false is enough but
        // having no own device is not. An argument of false rules it out whatever the devices say.
        EXPECT_EQ(circle.canMessageOwnCircle(true), c.share.has_value());
        EXPECT_FALSE(circle.canMessageOwnCircle(false));
    }
}

TEST(CircleSharing, ChangingItReloadsTheDevicesFirst) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    std::optional<bool> saved;
    circle.setShareReports(true, [&](bool ok) { saved = ok; });
    auto& patch = rig.transport.next();
    EXPECT_EQ(patch.request.method, "PATCH");
    // One request covers the user's devices together through the owner filter, so they can't end
    // up with different values.
    EXPECT_EQ(patch.target(), "/rest/v1/devices?owner_id=eq." + kUserID);
    EXPECT_EQ(patch.request.header("Prefer"), "");
    EXPECT_EQ(patch.json(), (QJsonObject{{"share_reports_with_circle", true}}));
    patch.reply(204, QByteArray());
    // Checks for an unset optional, which false would fail: the callback must not have run yet. It
    // waits for the devices, so that whoever it tells finds the new value in shareReports().
    EXPECT_FALSE(saved);
    rig.transport.next().reply(200, QJsonArray{deviceRow("1", kUserID, true)});
    rig.answerAll([](auto&) { return false; });
    EXPECT_EQ(saved, true);
    EXPECT_EQ(circle.shareReports(), true);
}

TEST(CircleSharing, FailuresAndSignedOut) {
    struct Case {
        std::function<void(ScriptedTransport::Call&)> answer;
        QString note;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.fail(); }, "Couldn't reach Steward to save that setting."},
        {[](auto& c) { c.reply(403); }, "Couldn't save that setting. Nothing else changed."},
    };
    for (const auto& c : cases) {
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        std::optional<bool> saved;
        circle.setShareReports(false, [&](bool ok) { saved = ok; });
        c.answer(rig.transport.next());
        EXPECT_EQ(saved, false);
        EXPECT_EQ(circle.offlineNote(), c.note);
        // After a refusal or a lost connection no devices read follows, and the callback has
        // already run with false.
        EXPECT_EQ(rig.transport.unanswered(), 0);
    }
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    std::optional<bool> saved;
    // With no account the callback runs before the call returns, which is why the result can be
    // checked without answering a request.
    circle.setShareReports(true, [&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(rig.transport.calls.empty());
}

// ---- Photos -----------------------------------------------------------------------

QJsonObject photoRow(const QString& id, const QJsonValue& email, const QJsonValue& path) {
    QJsonObject row{{"id", id}, {"email", email}};
    // Undefined leaves the path out, while Null writes it as null, the form a profile without a
    // photo has here.
    if (!path.isUndefined()) {
        row.insert("avatar_path", path);
    }
    return row;
}

TEST(CirclePhotosTest, SignsOnlyNewPathsAndPublishesBothMaps) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    QJsonArray rows;
    // Seven profiles without a path. They must not appear in the signing request.
    for (int i = 0; i < 7; ++i) {
        rows.append(photoRow(QString("u%1").arg(i), QString("u%1@x.org").arg(i), QJsonValue::Null));
    }
    rows.append(photoRow(kA, "Ann@X.org", kA + "/photo-1.jpg"));
    rows.append(photoRow(kB, QJsonValue::Null, kB + "/photo-2.jpg"));
    rows.append(photoRow(kUserID, "jane@example.org", kUserID + "/photo-3.jpg"));

    // First load: A's path signed already by an earlier load.
    circle.loadPhotos({});
    // The address is in lower case here and in mixed case in the later rows, though the path is
    // the same. Links are kept by path, so that difference doesn't cause a new signing.
    rig.transport.next().reply(200, QJsonArray{photoRow(kA, "ann@x.org", kA + "/photo-1.jpg")});
    auto& first = rig.transport.next();
    first.reply(200, QJsonArray{QJsonObject{{"path", kA + "/photo-1.jpg"},
                                            {"signedURL", "/object/sign/avatars/a?token=t1"}}});
    ASSERT_EQ(circle.signedPhotoLinks().size(), 1);

    // Created between the loads, so the link for A isn't counted.
    QSignalSpy byID(&circle, &CircleStore::photosByIDChanged);
    circle.loadPhotos({});
    rig.transport.next().reply(200, rows);
    auto& sign = rig.transport.next();
    EXPECT_EQ(sign.request.url.toString(), kBase + "/storage/v1/object/sign/avatars");
    EXPECT_EQ(sign.json()["expiresIn"].toInt(), 604800);
    // A's path is absent because its link is already held; the remaining two keep the order of the
    // rows.
    EXPECT_EQ(sign.json()["paths"].toArray(),
              (QJsonArray{kB + "/photo-2.jpg", kUserID + "/photo-3.jpg"}));
    // An entry with an error is passed over even if it has a link as well, so the user's photo
    // remains unsigned.
    sign.reply(200, QJsonArray{
                        QJsonObject{{"path", kB + "/photo-2.jpg"},
                                    {"signedURL", "/object/sign/avatars/b?token=t2"}},
                        QJsonObject{{"path", kUserID + "/photo-3.jpg"},
                                    {"error", "not found"},
                                    {"signedURL", "/x"}},
                    });
    // Addresses are matched without regard to case. The signed link comes back relative and is
    // joined to the storage root: "/object/sign/avatars/a?token=t1" is placed behind kBase +
    // "/storage/v1".
    EXPECT_EQ(circle.photo("ANN@x.org").toString(),
              kBase + "/storage/v1/object/sign/avatars/a?token=t1");
    EXPECT_EQ(circle.photosByID().value(kB).toString(),
              kBase + "/storage/v1/object/sign/avatars/b?token=t2");
    EXPECT_EQ(circle.photosByEmail().size(), 1); // B has no e-mail
    EXPECT_FALSE(circle.myPhoto());              // its signing failed: asked again next time
    // One signal for the whole load: the map is published once signing has finished, not after
    // each step.
    EXPECT_EQ(byID.count(), 1);

    // Unchanged rows again: only the failed path is signed, nothing changes.
    circle.loadPhotos({});
    rig.transport.next().reply(200, rows);
    auto& again = rig.transport.next();
    EXPECT_EQ(again.json()["paths"].toArray(), (QJsonArray{kUserID + "/photo-3.jpg"}));
    // A failed signing keeps the links already held. The maps come out the same as before, so no
    // signal follows.
    again.reply(500);
    EXPECT_EQ(byID.count(), 1);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

TEST(CirclePhotosTest, UploadReplacesTheOldPhoto) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    // The outer optional tells whether the callback ran, the inner one holds an error text. An
    // upload that worked is therefore a set outer value with an empty inner one.
    std::optional<std::optional<QString>> result;
    circle.uploadPhoto("JPEGDATA", [&](std::optional<QString> e) { result = e; });
    auto& current = rig.transport.next();
    EXPECT_EQ(current.target(),
              "/rest/v1/profiles?id=eq." + kUserID + "&select=id,email,avatar_path");
    // The row in the body is used despite the 404: the DELETE further down names this photo-1.jpg
    // as the old file.
    current.reply(404, QJsonArray{photoRow(kUserID, "jane@example.org", kUserID + "/photo-1.jpg")});
    auto& upload = rig.transport.next();
    // The file name contains the rig clock's milliseconds. The clock isn't advanced during the
    // upload, so the test can work out the same name, and a new photo gets a path of its own
    // instead of overwriting the old file.
    const QString newPath =
        kUserID + "/photo-" + QString::number(rig.clock.now().toMSecsSinceEpoch()) + ".jpg";
    EXPECT_EQ(upload.request.url.toString(), kBase + "/storage/v1/object/avatars/" + newPath);
    EXPECT_EQ(upload.request.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(upload.request.body, "JPEGDATA");
    upload.reply(200);
    auto& patch = rig.transport.next();
    EXPECT_EQ(patch.request.method, "PATCH");
    EXPECT_EQ(patch.target(), "/rest/v1/profiles?id=eq." + kUserID);
    EXPECT_EQ(patch.request.header("Prefer"), "return=minimal");
    EXPECT_EQ(patch.json(), (QJsonObject{{"avatar_path", newPath}}));
    patch.reply(204, QByteArray());
    // The old file goes only after the profile points to the new one, so the row doesn't name a
    // deleted file if a step in between fails.
    auto& remove = rig.transport.next();
    EXPECT_EQ(remove.request.method, "DELETE");
    EXPECT_EQ(remove.request.url.toString(), kBase + "/storage/v1/object/avatars");
    EXPECT_EQ(remove.json(), (QJsonObject{{"prefixes", QJsonArray{kUserID + "/photo-1.jpg"}}}));
    // A leftover old file doesn't spoil the upload: the photos are still reloaded and the result
    // has no error.
    remove.fail(); // ignored
    rig.transport.next().reply(200, QJsonArray{photoRow(kUserID, "jane@example.org", newPath)});
    rig.transport.next().reply(
        200, QJsonArray{QJsonObject{{"path", newPath}, {"signedURL", "/object/sign/new"}}});
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(circle.myPhoto()->toString(), kBase + "/storage/v1/object/sign/new");
}

TEST(CirclePhotosTest, UploadFailures) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport&)> script;
        QString text;
        bool deletesNew;
    };
    // Failing at the upload leaves nothing behind, so no DELETE follows. If the profile can't be
    // changed, the file is already stored but no row names it, and it has to be removed again.
    const std::vector<Case> cases = {
        {"upload unreachable", [](auto& t) { t.next().fail(); },
         "Couldn't reach Steward. Check your connection and try again.", false},
        {"upload refused", [](auto& t) { t.next().reply(413); },
         "Couldn't save your photo. Try again in a moment.", false},
        {"profile not updated",
         [](auto& t) {
             t.next().reply(200);
             t.next().reply(403);
         },
         "Couldn't save your photo. Try again in a moment.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CircleRig rig;
        CircleStore& circle = rig.makeCircle();
        std::optional<std::optional<QString>> result;
        circle.uploadPhoto("J", [&](std::optional<QString> e) { result = e; });
        // Not knowing the old path doesn't stop the upload; it only means there is no old file to
        // delete.
        rig.transport.next().fail(); // no current path known
        c.script(rig.transport);
        if (c.deletesNew) {
            auto& del = rig.transport.next();
            EXPECT_EQ(del.request.method, "DELETE");
            // Compares just the start of the path, because the rest depends on the clock. This is
            // the file uploaded a moment ago.
            EXPECT_TRUE(
                del.json()["prefixes"].toArray()[0].toString().startsWith(kUserID + "/photo-"));
            del.reply(200);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.text);
        EXPECT_EQ(rig.transport.unanswered(), 0);
    }
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    std::optional<QString> text;
    // Signed out, both calls report their own text at once and before any request.
    circle.uploadPhoto("J", [&](std::optional<QString> e) { text = e; });
    EXPECT_EQ(text, "Sign in to add a photo.");
    circle.removePhoto([&](std::optional<QString> e) { text = e; });
    EXPECT_EQ(text, "Sign in first.");
    EXPECT_TRUE(rig.transport.calls.empty());
}

TEST(CirclePhotosTest, RemovingWithoutAPhotoStillClearsTheRow) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle();
    std::optional<std::optional<QString>> result;
    circle.removePhoto([&](std::optional<QString> e) { result = e; });
    rig.transport.next().reply(200,
                               QJsonArray{photoRow(kUserID, "jane@example.org", QJsonValue::Null)});
    auto& patch = rig.transport.next();
    // The null is written even though the row has none to replace, so the outcome doesn't depend
    // on what the first read found.
    EXPECT_EQ(patch.json(), (QJsonObject{{"avatar_path", QJsonValue::Null}}));
    patch.reply(204);
    // The photos are reloaded straight after the PATCH: without an old path there is no file to
    // delete in between.
    EXPECT_TRUE(startsWith(rig.transport.next(), "/rest/v1/profiles?select=id,email,avatar_path"));
    rig.transport.next().reply(200, QByteArray("[]"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);

    CircleRig refused;
    CircleStore& c2 = refused.makeCircle();
    c2.removePhoto([&](std::optional<QString> e) { result = e; });
    refused.transport.next().reply(200, QJsonArray{photoRow(kUserID, "j", kUserID + "/p.jpg")});
    // The row still names p.jpg after the refusal, so no DELETE may follow; the count of 0 below
    // checks that.
    refused.transport.next().reply(500);
    EXPECT_EQ(*result, "Couldn't remove your photo. Try again in a moment.");
    EXPECT_EQ(refused.transport.unanswered(), 0);
}

// The window's circle follows the account: polling starts when someone signs
// in, and stops and empties when they sign out or another account replaces them.
TEST(CircleSession, FollowsEveryChangeOfAccount) {
    CircleRig rig;
    CircleStore& circle = rig.makeCircle(false);
    // Declared after the rig, so it is destroyed first and doesn't outlive the store and circle it
    // was given.
    CircleSession session;
    session.setAccounts(rig.store.get());
    session.setCircle(&circle);
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(rig.clock.pending(), 0) << "nobody signed in: nothing polls";

    // Answers a pass with one device for the given owner and empty arrays for the rest. Draining
    // it completely matters, since the next poll is scheduled only when the pass is over.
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
    // Id and address are replaced along with the tokens, so this is another person and not a
    // renewed session of the same one.
    other.account.userID = kB;
    other.account.email = QStringLiteral("bea@example.org");
    rig.store->setSession(other);
    // Checked before any reply is given: the old account's devices must go at once and not only
    // when new ones arrive.
    EXPECT_TRUE(circle.devices().isEmpty());
    ASSERT_GT(rig.transport.unanswered(), 0);
    devicesFor(kB);
    EXPECT_EQ(circle.devices().size(), 1);

    // Signing out: nothing stays, nothing more is asked.
    rig.store->signOut();
    EXPECT_TRUE(circle.devices().isEmpty());
    // Counted after the sign-out, so a request that signing out makes itself isn't taken for
    // polling.
    const size_t asked = rig.transport.calls.size();
    // Ten polling intervals; a loop left running would show up as a new request or a pending
    // timer.
    rig.clock.advance(std::chrono::seconds(300));
    EXPECT_EQ(rig.transport.calls.size(), asked);
    EXPECT_EQ(rig.clock.pending(), 0);
}

} // namespace
