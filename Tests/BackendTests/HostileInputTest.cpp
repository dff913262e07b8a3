// Hostile input: SQL metacharacters in every filter value and parameter,
// oversized and malformed bodies, expired and forged tokens.
#include "Circle.h"

#include <gtest/gtest.h>

#include <map>

using namespace backendtest;

namespace {

// The sweep below runs the filter values against these names: 33 columns times 11 strings times 4
// operators gives 1452 requests. Keep the names in step with the server's tables, since a column
// it refuses is answered with 400 and that request then checks no rows.
const std::map<std::string, std::vector<std::string>> kColumns = {
    {"devices",
     {"id", "label", "platform", "owner_id", "last_heartbeat_at", "share_reports_with_circle",
      "disenrolled_at", "created_at"}},
    {"messages", {"id", "device_id", "owner_id", "author_id", "author_role", "body", "created_at"}},
    {"events", {"id", "device_id", "category", "event_key", "severity", "message", "created_at"}},
    {"site_reports", {"id", "device_id", "domain", "note", "source", "created_at"}},
    {"profiles", {"id", "display_name", "email", "avatar_path", "created_at"}},
};

// These strings go into filters, JSON fields, pairing codes and photo paths alike. They cover
// quotes that end a literal, LIKE wildcards, the backslash, SQL comment marks, the brackets and
// commas that structure an in.( ) list, and one control character, which the message check further
// down treats as a case of its own.
const std::vector<std::string> kNasty = {
    "' OR '1'='1",
    "x'); DROP TABLE devices; --",
    "\" OR 1=1 --",
    "%",
    "_",
    "\\",
    "1; DELETE FROM users",
    ") OR (1=1",
    "*/ UNION SELECT password_hash FROM users /*",
    "x\x01y",
    "(a,b)",
};

// Tests call this last to see that nothing was deleted or added. The owner must still see 2
// devices and 6 events, so a test ending here must leave those counts alone. The steward's sign-in
// shows that accounts still work, and it fails if the sign-in throttle is still closed.
void expectCircleIntact(const Circle& c) {
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.owner).json().size(), 2u);
    EXPECT_EQ(c.s().get("/rest/v1/events", c.owner).json().size(), 6u);
    EXPECT_NO_THROW(c.s().signIn(c.s().seedEmail("steward"), c.s().seedPassword()));
}

// The requests go out as the outsider, so a filter that broke out of its value would show up as
// extra rows or as the owner's id in the reply. The row limit holds even for neq. and not.eq.,
// which by their meaning match nearly everything she may see.
TEST(HostileInput, MetacharactersInEveryFilterValueMatchNothingExtra) {
    Circle c;
    for (const auto& [table, columns] : kColumns) {
        for (const auto& column : columns) {
            for (const auto& nasty : kNasty) {
                for (const std::string op : {"eq.", "neq.", "in.(", "not.eq."}) {
                    // Only the in.( operator needs a closing bracket. For "(a,b)" the value
                    // becomes in.((a,b)), with the inner brackets as part of the data.
                    std::string value = op + nasty + (op == "in.(" ? ")" : "");
                    std::string target =
                        "/rest/v1/" + table + "?" + column + "=" + urlEncode(value);
                    SCOPED_TRACE(target);
                    Reply r = c.s().get(target, c.outsider);
                    if (r.status == 400) { // a true/false column refuses text
                        EXPECT_TRUE(r.json()["error"].is_string());
                        continue;
                    }
                    // An assertion that ends the test here, because counting rows in an error
                    // reply would say nothing about the filter.
                    ASSERT_EQ(r.status, 200) << r.body;
                    // The outsider never reaches past her own rows, whatever the filter.
                    EXPECT_LE(r.json().size(), 1u) << r.body;
                    // The row count alone would miss a single foreign row put in place of her own,
                    // so the raw text is searched for the owner's id as well.
                    EXPECT_EQ(r.body.find(c.ownerId), std::string::npos);
                }
            }
        }
    }
    expectCircleIntact(c);
}

