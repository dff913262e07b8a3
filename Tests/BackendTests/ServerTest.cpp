// The program around the contract: start-up and its keys, the request log,
// failure injection, options, and the moving clock.
#include "ChildProcess.h"
#include "Circle.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace backendtest;

namespace {

// Checks the keys file both as a file (owner-only mode) and as the source the other helpers read
// from, then compares it with what the program prints on standard output.
TEST(Server, KeysFileIsPrivateAndNamesWhatTestsNeed) {
    BackendProcess b;
    struct stat st {};
    ASSERT_EQ(stat((b.dir() + "/keys.json").c_str(), &st), 0);
    // The mask 0777 drops the file-type bits that stat also puts in st_mode, leaving the
    // permissions. 0600 means read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(b.keys()["url"], "http://127.0.0.1:" + std::to_string(b.port()));
    EXPECT_EQ(b.key().rfind("sb_publishable_", 0), 0u);
    // Each role must have an address in the seed section that really signs in with the one shared
    // demo password, so a listed account that was never created fails here.
    for (const std::string role : {"user", "steward", "member"}) {
        EXPECT_TRUE(b.keys()["seed"]["accounts"][role]["email"].is_string());
        EXPECT_NO_THROW(b.signIn(b.seedEmail(role), b.seedPassword()));
    }
    // The start-up text has to carry all that a person needs to try the demo: the URL, the
    // publishable key, an address and the password. The admin secret is the exception and may
    // appear only in the keys file.
    std::string out = b.stdoutText();
    EXPECT_NE(out.find(b.keys()["url"].get<std::string>()), std::string::npos);
    EXPECT_NE(out.find(b.key()), std::string::npos);
    EXPECT_NE(out.find("jordan@example.org"), std::string::npos);
    EXPECT_NE(out.find(b.seedPassword()), std::string::npos);
    EXPECT_EQ(out.find(b.keys()["admin_secret"].get<std::string>()), std::string::npos);
}

TEST(Server, KeysAndDemoPasswordComeFromOptions) {
    // Naming the options here replaces generated values with known ones. The sign-in at the end
    // shows that the given password was applied to a seeded account, not merely repeated in the
    // keys file.
    BackendProcess b({"--seed", "--publishable-key", "sb_publishable_given", "--seed-password",
                      "given-demo-pw"});
    EXPECT_EQ(b.key(), "sb_publishable_given");
    EXPECT_EQ(b.seedPassword(), "given-demo-pw");
    EXPECT_NO_THROW(b.signIn("sam@example.org", "given-demo-pw"));
}

// Sends secrets through every place a request can carry them (headers, JSON bodies, a signed link,
// a query string) and then searches the whole log for each one. A new endpoint that takes or
// returns a secret belongs in this sequence and in the list below.
TEST(Server, TheLogHoldsNoTokenOrPassword) {
    Circle c;
    Json session = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    // The refresh token travels in the request body, and the reply brings a new one, so both the
    // old and the new token are searched for later.
    Json rotated = c.s()
                       .send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                             {{"refresh_token", session["refresh_token"]}})
                       .json();
    c.s().signUp("logged@example.org", "secret-signup-pw");
    std::string path = c.ownerId + "/photo-5.jpg";
    c.s().request("POST", "/storage/v1/object/avatars/" + path, c.s().appHeaders(c.owner), c.jpeg(),
                  "image/jpeg");
    // The signed link carries its own token in the query string. The GET that follows sends no
    // headers, so that token is the only credential in the request.
    std::string link = c.s()
                           .send("POST", "/storage/v1/object/sign/avatars", c.owner,
                                 {{"expiresIn", 60}, {"paths", {path}}})
                           .json()[0]["signedURL"];
    c.s().request("GET", "/storage/v1" + link, {});
    c.s().get("/rest/v1/devices?owner_id=eq." + c.ownerId, c.owner);
    Json claim =
        c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", "X"}}).json();

    std::string log = c.s().logText();
    // This must come before the searches for absent text, since an empty log would pass all of
    // them. It also fixes the form of an entry: the request went to
    // /auth/v1/token?grant_type=refresh_token or a similar query, yet the log shows the path
    // followed directly by the status.
    ASSERT_NE(log.find("POST /auth/v1/token 200"), std::string::npos) << log;
    // The link's token is cut out by skipping the six characters of "token=", so it is searched
    // for alone and would be found in whatever form the log wrote the rest of the link. The last
    // entry stands for query filters in general, using the one sent in the devices request.
    std::vector<std::string> secrets = {c.s().seedPassword(),
                                        "secret-signup-pw",
                                        "olive-password",
                                        session["access_token"],
                                        session["refresh_token"],
                                        rotated["refresh_token"],
                                        c.owner,
                                        c.outsider,
                                        link.substr(link.find("token=") + 6),
                                        c.outsiderSecret,
                                        c.s().keys()["admin_secret"],
                                        "owner_id=eq."}; // nor any query
    // A find that returns npos means the secret is absent. An empty entry would be found at
    // position 0 and fail, so a secret that was never filled in can't pass unnoticed.
    for (const auto& s : secrets)
        EXPECT_EQ(log.find(s), std::string::npos) << "the log holds " << s;
}

