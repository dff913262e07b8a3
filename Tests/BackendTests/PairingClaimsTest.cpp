// What the account holder approves: only a claim on a code they are showing
// now, a device with the addresses it names (which cannot grow while it
// waits), and names in plain text.
#include "Circle.h"

#include <gtest/gtest.h>

using namespace backendtest;

namespace {

// Circle's owner plays the account holder and signs each request. The claimant sends no access
// token: it proves itself with a device secret when claiming, and with the claim token when asking
// for the outcome.
struct Pairing : Circle {
    // Tokens outlive the day the clock is moved on by.
    Pairing() : Circle({"--access-ttl", "172800"}) {}
    // The token goes out twice, with the request and in the body. The body is taken by value, so
    // the caller's copy stays as it was.
    Reply pair(const std::string& token, Json body) const {
        body["access_token"] = token;
        return s().send("POST", "/functions/v1/pair", token, body);
    }
    std::string mint(const std::string& kind = "signin") const {
        return pair(owner, {{"op", "mint"}, {"kind", kind}}).json()["code"];
    }
    // Null when no claim is waiting, otherwise the one claim the holder is shown.
    Json pending() const { return pair(owner, {{"op", "pending"}}).json()["pending"]; }
    // op is "approve" or "deny". The tests expect 404 for a code whose claim has expired or been
    // withdrawn.
    int decide(const std::string& op, const std::string& code) const {
        return pair(owner, {{"op", op}, {"code", code}}).status;
    }
    Reply claim(Json body) const {
        body["op"] = "claim";
        return s().send("POST", "/functions/v1/pair", "", body);
    }
    // Takes the reply of a successful claim, since the claim token is read from its body.
    Json status(const Reply& claimed) const {
        return s()
            .send("POST", "/functions/v1/pair", "",
                  {{"op", "claim_status"}, {"claim_token", claimed.json()["claim_token"]}})
            .json();
    }
    void advance(int seconds) const {
        s().admin("POST", "/admin/v1/clock", {{"advance_seconds", seconds}});
    }
    // A set-up device nobody owns yet, naming stewards and members.
    Json enrol(const std::string& label, const Json& stewards = Json::array(),
               const Json& members = Json::array()) const {
        return s()
            .send("POST", "/functions/v1/device", "",
                  {{"op", "enroll"},
                   {"label", label},
                   {"platform", "linux"},
                   {"stewards", stewards},
                   {"members", members}})
            .json();
    }
    // device is what enrol returned. Its id and secret make the server treat this as the same
    // device, and only the fields in body are named anew.
    Reply reenrol(const Json& device, Json body) const {
        body["op"] = "enroll";
        body["device_id"] = device["device_id"];
        body["device_secret"] = device["device_secret"];
        return s().send("POST", "/functions/v1/device", "", body);
    }
};

TEST(PairingClaims, ADayOldClaimIsNeverPendingAndItsClaimantGetsNoSession) {
    Pairing c;
    std::string staleCode = c.mint();
    Reply stale = c.claim({{"code", staleCode}, {"label", "Not Jordan"}, {"platform", "ios"}});
    ASSERT_EQ(stale.status, 200) << stale.body;
    // 86400 seconds pass, half of the tokens' 172800, so the owner can still mint and decide
    // below.
    c.advance(24 * 3600);
    EXPECT_TRUE(c.pending().is_null());
    EXPECT_EQ(c.decide("approve", staleCode), 404);
    // The whole reply is compared, so a session beside the status would fail here too.
    EXPECT_EQ(c.status(stale), Json({{"status", "expired"}}));

    std::string code = c.mint();
    Reply own = c.claim({{"code", code}, {"label", "Jordan's Phone"}, {"platform", "ios"}});
    Json pending = c.pending();
    EXPECT_EQ(pending["code"], code);
    // Both sides see the same verification code, which ties the claim on the holder's screen to
    // the phone in hand.
    EXPECT_EQ(pending["verification_code"], own.json()["verification_code"]);
    EXPECT_FALSE(pending.contains("addresses"));
    EXPECT_EQ(c.decide("approve", code), 200);
    EXPECT_EQ(c.decide("approve", staleCode), 404);
    // It ran out before the new code came: it stays expired, as revoking leaves it.
    EXPECT_EQ(c.status(stale), Json({{"status", "expired"}}));
    EXPECT_EQ(c.status(own)["status"], "approved");
}

TEST(PairingClaims, AClaimExpiresWithItsCode) {
    Pairing c;
    std::string code = c.mint();
    // Claiming late gains no time: the claim made at 100 seconds is gone at 121, counted from the
    // mint.
    c.advance(100);
    Reply late = c.claim({{"code", code}});
    ASSERT_EQ(late.status, 200) << late.body;
    EXPECT_EQ(c.pending()["code"], code);
    c.advance(21); // the code's 120 seconds are over
    EXPECT_TRUE(c.pending().is_null());
    EXPECT_EQ(c.decide("approve", code), 404);
    EXPECT_EQ(c.status(late), Json({{"status", "expired"}}));
}

TEST(PairingClaims, ANewCodeWithdrawsOlderClaimsAndTheNewestLiveClaimIsShown) {
    Pairing c;
    std::string firstCode = c.mint();
    Reply first = c.claim({{"code", firstCode}, {"label", "First"}});
    std::string deviceCode = c.mint("device"); // a code of either kind withdraws it
    EXPECT_TRUE(c.pending().is_null());
    // Withdrawn by a newer code, the claim reads "denied"; one that ran out of time reads
    // "expired".
    EXPECT_EQ(c.status(first), Json({{"status", "denied"}}));
    EXPECT_EQ(c.decide("approve", firstCode), 404);

    // This mint leaves the unclaimed device code usable: it is claimed below with 200.
    std::string signinCode = c.mint();
    Reply phone = c.claim({{"code", signinCode}, {"label", "Older"}});
    // Sets the two claims a second apart, so that which is newest does not hang on a tie.
    c.advance(1);
    Json device = c.enrol("Newer");
    ASSERT_EQ(c.claim({{"code", deviceCode},
                       {"device_id", device["device_id"]},
                       {"device_secret", device["device_secret"]}})
                  .status,
              200);
    EXPECT_EQ(c.pending()["label"], "Newer");
    EXPECT_EQ(c.decide("deny", deviceCode), 200);
    // Denying the newest claim brings the older one back into view, still live.
    EXPECT_EQ(c.pending()["verification_code"], phone.json()["verification_code"]);
}

TEST(PairingClaims, AWaitingDeviceNamesNobodyNewAndPendingShowsWhomApprovalInvites) {
    Pairing c;
    Json device =
        c.enrol("Shared Mac", {"Olive@Example.org"}, {"zed@example.org", "amy@example.org"});
    std::string code = c.mint("device");
    ASSERT_EQ(c.claim({{"code", code},
                       {"device_id", device["device_id"]},
                       {"device_secret", device["device_secret"]}})
                  .status,
              200);
    // Addresses come back in lower case, stewards first, then members in alphabetical order: amy
    // precedes zed although zed was sent first.
    const Json expected = {{{"email", "olive@example.org"}, {"role", "steward"}},
                           {{"email", "amy@example.org"}, {"role", "member"}},
                           {{"email", "zed@example.org"}, {"role", "member"}}};
    EXPECT_EQ(c.pending()["addresses"], expected);

    struct Case {
        const char* name;
        Json body;
        int status;
    };
    // While the claim waits, a new address or a changed role answers 409. Repeating known
    // addresses in another case is fine, and so is a new label.
    const Case cases[] = {
        {"ANewSteward", {{"stewards", {"mallory@example.org"}}}, 409},
        {"AMemberMadeSteward", {{"stewards", {"zed@example.org"}}}, 409},
        {"TheSamePeopleAgain",
         {{"stewards", {"olive@example.org"}}, {"members", {"ZED@example.org"}}},
         200},
        {"ANewNameForItself", {{"label", "Renamed Mac"}}, 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Reply r = c.reenrol(device, k.body);
        EXPECT_EQ(r.status, k.status) << r.body;
        if (k.status != 200) {
            EXPECT_TRUE(r.json()["error"].is_string());
        }
    }
    // Neither the refused requests nor the accepted list that left out amy changed what the holder
    // approves.
    EXPECT_EQ(c.pending()["addresses"], expected);
    EXPECT_EQ(c.decide("approve", code), 200);
    // Linked, it names whom it likes again.
    EXPECT_EQ(c.reenrol(device, {{"members", {"new@example.org"}}}).status, 200);
}

TEST(PairingClaims, NamesReadOnTheApprovalRefuseHiddenAndReorderingCharacters) {
    Pairing c;
    Json device = c.enrol("Plain");
    // The characters stand at the start, in the middle or at the end of a name. The \x1b escape
    // ends at the bracket, which is no hex digit.
    const std::pair<const char*, std::string> cases[] = {
        {"RightToLeftOverride", "Sam\u202e enohp"},
        {"ZeroWidthSpace", "Sam\u200b"},
        {"Escape", "Mac\x1b[2J"},
        {"FirstStrongIsolate", "Mac\u2068"},
        {"ByteOrderMark", "\ufeffMac"},
    };
    auto enrolNew = [&](const std::string& label, const std::string& platform) {
        return c.s()
            .send("POST", "/functions/v1/device", "",
                  {{"op", "enroll"}, {"label", label}, {"platform", platform}})
            .status;
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(enrolNew(value, "linux"), 400);
        EXPECT_EQ(enrolNew("Mac", value), 400);
        EXPECT_EQ(c.reenrol(device, {{"label", value}}).status, 400);
        // The code is fresh, so 400 rather than 404 shows that the name was refused. Each claim
        // carries one bad field, which tests label and platform separately.
        std::string code = c.mint();
        EXPECT_EQ(c.claim({{"code", code}, {"label", value}}).status, 400);
        EXPECT_EQ(c.claim({{"code", code}, {"platform", value}}).status, 400);
    }
    // An accented letter, a curly apostrophe and brackets pass, so the refusals above are not
    // simply for anything beyond ASCII.
    EXPECT_EQ(c.claim({{"code", c.mint()}, {"label", "Zoë’s phone (new)"}}).status, 200);
}

} // namespace