TEST(HostileInput, MetacharactersInNamesAreRefused) {
    Circle c;
    // Column names, sort directions, operators, limits and list syntax cannot be passed as plain
    // values, so anything not recognised must be refused. The list mixes SQL fragments with simple
    // mistakes such as sideways, a negative limit and an unclosed quote, and both kinds must end
    // in 400, not in a guess or an ignored parameter.
    const std::vector<std::string> targets = {
        "/rest/v1/devices?select=" + urlEncode("id;DROP TABLE devices"),
        "/rest/v1/devices?select=" + urlEncode("id,(SELECT password_hash FROM users)"),
        "/rest/v1/devices?select=secret_hash",
        "/rest/v1/devices?order=" + urlEncode("created_at;DROP TABLE devices"),
        "/rest/v1/devices?order=" + urlEncode("(SELECT 1).asc"),
        "/rest/v1/devices?order=created_at.sideways",
        "/rest/v1/devices?" + urlEncode("id) OR (1=1") + "=eq.x",
        "/rest/v1/devices?owner_id=" + urlEncode("like.%"),
        "/rest/v1/devices?owner_id=nothing",
        "/rest/v1/devices?limit=" + urlEncode("1;DROP TABLE devices"),
        "/rest/v1/devices?limit=-1",
        "/rest/v1/devices?offset=" + urlEncode("0 OR 1"),
        "/rest/v1/devices?share_reports_with_circle=is.maybe",
        "/rest/v1/devices?id=in.unclosed",
        "/rest/v1/devices?id=" + urlEncode("in.(\"unterminated)"),
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t);
        // The owner has rows to read, so a server that dropped the bad part and ran the rest would
        // answer 200 and be caught.
        Reply r = c.s().get(t, c.owner);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_TRUE(r.json()["error"].is_string());
    }
    // Tables that are not offered get 404 even for a signed-in caller, the same answer as for a
    // name that does not exist.
    for (const std::string& t : std::vector<std::string>{
             "/rest/v1/users", "/rest/v1/refresh_tokens", "/rest/v1/sqlite_master",
             "/rest/v1/" + urlEncode("devices;DROP")}) {
        Reply r = c.s().get(t, c.owner);
        EXPECT_EQ(r.status, 404) << t;
        EXPECT_TRUE(r.json()["error"].is_string());
    }
    expectCircleIntact(c);
}

TEST(HostileInput, MetacharactersInOtherInputsAreHarmless) {
    Circle c;
    for (const auto& nasty : kNasty) {
        SCOPED_TRACE(nasty);
        // The list holds eleven strings and the limit is ten failures, so the last round can meet
        // the throttle. That is why both statuses pass here and for the claim below.
        Reply signIn = c.s().send("POST", "/auth/v1/token?grant_type=password", "",
                                  {{"email", nasty + "@example.org"}, {"password", nasty}});
        // A wrong password; after ten of them the address is turned away unheard.
        EXPECT_TRUE(signIn.status == 400 || signIn.status == 429) << signIn.status;
        // A wrong code; after ten of them the address is turned away unheard.
        Reply claim =
            c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", nasty}});
        EXPECT_TRUE(claim.status == 404 || claim.status == 429) << claim.status;
        EXPECT_TRUE(claim.json()["error"].is_string());
        // The access token is sent in the header and again in the body, because a pairing call
        // whose two tokens differ is refused with 401 and would never get as far as looking up the
        // code.
        Reply approve = c.s().send("POST", "/functions/v1/pair", c.owner,
                                   {{"op", "approve"}, {"code", nasty}, {"access_token", c.owner}});
        EXPECT_EQ(approve.status, 404);
        // Signing answers with an array and reports a bad path inside its own entry, so the check
        // reads the first element instead of the status.
        Json sign = c.s()
                        .send("POST", "/storage/v1/object/sign/avatars", c.owner,
                              {{"expiresIn", 60}, {"paths", {nasty}}})
                        .json();
        EXPECT_TRUE(sign[0]["error"].is_string());
        // Asking for the representation returns the stored row, which lets the text be compared
        // with what was sent.
        Reply msg = c.s().send("POST", "/rest/v1/messages", c.owner,
                               {{"owner_id", c.ownerId}, {"body", nasty}},
                               {{"Prefer", "return=representation"}});
        if (nasty.find('\x01') != std::string::npos) {
            // A message holds no control character but tabs and line breaks.
            EXPECT_EQ(msg.status, 400);
        } else {
            ASSERT_EQ(msg.status, 201);
            EXPECT_EQ(msg.json()[0]["body"], nasty); // stored as text, not run
        }
        // Here the string stands where an account id belongs. It names nobody the caller may write
        // to, so the answer is 403, not a database error.
        Reply badOwner =
            c.s().send("POST", "/rest/v1/messages", c.owner, {{"owner_id", nasty}, {"body", "x"}});
        EXPECT_EQ(badOwner.status, 403);
    }
    // Uploads are confined to the caller's own folder. Three of these paths begin with the owner's
    // id, so comparing the prefix is not enough: dot segments, encoded slashes and hidden names
    // must be refused as well.
    for (const std::string& path :
         std::vector<std::string>{"../" + c.ownerId + "/x.jpg", c.ownerId + "/../x.jpg",
                                  c.ownerId + "/a%2F..%2F..%2Fx.jpg", c.ownerId + "/.hidden"}) {
        Reply up = c.s().request("POST", "/storage/v1/object/avatars/" + path,
                                 c.s().appHeaders(c.owner), c.jpeg(), "image/jpeg");
        EXPECT_EQ(up.status, 403) << path << " " << up.body;
    }
    // The wrong passwords turned this address away for a quarter of an hour.
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 900}});
    // This has to follow the clock change, because it signs in and would otherwise be turned away.
    // The 900 seconds are short enough that the owner's access token still works for the two
    // reads.
    expectCircleIntact(c);
}

