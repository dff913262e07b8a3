/*
 * Drives PairingStore from mint to outcome against a scripted transport and a hand-moved clock, so
 * replies and delays happen exactly when a test says so. A mint reply puts a code on show with its
 * countdown, and the watch for claims then polls until a device claims a code. Approving ends the
 * whole flow, while refusing drops only the claim. Requests are answered in the order they were
 * sent, so a test must take the mint before the poll that follows it. Each test builds its own
 * rig, and nothing carries over between tests.
 */
#include "BackendClient/PairingStore.h"
#include "ScriptedBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;
using namespace std::chrono_literals;

namespace {

// Builds a successful mint body whose url is derived from the code, so "ABC123" gives an address
// ending in /ABC123. The lifetime is a QJsonValue rather than an int so that tests can also send
// text, null or a fraction.
QJsonObject mintReply(const QString& code, const QJsonValue& lifetime = 90) {
    QJsonObject reply{{"code", code}, {"url", "https://pair.example/" + code}};
    // Undefined means the key is absent, while Null is sent as an explicit null. The lifetime test
    // relies on the two being different replies.
    if (!lifetime.isUndefined()) {
        reply.insert("expires_in_seconds", lifetime);
    }
    return reply;
}

// A null claim is the answer for nobody waiting. Tests also pass text or incomplete objects to
// check what counts as a claim.
QJsonObject pendingReply(const QJsonValue& claim) {
    return {{"pending", claim}};
}

// The pairing store holds a pointer to the account store of the base rig. As a member of the
// derived struct it is destroyed first, so that pointer stays valid for its whole life.
struct PairingRig : AccountRig {
    std::unique_ptr<PairingStore> pairing;
    // Signed in is the default because a signed-out store sends no mint at all.
    PairingStore& makePairing(bool signedIn = true) {
        if (signedIn) {
            makeSignedIn();
        } else {
            make();
        }
        // The account store has to exist by now, since its raw pointer is handed over here.
        // Calling this again would replace the earlier pairing store and leave references to it
        // dangling.
        pairing = std::make_unique<PairingStore>(store.get());
        return *pairing;
    }
    // Takes the next request in sending order and checks its op, then returns it so the caller can
    // answer at once or later. A wrong op is recorded as a failure but does not stop the test,
    // because a function that returns a value cannot use the ASSERT macros.
    ScriptedTransport::Call& expect(const char* op) {
        auto& call = transport.next();
        EXPECT_EQ(call.json()["op"].toString(), op);
        return call;
    }
    // Mints a sign-in code and answers the first pending poll with nothing.
    PairingStore& withLiveCode(int lifetime = 90) {
        // Both requests are answered, so the test starts with code ABC123 on show, no claim and
        // nothing outstanding. The next poll is then two seconds away.
        PairingStore& p = makePairing();
        p.mint();
        expect("mint").reply(200, mintReply("ABC123", lifetime));
        expect("pending").reply(200, pendingReply(QJsonValue::Null));
        return p;
    }
    // Counts the whole recorded history, answered requests included, so a result of 2 for "mint"
    // means two mints since the rig was built.
    int count(const char* op) const {
        int n = 0;
        for (const auto& c : transport.calls) {
            n += c->json()["op"].toString() == op ? 1 : 0;
        }
        return n;
    }
};

// Follows one mint through request, reply and shown state, and pins the exact wire format that the
// pairing function receives.
TEST(Pairing, MintSendsTheFunctionRequestAndShowsTheCode) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    pairing.mint();
    EXPECT_TRUE(pairing.busy());
    auto& call = rig.transport.next();
    EXPECT_EQ(call.request.method, "POST");
    EXPECT_EQ(call.request.url.toString(), kBase + "/functions/v1/pair");
    EXPECT_EQ(call.request.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(call.request.header("apikey"), kAnonKey.toUtf8());
    EXPECT_EQ(call.request.header("Content-Type"), "application/json");
    EXPECT_EQ(call.request.timeout, 20s);
    // The whole object is compared, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(call.json(),
              (QJsonObject{{"op", "mint"}, {"kind", "signin"}, {"access_token", "access-1"}}));
    call.reply(200, mintReply("ABC123", 90));
    ASSERT_TRUE(pairing.current());
    EXPECT_EQ(pairing.current()->code, "ABC123");
    EXPECT_EQ(pairing.current()->url, "https://pair.example/ABC123");
    EXPECT_EQ(pairing.current()->kind, PairingKind::signin);
    // The clock has not moved since the mint, so expiry is exactly 90 seconds ahead and no
    // tolerance is needed.
    EXPECT_EQ(pairing.current()->expiresAt, rig.clock.now().addSecs(90));
    EXPECT_EQ(pairing.secondsRemaining(), 90);
    EXPECT_FALSE(pairing.busy());
    // A sign-in code starts the watch at once.
    EXPECT_EQ(rig.transport.next().json(),
              (QJsonObject{{"op", "pending"}, {"access_token", "access-1"}}));
}

