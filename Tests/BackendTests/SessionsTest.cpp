// Sessions end: signing out ends the caller's session or every session of
// the account, and a refresh token left unused past its lifetime no longer
// signs in.
#include "Circle.h"

#include <gtest/gtest.h>

using namespace backendtest;

namespace {

// Without a scope no query is sent at all, which leaves the choice to the server's default. With
// "local" the path becomes /auth/v1/logout?scope=local.
Reply logout(const Circle& c, const std::string& token, const std::string& scope = {}) {
    return c.s().send("POST", "/auth/v1/logout" + (scope.empty() ? "" : "?scope=" + scope), token,
                      Json::object());
}

// Sends no access token: the refresh token in the body is the only credential, so this works after
// the access token has expired.
Reply refresh(const Circle& c, const std::string& token) {
    return c.s().send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                      {{"refresh_token", token}});
}

// Probes whether an access token still opens a session. Any status but 200 counts as no.
bool reads(const Circle& c, const std::string& token) {
    return c.s().get("/rest/v1/devices?select=id", token).status == 200;
}

} // namespace

TEST(Sessions, SigningOutLocallyEndsOnlyThatSession) {
    Circle c;
    Json here = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    Json there = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    // Proves that the token worked before the logout, so the refusal below is due to the logout.
    ASSERT_TRUE(reads(c, here["access_token"]));
    EXPECT_EQ(logout(c, here["access_token"], "local").status, 204);
    // The token is refused at once, long before its own expiry, so the server must look at the
    // session and not only at the token's lifetime.
    EXPECT_FALSE(reads(c, here["access_token"]));
    EXPECT_EQ(refresh(c, here["refresh_token"]).json()["error_code"], "refresh_token_not_found");
    EXPECT_TRUE(reads(c, there["access_token"]));
    EXPECT_EQ(refresh(c, there["refresh_token"]).status, 200);
}

TEST(Sessions, SigningOutEndsEverySessionOfTheAccountByDefault) {
    Circle c;
    Json here = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    Json there = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    EXPECT_EQ(logout(c, here["access_token"]).status, 204);
    // Both halves of both sessions must be dead, the one that signed out and the one that didn't.
    for (const Json* s : {&here, &there}) {
        EXPECT_FALSE(reads(c, (*s)["access_token"]));
        EXPECT_EQ(refresh(c, (*s)["refresh_token"]).status, 400);
    }
    // Other people's sessions go on.
    EXPECT_TRUE(reads(c, c.steward));
    // Signing out again, or without a session, is refused.
    EXPECT_EQ(logout(c, here["access_token"]).status, 401);
    EXPECT_EQ(logout(c, "").status, 401);
}

TEST(Sessions, OthersScopeKeepsTheCallersSessionAndAnUnknownScopeIsRefused) {
    Circle c;
    Json here = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    Json there = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    // The refused call comes first, and the read after it shows that it ended nothing. Only then
    // does the valid scope run.
    EXPECT_EQ(logout(c, here["access_token"], "everything").status, 400);
    EXPECT_TRUE(reads(c, there["access_token"]));
    EXPECT_EQ(logout(c, here["access_token"], "others").status, 204);
    EXPECT_TRUE(reads(c, here["access_token"]));
    EXPECT_FALSE(reads(c, there["access_token"]));
}

// The three steps against a lifetime of 7200 seconds: 7000 passes, another 7000 passes although
// 14000 have gone by since sign-in, and 7201 fails.
TEST(Sessions, ARefreshTokenUnusedPastItsLifetimeNoLongerSignsIn) {
    Circle c({"--refresh-ttl", "7200"});
    Json session = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 7000}});
    Reply renewed = refresh(c, session["refresh_token"]);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    // Each refresh starts the lifetime again.
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 7000}});
    // Uses the token from the previous reply, since the restarted lifetime belongs to that one.
    Reply again = refresh(c, renewed.json()["refresh_token"]);
    ASSERT_EQ(again.status, 200) << again.body;
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 7201}});
    Reply expired = refresh(c, again.json()["refresh_token"]);
    EXPECT_EQ(expired.status, 400);
    EXPECT_EQ(expired.json()["error_code"], "refresh_token_not_found");
}