TEST(HostileInput, OversizedBodiesAreRefused) {
    Circle c;
    // 300 KiB is over the limit for a whole JSON request, hence 413. The 70 KiB text further down
    // passes that limit and is refused as a field value instead, hence 400. Moving either size
    // across a limit changes which rule is tested.
    std::string big(300 * 1024, 'a');
    Reply msg =
        c.s().send("POST", "/rest/v1/messages", c.owner, {{"owner_id", c.ownerId}, {"body", big}});
    EXPECT_EQ(msg.status, 413);
    EXPECT_TRUE(msg.json()["error"].is_string());
    Reply longBody = c.s().send("POST", "/rest/v1/messages", c.owner,
                                {{"owner_id", c.ownerId}, {"body", std::string(70 * 1024, 'b')}});
    EXPECT_EQ(longBody.status, 400);
    // The photo starts with real JPEG data, so its size is the only reason to refuse it.
    std::string photo = c.jpeg() + std::string(5 * 1024 * 1024, 'x');
    Reply up = c.s().request("POST", "/storage/v1/object/avatars/" + c.ownerId + "/big.jpg",
                             c.s().appHeaders(c.owner), photo, "image/jpeg");
    EXPECT_EQ(up.status, 413);
    EXPECT_TRUE(up.json()["error"].is_string());
    // This one is not a JPEG at all, yet the answer is still 413 and not the 400 given for wrong
    // content: size is judged first.
    Reply huge =
        c.s().request("POST", "/storage/v1/object/avatars/" + c.ownerId + "/huge.jpg",
                      c.s().appHeaders(c.owner), std::string(8 * 1024 * 1024, 'x'), "image/jpeg");
    EXPECT_EQ(huge.status, 413);
    // 600 * 2 commas make a list of 1201 empty items, which must be refused before it turns into a
    // query.
    Reply tooManyIds =
        c.s().get("/rest/v1/profiles?id=in.(" + std::string(600 * 2, ',') + ")", c.owner);
    EXPECT_EQ(tooManyIds.status, 400);
    expectCircleIntact(c);
}