// One row of the table below: the name becomes the test's suffix, the fault is posted to the admin
// endpoint, and the check judges the reply that the fault hit.
struct FaultCase {
    std::string name;
    // Holds only the effect, such as a status or a delay. The test adds the method and path, so
    // every row aims at the same request.
    Json fault;
    std::function<void(const Reply&)> check;
};

class Faults : public ::testing::TestWithParam<FaultCase> {};

// Sets one fault, sends two requests that don't match it, then two that do. Only the first
// matching one may show the fault, because a fault without "times" is used up by a single hit.
TEST_P(Faults, NextMatchingRequestOnly) {
    Circle c;
    Json fault = GetParam().fault;
    fault["method"] = "GET";
    fault["path"] = "/rest/v1/events";
    ASSERT_EQ(c.s().admin("POST", "/admin/v1/faults", fault).status, 204);
    // Another path and another method are not touched.
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.owner).status, 200);
    // 403 is the ordinary answer to this empty event. No row of the table uses that status, so it
    // can't have come from the fault.
    EXPECT_EQ(c.s().send("POST", "/rest/v1/events", c.owner, Json::object()).status, 403);
    // The last argument is the client's patience in milliseconds. It is short so that the delayed
    // row ends quickly, and the other rows have to answer within it too.
    Reply hit = c.s().request("GET", "/rest/v1/events", c.s().appHeaders(c.owner), {}, {}, 300);
    GetParam().check(hit);
    // The same request again gets the real answer with all six events, which shows both that the
    // fault is spent and that it left the data alone.
    Reply after = c.s().get("/rest/v1/events", c.owner);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.json().size(), 6u);
}

// A reply status of 0 means that the client got no HTTP answer, which is how the dropped and the
// delayed rows are recognised. The final lambda turns each row's name into the test's name, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Backend, Faults,
    ::testing::Values(
        FaultCase{"Status",
                  {{"status", 503}},
                  [](const Reply& r) {
                      EXPECT_EQ(r.status, 503);
                      // With no body given, the server supplies a JSON one with an error text.
                      EXPECT_TRUE(r.json()["error"].is_string());
                  }},
        FaultCase{"StatusWithBody",
                  {{"status", 500}, {"body", "plain words"}},
                  [](const Reply& r) {
                      EXPECT_EQ(r.status, 500);
                      // A body that is given goes out word for word, even when it isn't JSON.
                      EXPECT_EQ(r.body, "plain words");
                  }},
        FaultCase{"MalformedBody",
                  {{"malformed", true}},
                  [](const Reply& r) {
                      // The status stays 200, so a client that looks only at the status would
                      // accept this reply. The fault shows when the body is parsed, where a
                      // discarded value marks the failure.
                      EXPECT_EQ(r.status, 200);
                      EXPECT_TRUE(r.json().is_discarded());
                  }},
        FaultCase{
            "DroppedConnection", {{"drop", true}}, [](const Reply& r) { EXPECT_EQ(r.status, 0); }},
        // The client gives up after 300 ms; the delay outlasts it.
        FaultCase{"Delay", {{"delay_ms", 700}}, [](const Reply& r) { EXPECT_EQ(r.status, 0); }}),
    [](const auto& info) { return info.param.name; });

// The first fault has a count and runs out by itself; the second is removed before any request
// meets it.
TEST(Server, FaultsRepeatAndClear) {
    Circle c;
    ASSERT_EQ(
        c.s()
            .admin("POST", "/admin/v1/faults",
                   {{"method", "POST"}, {"path", "/auth/v1/token"}, {"status", 500}, {"times", 2}})
            .status,
        204);
    auto signIn = [&] {
        return c.s().send("POST", "/auth/v1/token?grant_type=password", "",
                          {{"email", c.s().seedEmail("user")}, {"password", c.s().seedPassword()}});
    };
    // With "times" at 2 the answers must run 500, 500, 200. The credentials are right throughout,
    // so each 500 comes from the fault.
    EXPECT_EQ(signIn().status, 500);
    EXPECT_EQ(signIn().status, 500);
    EXPECT_EQ(signIn().status, 200);
    c.s().admin("POST", "/admin/v1/faults",
                {{"method", "POST"}, {"path", "/auth/v1/token"}, {"status", 500}});
    // No sign-in happens between setting this fault and deleting it, so the 200 that follows can
    // only mean that it was cleared.
    EXPECT_EQ(c.s().admin("DELETE", "/admin/v1/faults").status, 204);
    EXPECT_EQ(signIn().status, 200);
}