// A lifetime is used only if it is a whole JSON number. A fraction, text, null or a missing key
// falls back to 120 seconds instead of failing the mint.
TEST(Pairing, LifetimeIsAWholeNumberOrTwoMinutes) {
    struct Case {
        QJsonValue value;
        int lifetime;
    };
    // 12.5 is not rounded to 12 and the text "60" is not parsed as 60; both give 120. 45 and 45.0
    // are the same JSON number, so both give 45.
    const std::vector<Case> cases = {{QJsonValue::Undefined, 120}, {12.5, 120}, {"60", 120},
                                     {QJsonValue::Null, 120},      {45, 45},    {45.0, 45}};
    for (const auto& c : cases) {
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.mint();
        rig.expect("mint").reply(200, mintReply("X", c.value));
        EXPECT_EQ(pairing.secondsRemaining(), c.lifetime);
    }
}

// The error text is chosen in steps: a fixed sentence if no answer came, the server's own error if
// it is text, otherwise the status number. A 200 without a text code and url gets the general
// pairing message.
TEST(Pairing, MintFailuresLeaveNoCode) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        QString text;
    };
    const std::vector<Case> cases = {
        {"transport", [](auto& c) { c.fail(); },
         "Couldn't reach Steward. Your protection is unaffected."},
        {"201 with error",
         [](auto& c) {
             // An error text counts as a refusal even under a success status, so the 201 here must
             // not be read as a new code.
             c.reply(201, QJsonObject{{"error", "Slow down."}});
         },
         "Slow down."},
        {"500 not json", [](auto& c) { c.reply(500, QByteArray("<html>")); },
         "Steward's server said 500."},
        {"404 error not text",
         [](auto& c) {
             // The error is a number, so it cannot be shown and the message falls back to the
             // status.
             c.reply(404, QJsonObject{{"error", 3}});
         },
         "Steward's server said 404."},
        {"non-HTTP", [](auto& c) { c.reply(0, QByteArray()); }, "Steward's server said 0."},
        {"no url",
         [](auto& c) {
             c.reply(200, QJsonObject{{"code", "A"}});
         },
         "Couldn't create a pairing code."},
        {"code not text",
         [](auto& c) {
             // The url is present here, so it is the numeric code alone that makes the reply
             // unusable.
             c.reply(200, QJsonObject{{"code", 5}, {"url", "u"}});
         },
         "Couldn't create a pairing code."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairingRig rig;
        // Starting with ABC123 on show proves that a failed mint also removes the earlier code,
        // rather than just adding none.
        PairingStore& pairing = rig.withLiveCode();
        pairing.mint();
        c.answer(rig.expect("mint"));
        EXPECT_FALSE(pairing.current());
        EXPECT_EQ(pairing.secondsRemaining(), 0);
        EXPECT_EQ(pairing.lastError(), c.text);
        EXPECT_FALSE(pairing.busy());
    }
}

TEST(Pairing, SignedOutMintsNothing) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing(false);
    pairing.mint();
    // The refusal is decided locally: no request leaves, and the store is not left busy waiting
    // for one.
    EXPECT_TRUE(rig.transport.calls.empty());
    EXPECT_EQ(pairing.lastError(),
              "Sign in to Steward first — pairing attaches the new device to your account.");
    EXPECT_FALSE(pairing.busy());
}