TEST(HostileInput, MalformedJsonGetsAClear400) {
    Circle c;
    struct Target {
        std::string method, path;
    };
    // One row for each endpoint that reads a JSON object. The PATCH rows carry a valid filter for
    // the owner's own rows, so that the body is the only thing wrong.
    const std::vector<Target> targets = {
        {"POST", "/auth/v1/signup"},
        {"POST", "/auth/v1/token?grant_type=password"},
        {"POST", "/auth/v1/token?grant_type=refresh_token"},
        {"POST", "/rest/v1/messages"},
        {"PATCH", "/rest/v1/devices?owner_id=eq." + c.ownerId},
        {"PATCH", "/rest/v1/profiles?id=eq." + c.ownerId},
        {"POST", "/rest/v1/rpc/record_cycle_wins"},
        {"POST", "/storage/v1/object/sign/avatars"},
        {"DELETE", "/storage/v1/object/avatars"},
        {"POST", "/functions/v1/pair"},
        {"POST", "/functions/v1/device"},
    };
    for (const auto& t : targets) {
        // The array and the quoted string are valid JSON but not objects. A handler that only
        // checks whether parsing succeeded would go on to look up fields in them.
        for (const std::string body : {"{\"email\": ", "[1, 2]", "\"text\"", "", "{'a': 1}"}) {
            SCOPED_TRACE(t.method + " " + t.path + " <" + body + ">");
            Reply r = c.s().request(t.method, t.path, c.s().appHeaders(c.owner), body,
                                    "application/json");
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_TRUE(r.json()["error"].is_string());
        }
    }
    // Well-formed JSON of the wrong types.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/rpc/record_cycle_wins", c.owner,
                        {{"p_platform", "macos"}, {"p_wins", 3.5}})
                  .status,
              400);
    // 21 is a whole number, unlike the 3.5 above, and is refused for its size.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/rpc/record_cycle_wins", c.owner,
                        {{"p_platform", "macos"}, {"p_wins", 21}})
                  .status,
              400);
    // A string is not converted to true or false, even when its meaning seems plain.
    EXPECT_EQ(c.s()
                  .send("PATCH", "/rest/v1/devices?owner_id=eq." + c.ownerId, c.owner,
                        {{"share_reports_with_circle", "yes"}})
                  .status,
              400);
    // The fields are well formed, so this is 403 and not 400: a caller may not choose a message's
    // id.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/messages", c.owner,
                        {{"owner_id", c.ownerId}, {"body", "x"}, {"id", "chosen"}})
                  .status,
              403);
    // An unsupported preference is refused openly, so that a client does not wait for a count that
    // never comes.
    Reply prefer =
        c.s().send("POST", "/rest/v1/messages", c.owner, {{"owner_id", c.ownerId}, {"body", "x"}},
                   {{"Prefer", "count=exact"}});
    EXPECT_EQ(prefer.status, 400);
}

// ---- tokens ------------------------------------------------------------

std::string b64url(const std::string& s) {
    // The URL variant of Base64, with - and _ in place of + and /, and no = padding at the end.
    // JWT segments are written this way.
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    // Reading bytes as unsigned char keeps values from 0x80 up from being sign-extended and
    // spilling ones into the accumulator.
    for (unsigned char ch : s) {
        acc = (acc << 8) | ch;
        bits += 8;
        // At most 4 bits are left over from the byte before, so no more than 12 bits of acc matter
        // at a time. Older bits may shift out of the top without harm, and the mask hides the
        // rest.
        while (bits >= 6) {
            bits -= 6;
            out += a[(acc >> bits) & 63];
        }
    }
    // Leftover bits are padded with zeros on the right to fill a last character. For "a" (97) the
    // loop writes 97 >> 2 = 24, which is Y, and keeps 2 bits; (97 << 4) & 63 = 16 gives Q, so the
    // result is "YQ".
    if (bits > 0)
        out += a[(acc << (6 - bits)) & 63];
    return out;
}

// Cuts a token at its first two dots: 0 is the header, 1 the payload, anything else the signature.
// For "aa.bb.cc" a is 2 and b is 5, so part 1 is the 2 characters from position 3. The token must
// have both dots: without the second, b + 1 wraps to 0 and the whole token comes back.
std::string part(const std::string& token, int i) {
    size_t a = token.find('.'), b = token.find('.', a + 1);
    if (i == 0)
        return token.substr(0, a);
    if (i == 1)
        return token.substr(a + 1, b - a - 1);
    return token.substr(b + 1);
}