TEST(Server, AdminNeedsItsOwnSecret) {
    BackendProcess b;
    Json fault = {{"method", "GET"}, {"path", "/rest/v1/devices"}, {"status", 500}};
    // The publishable key is known to every client, so it has to be refused here just like a wrong
    // or an empty bearer. The fault itself is well formed, which leaves the secret as the only
    // reason for the 401.
    for (const std::string& bearer : {b.key(), std::string("wrong"), std::string()}) {
        Reply r = b.request("POST", "/admin/v1/faults", {{"Authorization", "Bearer " + bearer}},
                            fault.dump(), "application/json");
        EXPECT_EQ(r.status, 401);
    }
    // These calls use the admin helper and get past the secret check, so 400 speaks of the
    // content: a fault needs more than a method, and the clock can't be moved back.
    EXPECT_EQ(b.admin("POST", "/admin/v1/faults", {{"method", "GET"}}).status, 400);
    EXPECT_EQ(b.admin("POST", "/admin/v1/clock", {{"advance_seconds", -5}}).status, 400);
}

TEST(Server, ConfirmationModeHoldsBackSessions) {
    BackendProcess b({"--confirm-email"});
    Reply up = b.send("POST", "/auth/v1/signup", "",
                      {{"email", "new@example.org"}, {"password", "long-enough"}});
    ASSERT_EQ(up.status, 200);
    // Sign-up succeeds but returns only the account, with no session to use before the address is
    // confirmed.
    EXPECT_FALSE(up.json().contains("access_token"));
    EXPECT_TRUE(up.json()["id"].is_string());
    Json refused = b.signInReply("new@example.org", "long-enough");
    EXPECT_EQ(refused["error_code"], "email_not_confirmed");
    // The address is written with capitals on purpose: it must match the account created in lower
    // case.
    EXPECT_EQ(b.admin("POST", "/admin/v1/confirm", {{"email", "New@Example.org"}}).status, 204);
    EXPECT_NO_THROW(b.signIn("new@example.org", "long-enough"));
    EXPECT_EQ(b.admin("POST", "/admin/v1/confirm", {{"email", "nobody@example.org"}}).status, 404);
}

TEST(Server, UnconfirmedAddressGrantsNoCircle) {
    // Someone who signs up with the steward's address first does not become
    // the steward until the address is confirmed.
    BackendProcess b({"--confirm-email"});
    b.signUp("owner@example.org", "long-enough");
    b.admin("POST", "/admin/v1/confirm", {{"email", "owner@example.org"}});
    std::string owner = b.signIn("owner@example.org", "long-enough");
    // The device enrolls without any account and names its steward by address, before an account
    // with that address exists. The id and secret it gets back are what the claim below needs to
    // tie it to the owner.
    Json enrolled = b.send("POST", "/functions/v1/device", "",
                           {{"op", "enroll"},
                            {"label", "Mac"},
                            {"platform", "linux"},
                            {"stewards", {"steward@example.org"}}})
                        .json();
    b.send("POST", "/functions/v1/device", "",
           {{"op", "claim"},
            {"device_id", enrolled["device_id"]},
            {"device_secret", enrolled["device_secret"]},
            {"access_token", owner}});
    b.signUp("steward@example.org", "long-enough");
    // Unconfirmed, the account can't sign in at all; confirmed, it sees the device.
    EXPECT_EQ(b.signInReply("steward@example.org", "long-enough")["error_code"],
              "email_not_confirmed");
    b.admin("POST", "/admin/v1/confirm", {{"email", "steward@example.org"}});
    std::string steward = b.signIn("steward@example.org", "long-enough");
    // Confirmed, the account still sees nothing until it accepts the invitation.
    EXPECT_EQ(b.get("/rest/v1/devices", steward).json().size(), 0u);
    // Before accepting, the steward can already read the single membership row. It supplies the
    // owner's id, which the accept call needs to know whose invitation is meant.
    Json me = b.get("/rest/v1/circle_members", steward).json();
    ASSERT_EQ(me.size(), 1u);
    EXPECT_EQ(b.send("POST", "/rest/v1/rpc/accept_circle_invitation", steward,
                     {{"p_owner_id", me[0]["owner_id"]}})
                  .status,
              204);
    EXPECT_EQ(b.get("/rest/v1/devices", steward).json().size(), 1u);
}