TEST(Pairing, AMintWhileOneRunsDoesNothing) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    pairing.mint();
    // The first mint is still unanswered, so this call is dropped, not queued. One request in
    // total shows it.
    pairing.mint();
    EXPECT_EQ(rig.transport.calls.size(), 1u);
}

// With a 2 second lifetime the count goes 2, 1, 0, and the replacement is minted on the tick after
// zero, at 3 seconds.
TEST(Pairing, TheCountdownTicksThenMintsAFreshCode) {
    PairingRig rig;
    PairingStore& pairing = rig.withLiveCode(2);
    QSignalSpy seconds(&pairing, &PairingStore::secondsRemainingChanged);
    rig.clock.advance(1s);
    EXPECT_EQ(pairing.secondsRemaining(), 1);
    rig.clock.advance(1s);
    EXPECT_EQ(pairing.secondsRemaining(), 0);
    // The first poll was answered at time zero, so the next one falls due at the same moment as
    // the countdown's end. It must be taken here, or the later expect("mint") would receive it
    // instead.
    rig.expect("pending").reply(200, pendingReply(QJsonValue::Null)); // the 2 s poll
    // Zero is shown for a full second before a new code is asked for.
    EXPECT_EQ(rig.count("mint"), 1);
    rig.clock.advance(1s);
    EXPECT_EQ(rig.count("mint"), 2);
    rig.expect("mint").reply(200, mintReply("NEW", 60));
    EXPECT_EQ(pairing.current()->code, "NEW");
    EXPECT_EQ(pairing.secondsRemaining(), 60);
}

// A zero lifetime is accepted as given, not replaced by the two-minute default. The store then
// renews once per tick and must not loop without any time passing.
TEST(Pairing, AZeroLifetimeMintsAgainEverySecond) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    // Changing the kind mints by itself, so no call to mint() is needed before the first expect.
    pairing.setKind(PairingKind::device);
    rig.expect("mint").reply(200, mintReply("Z", 0));
    EXPECT_EQ(pairing.secondsRemaining(), 0);
    for (int i = 0; i < 3; ++i) {
        // Each fresh code watches afresh, at once.
        rig.expect("pending").reply(200, pendingReply(QJsonValue::Null));
        rig.clock.advance(1s);
        rig.expect("mint").reply(200, mintReply("Z", 0));
    }
    // One mint before the loop and one in each of three rounds make 4. The polls also make 4:
    // three answered in the loop and a last one, started by the final code, that stays unanswered.
    EXPECT_EQ(rig.count("mint"), 4);
    EXPECT_EQ(rig.count("pending"), 4);
}

// A set-up device that used a device code waits for the user just as a phone
// does: the watch runs for device codes too, and the claim says what it is.
TEST(Pairing, ADeviceCodeIsWatchedAndItsClaimIsADevices) {
    // The decisions share everything up to the claim and differ in the op sent, the outcome text
    // and whether the watch goes on.
    for (const bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approve" : "refuse");
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.setKind(PairingKind::device);
        rig.expect("mint").reply(200, mintReply("DEV", 600));
        EXPECT_TRUE(pairing.watching());
        rig.expect("pending").reply(200, pendingReply(QJsonValue::Null));
        // One millisecond short of the interval nothing may be sent; the next millisecond
        // completes the two seconds and releases the poll.
        rig.clock.advance(1999ms);
        EXPECT_EQ(rig.transport.unanswered(), 0);
        rig.clock.advance(1ms);
        // Five entries go in and three come out, in the same order. An unknown role is lowered to
        // member, so a new role name on the server cannot appear here as a stronger one.
        const QJsonArray addresses{
            QJsonObject{{"email", "jordan@example.com"}, {"role", "steward"}},
            QJsonObject{{"email", "alex@example.org"}, {"role", "member"}},
            QJsonObject{{"email", "kim@example.org"}, {"role", "partner"}}, // read as a member
            QJsonObject{{"role", "steward"}},                               // no address: left out
            QJsonValue("sam@example.org"),                                  // not an entry
        };
        rig.expect("pending").reply(200, pendingReply(QJsonObject{{"code", "DEV"},
                                                                  {"verification_code", "731"},
                                                                  {"kind", "device"},
                                                                  {"label", "Sam's laptop"},
                                                                  {"platform", "linux"},
                                                                  {"addresses", addresses}}));
        ASSERT_TRUE(pairing.pending());
        // The fields are in the order code, label, platform, verification code, kind and
        // addresses, which differs from the order of the reply above.
        EXPECT_EQ(*pairing.pending(), (PendingClaim{"DEV",
                                                    "Sam's laptop",
                                                    "linux",
                                                    "731",
                                                    PairingKind::device,
                                                    {{"jordan@example.com", "steward"},
                                                     {"alex@example.org", "member"},
                                                     {"kim@example.org", "member"}}}));

        pairing.decide(approve);
        auto& decision = rig.expect(approve ? "approve" : "deny");
        EXPECT_EQ(decision.json()["code"].toString(), "DEV");
        decision.reply(200);
        EXPECT_EQ(pairing.outcome(), approve ? "Sam's laptop is now linked to your account."
                                             : "Refused. Nothing was linked.");
        // After a refusal another device may still claim the code, so the watch continues. An
        // approval completes the pairing and stops it.
        EXPECT_EQ(pairing.watching(), !approve);
    }
}