TEST(HostileInput, ForgedTokensAreRefusedEverywhere) {
    Circle c;
    std::string t = c.outsider;
    // The claims name the owner as subject and expire in the year 2100, so a refusal cannot be put
    // down to an expired token.
    Json payload = {{"aud", "authenticated"}, {"exp", 4102444800LL},     {"sub", c.ownerId},
                    {"email", "x"},           {"role", "authenticated"}, {"session_id", "s"}};
    // Most rows reuse pieces of the outsider's real token, so that one thing at a time is wrong.
    // The flipped signature changes its first character because the last one in Base64 may hold
    // unused bits, and changing those could decode to the same bytes. The refresh token is genuine
    // but of the wrong kind.
    const std::vector<std::pair<std::string, std::string>> forged = {
        {"alg none", b64url(R"({"alg":"none","typ":"JWT"})") + "." + b64url(payload.dump()) + "."},
        {"payload swapped to the owner",
         part(t, 0) + "." + b64url(payload.dump()) + "." + part(t, 2)},
        {"signature flipped", part(t, 0) + "." + part(t, 1) + "." +
                                  (part(t, 2)[0] == 'A' ? "B" : "A") + part(t, 2).substr(1)},
        {"signature dropped", part(t, 0) + "." + part(t, 1) + "."},
        {"garbage", "not-a-token"},
        {"three dots", "a.b.c"},
        {"refresh token as bearer",
         c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword())["refresh_token"]},
    };
    for (const auto& [why, token] : forged) {
        SCOPED_TRACE(why);
        for (const std::string path : {"/rest/v1/devices", "/rest/v1/events"}) {
            Reply r = c.s().get(path, token);
            EXPECT_EQ(r.status, 401) << r.body;
            EXPECT_TRUE(r.json()["error"].is_string());
        }
        EXPECT_EQ(
            c.s()
                .send("POST", "/rest/v1/messages", token, {{"owner_id", c.ownerId}, {"body", "x"}})
                .status,
            401);
        // The same forged token is sent in both places, so the 401 comes from the token itself and
        // not from the mismatch rule tested below.
        EXPECT_EQ(c.s()
                      .send("POST", "/functions/v1/pair", token,
                            {{"op", "pending"}, {"access_token", token}})
                      .status,
                  401);
        EXPECT_EQ(c.s()
                      .send("POST", "/storage/v1/object/sign/avatars", token,
                            {{"expiresIn", 60}, {"paths", Json::array()}})
                      .status,
                  401);
    }
    // The header token and the body token of a pairing call must be the same.
    EXPECT_EQ(c.s()
                  .send("POST", "/functions/v1/pair", c.outsider,
                        {{"op", "pending"}, {"access_token", c.owner}})
                  .status,
              401);
    // A wrong or missing publishable key is refused before anything else.
    Reply noKey =
        c.s().request("GET", "/rest/v1/devices", {{"Authorization", "Bearer " + c.owner}});
    EXPECT_EQ(noKey.status, 401);
    Reply wrongKey =
        c.s().request("GET", "/rest/v1/devices",
                      {{"apikey", "sb_publishable_wrong"}, {"Authorization", "Bearer " + c.owner}});
    EXPECT_EQ(wrongKey.status, 401);
    // Key and token are both valid here and only the scheme is wrong, so a server that skipped
    // over the first word of the header would let it through.
    EXPECT_EQ(c.s()
                  .request("GET", "/rest/v1/devices",
                           {{"apikey", c.s().key()}, {"Authorization", "Basic " + c.owner}})
                  .status,
              401);
}

