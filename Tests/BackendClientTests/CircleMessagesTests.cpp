/*
 * Exercises how CircleStore validates and sends messages, with the server's side played by a
 * scripted transport. SendRig loads two owners' devices, selects one conversation and answers the
 * requests this causes, so that the next call on the transport is the test's own POST. The test
 * then answers that POST and compares the callback or signal with the shown messages and the
 * offline note. A request has to be issued before its reply can be scripted.
 */
#include "CircleRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

TEST(CircleMessages, TheTextRuleCountsWhatPeopleSee) {
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
                                             "\x8D\xF0\x9F\x91\xA7");
    // 4000 repeats pass and 4001 fail, so letter and mark together count as one, although
    // QString::size() would report 8000 for the passing text.
    const QString accented = QString::fromUtf8("e\xCC\x81");
    struct Case {
        QString text;
        bool ok;
    };
    // The limit of 4000 applies after trimming: two spaces, 4000 letters and a newline are 4003
    // units long and still pass. Text that trims to nothing is refused.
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
        EXPECT_EQ(CircleStore::messageText(c.text).has_value(), c.ok) << c.text.size();
    }
    EXPECT_EQ(CircleStore::messageText("  hi \n"), "hi");
}

struct SendRig : CircleRig {
    CircleStore& ready(const QString& selected) {
        CircleStore& circle = makeCircle();
        circle.loadDevices({});
        transport.next().reply(200, QJsonArray{deviceRow("1", kUserID), deviceRow("2", kB)});
        // Returning false leaves a call to the rig's default answer. Both rounds are needed, since
        // a leftover request would be picked up by the test in place of its POST.
        answerAll([](auto&) { return false; });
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
        // The author is the signed-in user in both rounds; only the role depends on the owner,
        // "owner" for kUserID and "partner" for kB. The body arrives trimmed.
        EXPECT_EQ(call.json(), (QJsonObject{{"owner_id", owner},
                                            {"author_id", kUserID},
                                            {"author_role", owner == kUserID ? "owner" : "partner"},
                                            {"body", "hello"}}));
        // The shown message comes from the row in this reply, which is why the request asks for
        // return=representation.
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
    // A 201 means the message was stored, so an unreadable body still counts as sent and leaves no
    // note; without a row, though, there is nothing to append.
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
        // The signal hands back the original text on failure too, so a listener can keep the
        // draft.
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
    // Keeps its own pointer to the refresh, because selecting a conversation can add calls behind
    // it.
    auto refresh = rig.transport.calls.back();
    circle.selectConversation(kUserID);
    refresh->reply(200, authReply("fresh", "r2"));
    QJsonObject body;
    // The POST may lie among requests from the new selection, so it is searched for by target. If
    // none was sent, body stays empty and both checks fail.
    for (const auto& call : rig.transport.calls) {
        if (call->request.method == "POST" && call->target() == "/rest/v1/messages") {
            body = call->json();
        }
    }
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
    // The message goes to the user's own circle whatever is selected. With kB selected the send
    // succeeds, yet nothing is added to the list on screen.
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
        EXPECT_EQ(circle.offlineNote(), note);
    }
}

} // namespace