// Only the exact text "device" selects the device kind. Another spelling, a number, null or a
// missing key is read as a sign-in.
TEST(Pairing, OnlyAClaimCalledADevicesIsOne) {
    const std::vector<std::pair<QJsonValue, PairingKind>> cases = {
        {"device", PairingKind::device},
        {"signin", PairingKind::signin},
        {QJsonValue::Undefined, PairingKind::signin},
        {"Device", PairingKind::signin},
        {1, PairingKind::signin},
        {QJsonValue::Null, PairingKind::signin},
    };
    for (const auto& [kind, expected] : cases) {
        // A JSON document holds an array or an object at its top level, so the bare value is
        // wrapped in an array to be printed.
        SCOPED_TRACE(QJsonDocument(QJsonArray{kind}).toJson().toStdString());
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.mint();
        rig.expect("mint").reply(200, mintReply("A"));
        QJsonObject claim{{"code", "A"}, {"verification_code", "1"}};
        if (!kind.isUndefined()) {
            claim.insert("kind", kind);
        }
        rig.expect("pending").reply(200, pendingReply(claim));
        ASSERT_TRUE(pairing.pending());
        EXPECT_EQ(pairing.pending()->kind, expected);
    }
}

// A mint the backend refuses still leaves the user watching for a claim on an
// earlier code; signed out, nothing is asked at all.
TEST(Pairing, AFailedMintStillWatches) {
    for (const auto kind : {PairingKind::signin, PairingKind::device}) {
        SCOPED_TRACE(pairingKindText(kind).toStdString());
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.setKind(kind);
        // Sign-in is the starting kind, so setting it again changes nothing and the mint must be
        // asked for. Switching to device has already sent one.
        if (kind == PairingKind::signin) {
            pairing.mint();
        }
        rig.expect("mint").reply(429, QJsonObject{{"error", "Slow down."}});
        EXPECT_FALSE(pairing.current());
        EXPECT_TRUE(pairing.watching());
        // The claim names OLD, a code this store has never shown. It is still accepted, so claims
        // are not matched against the current code.
        rig.expect("pending").reply(
            200, pendingReply(
                     QJsonObject{{"code", "OLD"}, {"verification_code", "5"}, {"kind", "device"}}));
        ASSERT_TRUE(pairing.pending());
        EXPECT_EQ(pairing.pending()->code, "OLD");
    }
}