TEST(HostileInput, ExpiredTokensAndLinksAreRefused) {
    Circle c;
    std::string path = c.ownerId + "/photo-2.jpg";
    // The link and the later checks need this object to exist, so the test stops if the upload
    // fails.
    ASSERT_EQ(c.s()
                  .request("POST", "/storage/v1/object/avatars/" + path, c.s().appHeaders(c.owner),
                           c.jpeg(), "image/jpeg")
                  .status,
              200);
    std::string link = c.s()
                           .send("POST", "/storage/v1/object/sign/avatars", c.owner,
                                 {{"expiresIn", 60}, {"paths", {path}}})
                           .json()[0]["signedURL"];
    // A session of its own is opened because the refresh token is needed at the end.
    Json session = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    // Token and link are both shown to work before the clock moves, so that their later refusal
    // can only come from the time that passed.
    ASSERT_EQ(c.s().get("/rest/v1/devices", session["access_token"]).status, 200);
    ASSERT_EQ(c.s().request("GET", "/storage/v1" + link, {}).status, 200);

    // One second over an hour, which is past both the 60 seconds of the link and the life of the
    // access token.
    c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 3601}});
    Reply expired = c.s().get("/rest/v1/devices", session["access_token"]);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["error"], "JWT expired");
    EXPECT_EQ(c.s().request("GET", "/storage/v1" + link, {}).status, 400);
    // A link whose path was changed does not open another object.
    std::string other = link;
    other.replace(other.find("photo-2"), 7, "photo-3");
    EXPECT_EQ(c.s().request("GET", "/storage/v1" + other, {}).status, 400);
    // The refresh token still buys a new session after the access token expired.
    Reply refreshed = c.s().send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                                 {{"refresh_token", session["refresh_token"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(c.s().get("/rest/v1/devices", refreshed.json()["access_token"]).status, 200);
}

TEST(HostileInput, ReusedRefreshTokenEndsTheSession) {
    Circle c;
    // The first refresh token is spent once to get the second session, then sent again as a stolen
    // copy would be.
    Json first = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
    Json second = c.s()
                      .send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                            {{"refresh_token", first["refresh_token"]}})
                      .json();
    // The checks below read both tokens from this reply, so a failed refresh must stop the test
    // here.
    ASSERT_TRUE(second.contains("access_token"));
    Reply reuse = c.s().send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                             {{"refresh_token", first["refresh_token"]}});
    EXPECT_EQ(reuse.status, 400);
    EXPECT_TRUE(reuse.json()["error_code"].is_string());
    // Whoever held the copy and whoever rotated it are both signed out.
    EXPECT_EQ(c.s().get("/rest/v1/devices", second["access_token"]).status, 401);
    // The newer refresh token was never used, yet it is refused too: reuse ends the whole chain,
    // not only the token that was repeated.
    EXPECT_EQ(c.s()
                  .send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                        {{"refresh_token", second["refresh_token"]}})
                  .status,
              400);
    EXPECT_EQ(c.s()
                  .send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                        {{"refresh_token", "made-up"}})
                  .status,
              400);
    // Other sessions of the same account are untouched.
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.owner).status, 200);
}

TEST(HostileInput, RequestsOutsideTheContractGetAClear4xx) {
    Circle c;
    struct Case {
        std::string method, path;
        int status;
    };
    // The requests carry the owner's valid key and token, so a 404 or 400 speaks about the route
    // or its parameters and not about who is asking.
    const std::vector<Case> cases = {
        {"PUT", "/rest/v1/devices", 404},
        {"GET", "/", 404},
        {"GET", "/auth/v1/token", 404},
        {"POST", "/auth/v1/token?grant_type=implicit", 400},
        {"POST", "/rest/v1/rpc/drop_everything", 404},
        {"POST", "/storage/v1/object/sign/secrets", 404},
        {"POST", "/functions/v1/nothing", 404},
        {"GET", "/functions/v1/latest-release?platform=amiga", 400},
        {"POST", "/functions/v1/pair", 400}, // no op
        {"GET", "/admin/v1/wins", 401},      // the publishable key is not the admin secret
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.method + " " + cs.path);
        Reply r =
            c.s().request(cs.method, cs.path, c.s().appHeaders(c.owner), "{}", "application/json");
        EXPECT_EQ(r.status, cs.status) << r.body;
        EXPECT_TRUE(r.json()["error"].is_string()) << r.body;
    }
    // The declared type decides here: a form body gets 415 before anyone tries to read it as JSON.
    Reply text = c.s().request("POST", "/rest/v1/messages", c.s().appHeaders(c.owner), "owner_id=x",
                               "application/x-www-form-urlencoded");
    EXPECT_EQ(text.status, 415);
    Reply png = c.s().request("POST", "/storage/v1/object/avatars/" + c.ownerId + "/p.png",
                              c.s().appHeaders(c.owner), "\x89PNG....", "image/png");
    EXPECT_EQ(png.status, 415);
    // The declared type is accepted this time but the bytes are not a JPEG, so the answer is 400
    // where the PNG above got 415.
    Reply notJpeg = c.s().request("POST", "/storage/v1/object/avatars/" + c.ownerId + "/p.jpg",
                                  c.s().appHeaders(c.owner), "GIF89a......", "image/jpeg");
    EXPECT_EQ(notJpeg.status, 400);
}

} // namespace