// Both lifetimes are set short and the clock is moved instead of waiting. The advances add up:
// after 31 seconds the 30-second code is dead while the 120-second token lives, and after 31 + 90
// = 121 seconds the token is dead as well.
TEST(Server, TokenAndCodeLifetimesFollowTheClock) {
    Circle c({"--access-ttl", "120", "--pair-code-ttl", "30"});
    Json session = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    EXPECT_EQ(session["expires_in"], 120);
    std::string code = c.s()
                           .send("POST", "/functions/v1/pair", c.owner,
                                 {{"op", "mint"}, {"kind", "signin"}, {"access_token", c.owner}})
                           .json()["code"];
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 31}});
    EXPECT_EQ(c.s().get("/rest/v1/devices", session["access_token"]).status, 200);
    EXPECT_EQ(
        c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", code}}).status,
        404);
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 90}});
    EXPECT_EQ(c.s().get("/rest/v1/devices", session["access_token"]).status, 401);
}

TEST(Server, LatestReleaseServesTheManifest) {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/steward-release-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string file = std::string(tmpl) + "/manifest.json";
    Json manifest = {{"version", "1.2.0"},
                     {"version_code", 120},
                     {"sha256", std::string(64, 'a')},
                     {"ed25519_sig", "c2ln"},
                     {"notes", "Fixes"},
                     {"mandatory", false},
                     {"min_supported_version_code", 100},
                     {"download_url", "http://127.0.0.1:1/steward.zip"}};
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server starts and reads it.
    std::ofstream(file) << manifest.dump();
    {
        BackendProcess b({"--release-manifest", file});
        Reply r = b.get("/functions/v1/latest-release?platform=macos", "");
        EXPECT_EQ(r.status, 200);
        // Compares parsed values, so the order of keys and the spacing may differ, but no field
        // may be added, lost or changed.
        EXPECT_EQ(r.json(), manifest);
    }
    std::filesystem::remove_all(tmpl);
}

TEST(Server, FileDatabaseKeepsTheCircleAcrossRestarts) {
    char tmpl[] = "/tmp/steward-db-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string db = std::string(tmpl) + "/backend.db";
    {
        // The inner scope ends the first process before the file is inspected and before the
        // second process opens the same database.
        BackendProcess b({"--db", db, "--seed", "--seed-password", "first-password"});
        b.send("POST", "/rest/v1/messages", b.signIn("jordan@example.org", "first-password"),
               {{"owner_id", b.seedUserId("user")}, {"body", "kept"}});
    }
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    // 0077 selects the group and other bits; none may be set on a file that holds accounts and
    // messages.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    {
        // Seeds the same file again with another password. The sign-in shows that the new password
        // takes effect on the existing account, and the exact counts below would catch rows that
        // the second seeding doubled or dropped.
        BackendProcess b({"--db", db, "--seed", "--seed-password", "second-password"});
        std::string token = b.signIn("jordan@example.org", "second-password");
        EXPECT_EQ(b.get("/rest/v1/devices", token).json().size(), 2u);
        EXPECT_EQ(b.get("/rest/v1/messages", token).json().size(), 4u);
    }
    std::filesystem::remove_all(tmpl);
}

// Runs the server binary to its end and returns its exit code. The wait is bounded because a
// server that accepts its options would go on running.
int runBinary(std::vector<std::string> args) {
    steward::test::ChildProcess run(STEWARD_BACKEND_BINARY, std::move(args));
    return run.waitExit(std::chrono::seconds(60));
}

TEST(Server, RefusesBadStartOptions) {
    // Where a row tests a later option, it starts with a valid loopback address and an in-memory
    // database, so only that option can be the cause. The first two rows listen beyond loopback;
    // the others lack a port or a value, or go out of range, as port 99999 does above 65535.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "0.0.0.0:0", "--db", ":memory:"},
        {"--listen", "192.168.1.10:8080", "--db", ":memory:"},
        {"--listen", "127.0.0.1"},
        {"--listen", "127.0.0.1:0", "--db"},
        {"--listen", "127.0.0.1:99999", "--db", ":memory:"},
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--password-iterations", "10"},
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--seed-password", "short"},
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--token-secret-file", "/nonexistent"},
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--bogus"},
        // A pairing code lives at most ten minutes.
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--pair-code-ttl", "601"},
        {"--listen", "127.0.0.1:0", "--db", ":memory:", "--pair-code-ttl", "0"},
    };
    for (const auto& args : cases)
        EXPECT_EQ(runBinary(args), 2) << args[1];
}

} // namespace