// The interval runs from the answer, not from the request. A poll sent at 0 and answered at 500 ms
// is followed by the next at 2500 ms, so slow replies never overlap.
TEST(Pairing, TheWatcherPollsTwoSecondsAfterEachCheck) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    pairing.mint();
    rig.expect("mint").reply(200, mintReply("A", 600));
    auto& first = rig.expect("pending");
    rig.clock.advance(500ms);
    first.reply(200, pendingReply(QJsonValue::Null));
    rig.clock.advance(1999ms);
    EXPECT_EQ(rig.transport.unanswered(), 0);
    rig.clock.advance(1ms);
    rig.expect("pending").fail(); // failures of the poll are never shown
    EXPECT_FALSE(pairing.lastError());
    // A failed poll is followed by another after the usual two seconds, with no longer pause.
    rig.clock.advance(2s);
    rig.expect("pending").reply(
        200, pendingReply(QJsonObject{{"code", "A"}, {"verification_code", "482913"}}));
    ASSERT_TRUE(pairing.pending());
    EXPECT_EQ(*pairing.pending(), (PendingClaim{"A", "A device", "unknown", "482913"}));
    // While a claim is shown the poll asks nothing.
    rig.clock.advance(10s);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

// A claim needs to be an object with both code and verification code as text. A label does not
// make up for a missing verification code, and the number 12 is not converted to text.
TEST(Pairing, PendingRepliesThatAreNoClaim) {
    const std::vector<QJsonObject> replies = {
        pendingReply(QJsonValue::Null),
        pendingReply("yes"),
        QJsonObject{},
        pendingReply(QJsonObject{{"code", "A"}, {"label", "Phone"}}),
        pendingReply(QJsonObject{{"code", "A"}, {"verification_code", 12}}),
    };
    for (const auto& reply : replies) {
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.mint();
        rig.expect("mint").reply(200, mintReply("A"));
        rig.expect("pending").reply(200, reply);
        EXPECT_FALSE(pairing.pending());
    }
}

// The one-second code runs out long before the 10 seconds are over. It is not replaced while the
// user still has a claim to decide on.
TEST(Pairing, AtZeroWithAClaimShownTheCodeStays) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    pairing.mint();
    rig.expect("mint").reply(200, mintReply("A", 1));
    rig.expect("pending").reply(200, pendingReply(QJsonObject{{"code", "A"},
                                                              {"verification_code", "1"},
                                                              {"label", "Ana's phone"},
                                                              {"platform", "ios"}}));
    rig.clock.advance(10s);
    EXPECT_EQ(rig.count("mint"), 1);
    EXPECT_EQ(pairing.secondsRemaining(), 0);
    EXPECT_TRUE(pairing.current());
}