namespace {

// The name only labels failures. When adding a row, end the literal after a hex escape if the next
// character is itself a hex digit, as the ByteOrderMark row does, because "\xBFa" would be read as
// one escape.
struct AddressCase {
    const char* name;
    std::string email;
    int status; // of the sign-up: 400 where the body is not even valid JSON text
};

// Addresses that read as one thing and are another: hidden, reordered or
// controlling characters, and byte strings that are not text at all.
const std::vector<AddressCase> kAddresses = {
    {"Plain", "plain@example.org", 200},
    {"Internationalised", "zo\xC3\xAB@example.org", 200},
    {"Escape", "ann\x1b[2J@example.org", 422},
    {"Delete", "ann\x7f@example.org", 422},
    {"C1NextLine", "ann\xC2\x85@example.org", 422},
    {"ZeroWidthSpace", "ann\xE2\x80\x8B@example.org", 422},
    {"ZeroWidthJoiner", "ann\xE2\x80\x8D@example.org", 422},
    {"WordJoiner", "ann\xE2\x81\xA0@example.org", 422},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "ann@example.org",
     422},
    {"RightToLeftOverride", "ann\xE2\x80\xAEgro.elpmaxe@evil.example", 422},
    {"RightToLeftMark", "ann\xE2\x80\x8F@example.org", 422},
    {"FirstStrongIsolate", "ann\xE2\x81\xA8@example.org", 422},
    {"ArabicLetterMark", "ann\xD8\x9C@example.org", 422},
    {"InvalidUtf8", "ann\xC3@example.org", 400},
    {"OverlongSlash", "ann\xC0\xAF@example.org", 400},
};

} // namespace

// Each address meets one of three answers: 200 for ordinary and accented ones, 422 for valid text
// with forbidden characters, and 400 where the bytes are not valid UTF-8 and the JSON cannot be
// read at all.
TEST(HostileInput, SignUpRefusesAddressesThatHideOrReorderCharacters) {
    Circle c;
    for (const auto& a : kAddresses) {
        SCOPED_TRACE(a.name);
        // Built by hand: the JSON writer would refuse or escape the odd bytes,
        // and the control characters go as the escapes a JSON client sends.
        std::string escaped;
        for (char ch : a.email) {
            char buf[8];
            if (static_cast<unsigned char>(ch) < 0x20) {
                std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                escaped += buf;
            } else {
                escaped += ch;
            }
        }
        std::string raw = "{\"email\":\"" + escaped + "\",\"password\":\"long-enough\"}";
        Reply r =
            c.s().request("POST", "/auth/v1/signup", c.s().appHeaders(""), raw, "application/json");
        EXPECT_EQ(r.status, a.status) << r.body;
        if (a.status == 200)
            continue;
        // Only the 422 answers name a validation failure. With 400 the body never became JSON, so
        // there was no address to validate.
        if (a.status == 422) {
            EXPECT_EQ(r.json()["error_code"], "validation_failed");
        }
        // Nor can such an address be named on a device.
        std::string enroll = "{\"op\":\"enroll\",\"label\":\"Mac\",\"platform\":\"linux\","
                             "\"stewards\":[\"" +
                             escaped + "\"]}";
        // Enrolment answers 400 for both kinds of bad address, without the 422 that sign-up uses.
        Reply e = c.s().request("POST", "/functions/v1/device", c.s().appHeaders(""), enroll,
                                "application/json");
        EXPECT_EQ(e.status, 400) << e.body;
    }
    expectCircleIntact(c);
}