TEST(Pairing, ApprovalEndsEverything) {
    PairingRig rig;
    PairingStore& pairing = rig.makePairing();
    pairing.mint();
    rig.expect("mint").reply(200, mintReply("A", 100));
    rig.expect("pending").reply(
        200, pendingReply(
                 QJsonObject{{"code", "A"}, {"verification_code", "9"}, {"label", "Ana's phone"}}));
    pairing.decide(true);
    EXPECT_TRUE(pairing.busy());
    auto& call = rig.expect("approve");
    EXPECT_EQ(call.json()["code"].toString(), "A");
    call.reply(200);
    // This wording belongs to a sign-in claim; a claim of the device kind says that the device is
    // linked to the account.
    EXPECT_EQ(pairing.outcome(), "Ana's phone is signing in now.");
    EXPECT_FALSE(pairing.current());
    EXPECT_FALSE(pairing.pending());
    EXPECT_FALSE(pairing.busy());
    EXPECT_FALSE(pairing.watching());
    // Sixty seconds would hold about thirty polls, so silence here means that the watch has really
    // stopped.
    rig.clock.advance(60s);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

// Whatever the answer, the claim goes away and the code stays. Success fills only the outcome and
// failure only the error, and std::nullopt checks that the other one is unset.
TEST(Pairing, RefusalAndFailedDecisions) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTransport::Call&)> answer;
        std::optional<QString> outcome;
        std::optional<QString> error;
    };
    const std::vector<Case> cases = {
        {"deny ok", [](auto& c) { c.reply(200); }, QString("Refused. Nothing was signed in."),
         std::nullopt},
        {"deny refused",
         [](auto& c) {
             c.reply(409, QJsonObject{{"error", "Already used."}});
         },
         std::nullopt, QString("Already used.")},
        {"deny unreachable", [](auto& c) { c.fail(); }, std::nullopt,
         QString("Couldn't reach Steward. Your protection is unaffected.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairingRig rig;
        PairingStore& pairing = rig.makePairing();
        pairing.mint();
        rig.expect("mint").reply(200, mintReply("A", 100));
        rig.expect("pending").reply(
            200, pendingReply(QJsonObject{{"code", "A"}, {"verification_code", "9"}}));
        pairing.decide(false);
        c.answer(rig.expect("deny"));
        EXPECT_FALSE(pairing.pending());
        EXPECT_EQ(pairing.outcome(), c.outcome);
        EXPECT_EQ(pairing.lastError(), c.error);
        EXPECT_TRUE(pairing.current()); // a refusal leaves the code and its countdown
        EXPECT_FALSE(pairing.busy());
    }
}

TEST(Pairing, DecidingWithoutAClaimOrATokenDoesNothing) {
    PairingRig rig;
    PairingStore& pairing = rig.withLiveCode();
    // The last poll answered null, so there is no claim to approve and no request is made.
    pairing.decide(true);
    EXPECT_EQ(rig.transport.unanswered(), 0);
    EXPECT_FALSE(pairing.busy());
}

TEST(Pairing, SwitchingKindMintsAndKeepsTheWatcher) {
    PairingRig rig;
    PairingStore& pairing = rig.withLiveCode();
    QSignalSpy kind(&pairing, &PairingStore::kindChanged);
    // This is already the current kind, so there is neither a signal nor a new mint, and the shown
    // code is kept.
    pairing.setKind(PairingKind::signin);
    EXPECT_EQ(kind.count(), 0);
    EXPECT_EQ(rig.transport.unanswered(), 0);
    pairing.setKind(PairingKind::device);
    auto& call = rig.expect("mint");
    EXPECT_EQ(call.json()["kind"].toString(), "device");
    call.reply(200, mintReply("DEV"));
    EXPECT_EQ(pairing.current()->kind, PairingKind::device);
    // The new code brings an immediate poll of its own, ahead of the two-second rhythm.
    rig.expect("pending").reply(200, pendingReply(QJsonValue::Null));
    rig.clock.advance(2s); // the watch goes on
    // The claim is for ABC123, the sign-in code shown before the switch. A device that scanned it
    // just in time still reaches the user.
    rig.expect("pending").reply(
        200, pendingReply(QJsonObject{{"code", "ABC123"}, {"verification_code", "1"}}));
    EXPECT_TRUE(pairing.pending());
}

TEST(Pairing, ClearWithdrawsAShownCodeEvenWhenTheSheetLetsGo) {
    PairingRig rig;
    PairingStore& pairing = rig.withLiveCode();
    pairing.clear();
    EXPECT_FALSE(pairing.current());
    EXPECT_EQ(pairing.secondsRemaining(), 0);
    EXPECT_FALSE(pairing.watching());
    // The revoke was sent by clear() and has to survive the store, otherwise closing the sheet
    // would leave the code usable on the server.
    rig.pairing.reset(); // the sheet destroys its store right after
    auto& revoke = rig.expect("revoke");
    // The request names no code; the access token alone says whose code is withdrawn.
    EXPECT_EQ(revoke.json(), (QJsonObject{{"op", "revoke"}, {"access_token", "access-1"}}));
    // The answer arrives when its store is gone. It must touch nothing of the store, and the
    // failure is not retried.
    revoke.reply(500);
    rig.clock.advance(10s);
    EXPECT_EQ(rig.transport.unanswered(), 0);

    PairingRig empty;
    PairingStore& none = empty.makePairing();
    // No code was ever minted, so there is nothing to revoke and no request is sent.
    none.clear();
    EXPECT_TRUE(empty.transport.calls.empty());
}

TEST(Pairing, ClosingMidCountdownStopsEveryTimer) {
    PairingRig rig;
    rig.withLiveCode(5);
    rig.pairing.reset();
    // Long enough for both the 5 second countdown and the 2 second poll to fire, had either timer
    // outlived the store.
    rig.clock.advance(60s);
    EXPECT_EQ(rig.transport.unanswered(), 0);
}

} // namespace
