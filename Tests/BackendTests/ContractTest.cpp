// The wire contract the app relies on, one row per operation, over real HTTP.
#include "Circle.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace backendtest;

namespace {

// These queries are shared by several cases. Their select lists must agree with the key sets
// compared below, so a column added here has to be added there too.
const std::string kDevicesQuery =
    "/rest/v1/devices?select=id,label,platform,owner_id,last_heartbeat_at,"
    "share_reports_with_circle&disenrolled_at=is.null&order=created_at.asc";
const std::string kEventsQuery = "/rest/v1/events?select=id,device_id,category,event_key,severity,"
                                 "message,created_at&order=created_at.desc&limit=60";
const std::string kReportsQuery = "/rest/v1/site_reports?select=id,device_id,domain,note,source,"
                                  "created_at&order=created_at.desc&limit=100";
const std::string kMessageColumns = "select=id,device_id,owner_id,author_id,author_role,body,"
                                    "created_at";

// Comparing whole key sets catches a column too many as well as one missing, which checks of
// single fields would not.
std::set<std::string> keysOf(const Json& row) {
    std::set<std::string> out;
    for (auto it = row.begin(); it != row.end(); ++it)
        out.insert(it.key());
    return out;
}

// Checks the shape shared by sign-up, sign-in and refresh replies. The ASSERT leaves only this
// helper, so the calling case goes on with its own checks.
void expectSession(const Json& j, const std::string& email) {
    ASSERT_TRUE(j["access_token"].is_string()) << j.dump();
    EXPECT_TRUE(j["refresh_token"].is_string());
    EXPECT_TRUE(j["expires_in"].is_number_integer());
    EXPECT_TRUE(j["user"]["id"].is_string());
    EXPECT_EQ(j["user"]["email"], email);
    EXPECT_TRUE(j["user"]["user_metadata"].is_object());
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ContractCase {
    std::string name;
    std::function<void(Circle&)> run;
};

// Builds the table of operations. A case gets its circle by reference and may change it freely,
// because the circle is not used again afterwards.
std::vector<ContractCase> cases() {
    return {
        {"SignUpGivesSessionWithDisplayName",
         [](Circle& c) {
             Reply r = c.s().send("POST", "/auth/v1/signup", "",
                                  {{"email", "New.Person@Example.org"},
                                   {"password", "long-enough"},
                                   {"data", {{"display_name", "Nia"}}}});
             ASSERT_EQ(r.status, 200) << r.body;
             // The address was sent with capitals and is expected back in lower case, so the app
             // can't count on getting its own spelling back.
             expectSession(r.json(), "new.person@example.org");
             EXPECT_EQ(r.json()["user"]["user_metadata"]["display_name"], "Nia");
         }},
        {"SignUpWithoutNameHasNoDisplayName",
         [](Circle& c) {
             Json j = c.s().signUp("plain@example.org", "long-enough");
             expectSession(j, "plain@example.org");
             // The key must be missing altogether, not present with an empty or null value.
             EXPECT_FALSE(j["user"]["user_metadata"].contains("display_name"));
         }},
        {"SignUpTakenAddress",
         [](Circle& c) {
             // The password is longer than the one refused as weak in the next case, so the taken
             // address is what this request is refused for.
             Reply r = c.s().send("POST", "/auth/v1/signup", "",
                                  {{"email", c.s().seedEmail("user")}, {"password", "whatever1"}});
             EXPECT_EQ(r.status, 422);
             // error_code is the part to branch on; msg need only be some text here.
             EXPECT_EQ(r.json()["error_code"], "user_already_exists");
             EXPECT_TRUE(r.json()["msg"].is_string());
         }},
        {"SignUpWeakPassword",
         [](Circle& c) {
             Reply r = c.s().send("POST", "/auth/v1/signup", "",
                                  {{"email", "weak@example.org"}, {"password", "short"}});
             EXPECT_EQ(r.status, 422);
             EXPECT_EQ(r.json()["error_code"], "weak_password");
             // Only a fragment of the message is required, so the minimum length it mentions can
             // change without breaking the case.
             EXPECT_NE(r.json()["msg"].get<std::string>().find("at least"), std::string::npos);
         }},
        {"SignInWithPassword",
         [](Circle& c) {
             Json j = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
             expectSession(j, c.s().seedEmail("user"));
             EXPECT_EQ(j["user"]["user_metadata"]["display_name"], "Jordan");
             EXPECT_EQ(j["user"]["id"], c.ownerId);
         }},
        {"SignInWrongPassword",
         [](Circle& c) {
             Reply r = c.s().send("POST", "/auth/v1/token?grant_type=password", "",
                                  {{"email", c.s().seedEmail("user")}, {"password", "wrong-one"}});
             // A wrong password is a 400 here, not a 401, and the exact message text is part of
             // the contract.
             EXPECT_EQ(r.status, 400);
             EXPECT_EQ(r.json()["error_code"], "invalid_credentials");
             EXPECT_EQ(r.json()["msg"], "Invalid login credentials");
         }},
        {"RefreshRotatesTokens",
         [](Circle& c) {
             // Signs in afresh so that the refresh token spent here does not belong to the
             // circle's stored session.
             Json first = c.s().signInReply(c.s().seedEmail("user"), c.s().seedPassword());
             Reply r = c.s().send("POST", "/auth/v1/token?grant_type=refresh_token", "",
                                  {{"refresh_token", first["refresh_token"]}});
             ASSERT_EQ(r.status, 200) << r.body;
             expectSession(r.json(), c.s().seedEmail("user"));
             // A refresh hands out a new refresh token, so a client has to store the new one each
             // time.
             EXPECT_NE(r.json()["refresh_token"], first["refresh_token"]);
             // Uses the new access token for a real read, since its presence in the reply would
             // not prove that it works.
             EXPECT_EQ(c.s().get(kDevicesQuery, r.json()["access_token"]).status, 200);
         }},
        {"ReadDevices",
         [](Circle& c) {
             Reply r = c.s().get(kDevicesQuery, c.owner);
             ASSERT_EQ(r.status, 200) << r.body;
             Json rows = r.json();
             // The seed's two devices; Olive's laptop would make three if it leaked into Jordan's
             // view.
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0]["id"], c.laptopId); // oldest first
             EXPECT_EQ(keysOf(rows[0]),
                       (std::set<std::string>{"id", "label", "platform", "owner_id",
                                              "last_heartbeat_at", "share_reports_with_circle"}));
             // The two devices differ on purpose: the laptop shares its reports with the circle
             // and the desktop does not.
             EXPECT_EQ(rows[0]["share_reports_with_circle"], true);
             EXPECT_EQ(rows[1]["share_reports_with_circle"], false);
             EXPECT_EQ(rows[0]["owner_id"], c.ownerId);
         }},
        {"ReadMessagesOldestFirst",
         [](Circle& c) {
             // Read as the steward, so this also shows that someone other than the owner can read
             // the circle's messages.
             Reply r = c.s().get("/rest/v1/messages?owner_id=eq." + c.ownerId + "&" +
                                     kMessageColumns + "&order=created_at.asc&limit=300",
                                 c.steward);
             ASSERT_EQ(r.status, 200) << r.body;
             Json rows = r.json();
             ASSERT_EQ(rows.size(), 3u);
             EXPECT_EQ(keysOf(rows[0]),
                       (std::set<std::string>{"id", "device_id", "owner_id", "author_id",
                                              "author_role", "body", "created_at"}));
             EXPECT_EQ(rows[0]["author_role"], "partner");
             EXPECT_EQ(rows[1]["author_role"], "owner");
             // The times are compared as text, which gives time order as long as they share one
             // fixed-width format, largest unit first.
             EXPECT_LT(rows[0]["created_at"].get<std::string>(),
                       rows[2]["created_at"].get<std::string>());
         }},
        {"ReadMessagesNewestFirstWithLimit",
         [](Circle& c) {
             // Of the three messages a limit of 2 must keep the newest two. Cutting before sorting
             // could drop the newest one, which is checked by its text.
             Reply r = c.s().get("/rest/v1/messages?owner_id=eq." + c.ownerId + "&" +
                                     kMessageColumns + "&order=created_at.desc&limit=2",
                                 c.owner);
             ASSERT_EQ(r.status, 200);
             ASSERT_EQ(r.json().size(), 2u);
             EXPECT_EQ(r.json()[0]["body"], "Proud of you. Call me tonight if you like.");
         }},
        {"ReadEvents",
         [](Circle& c) {
             Reply r = c.s().get(kEventsQuery, c.member);
             ASSERT_EQ(r.status, 200);
             Json rows = r.json();
             // Olive's own event was posted after the seed, so a leak would show both as a seventh
             // row and as a different first one.
             ASSERT_EQ(rows.size(), 6u);
             EXPECT_EQ(rows[0]["event_key"], "watchdog-tamper"); // newest first
             EXPECT_EQ(rows[0]["message"], "hosts file edited");
             // An event without a message still carries the key with a null value, as the key set
             // below requires.
             EXPECT_TRUE(rows[1]["message"].is_null());
             EXPECT_EQ(keysOf(rows[0]),
                       (std::set<std::string>{"id", "device_id", "category", "event_key",
                                              "severity", "message", "created_at"}));
         }},
        {"ReadSiteReports",
         [](Circle& c) {
             Reply r = c.s().get(kReportsQuery, c.owner);
             ASSERT_EQ(r.status, 200);
             Json rows = r.json();
             // Olive's report is newer than the seeded ones, so it would raise the count and take
             // first place if it were visible here.
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[0]["domain"], "recipes.example.net");
             EXPECT_EQ(keysOf(rows[0]), (std::set<std::string>{"id", "device_id", "domain", "note",
                                                               "source", "created_at"}));
         }},
        {"ReadProfileNames",
         [](Circle& c) {
             Reply r = c.s().get("/rest/v1/profiles?id=in.(" + c.stewardId + "," + c.memberId +
                                     ")&select=id,display_name,email",
                                 c.owner);
             ASSERT_EQ(r.status, 200);
             Json rows = r.json();
             ASSERT_EQ(rows.size(), 2u);
             // The request asks for no order, so the names are compared as a set and either row
             // may come first.
             std::set<std::string> names{rows[0]["display_name"], rows[1]["display_name"]};
             EXPECT_EQ(names, (std::set<std::string>{"Sam", "Alex"}));
             EXPECT_EQ(keysOf(rows[0]), (std::set<std::string>{"id", "display_name", "email"}));
         }},
        {"SetReadAndClearAvatarPath",
         [](Circle& c) {
             std::string path = c.ownerId + "/photo-1700000000000.jpg";
             // With return=minimal a successful change answers 204 without a row, so the new value
             // has to be read back.
             Reply set = c.s().send("PATCH", "/rest/v1/profiles?id=eq." + c.ownerId, c.owner,
                                    {{"avatar_path", path}}, {{"Prefer", "return=minimal"}});
             EXPECT_EQ(set.status, 204) << set.body;
             Reply rows = c.s().get("/rest/v1/profiles?select=id,email,avatar_path&avatar_path="
                                    "not.is.null",
                                    c.steward);
             // The steward can see several profiles but only Jordan's has a picture, so the
             // not-null filter must leave exactly one row.
             ASSERT_EQ(rows.json().size(), 1u);
             EXPECT_EQ(rows.json()[0]["avatar_path"], path);
             Reply own = c.s().get(
                 "/rest/v1/profiles?id=eq." + c.ownerId + "&select=id,email,avatar_path", c.owner);
             EXPECT_EQ(own.json()[0]["avatar_path"], path);
             // A JSON null clears the column. The last read checks that it comes back as null and
             // not as an empty string.
             Reply clear = c.s().send("PATCH", "/rest/v1/profiles?id=eq." + c.ownerId, c.owner,
                                      {{"avatar_path", nullptr}}, {{"Prefer", "return=minimal"}});
             EXPECT_EQ(clear.status, 204);
             EXPECT_TRUE(
                 c.s()
                     .get("/rest/v1/profiles?id=eq." + c.ownerId + "&select=id,email,avatar_path",
                          c.owner)
                     .json()[0]["avatar_path"]
                     .is_null());
         }},
        {"PostMessageReturnsStoredRow",
         [](Circle& c) {
             // Asking for the representation returns the stored row, wrapped in an array even
             // though one message was sent.
             Reply r = c.s().send("POST", "/rest/v1/messages", c.steward,
                                  {{"owner_id", c.ownerId},
                                   {"author_id", c.stewardId},
                                   {"author_role", "partner"},
                                   {"body", "Thinking of you"}},
                                  {{"Prefer", "return=representation"}});
             ASSERT_EQ(r.status, 201) << r.body;
             Json rows = r.json();
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0]["author_id"], c.stewardId);
             EXPECT_EQ(rows[0]["author_role"], "partner");
             EXPECT_EQ(rows[0]["body"], "Thinking of you");
             // The id and the time were not sent, so the backend has to supply them.
             EXPECT_TRUE(rows[0]["id"].is_string());
             EXPECT_TRUE(rows[0]["created_at"].is_string());
             // A message that names no device keeps the column as null.
             EXPECT_TRUE(rows[0]["device_id"].is_null());
         }},
        {"ShareReportsPatchTakesEffect",
         [](Circle& c) {
             // The filter names the owner and not a device, so one request covers both. The
             // desktop was off from the start, and the laptop is the one that really changes.
             Reply r = c.s().send("PATCH", "/rest/v1/devices?owner_id=eq." + c.ownerId, c.owner,
                                  {{"share_reports_with_circle", false}});
             EXPECT_EQ(r.status, 204) << r.body;
             for (const auto& d : c.s().get(kDevicesQuery, c.owner).json())
                 EXPECT_EQ(d["share_reports_with_circle"], false);
         }},
        {"RecordCycleWins",
         [](Circle& c) {
             EXPECT_EQ(c.s()
                           .send("POST", "/rest/v1/rpc/record_cycle_wins", c.owner,
                                 {{"p_platform", "macos"}, {"p_wins", 20}})
                           .status,
                       204);
             // The same call without a user token is accepted and counted, so wins from people who
             // are not signed in are kept.
             EXPECT_EQ(c.s()
                           .send("POST", "/rest/v1/rpc/record_cycle_wins", "",
                                 {{"p_platform", "macos"}, {"p_wins", 5}})
                           .status,
                       204);
             Json wins = c.s().admin("GET", "/admin/v1/wins").json();
             // 20 from Jordan and 5 sent without a sign-in make 25, both in the total and for the
             // platform.
             EXPECT_EQ(wins["total"], 25);
             EXPECT_EQ(wins["by_platform"]["macos"], 25);
         }},
        {"AvatarUploadSignFetchDelete",
         [](Circle& c) {
             // The first part of the path is the user's own id.
             std::string path = c.ownerId + "/photo-1700000000123.jpg";
             Headers h = c.s().appHeaders(c.owner);
             // The picture goes out as raw bytes with its own content type, so this uses request()
             // and not the JSON helper.
             Reply up = c.s().request("POST", "/storage/v1/object/avatars/" + path, h, c.jpeg(),
                                      "image/jpeg");
             ASSERT_EQ(up.status, 200) << up.body;
             // The member asks for the link to Jordan's picture, which shows that signing is open
             // to the circle and not just to the uploader.
             Reply sign = c.s().send("POST", "/storage/v1/object/sign/avatars", c.member,
                                     {{"expiresIn", 604800}, {"paths", {path}}});
             ASSERT_EQ(sign.status, 200) << sign.body;
             Json link = sign.json()[0];
             EXPECT_EQ(link["path"], path);
             EXPECT_TRUE(link["error"].is_null());
             std::string url = link["signedURL"];
             // The link is relative to the storage root, so a client has to put /storage/v1 in
             // front, as the fetch below does.
             ASSERT_EQ(url.rfind("/object/sign/avatars/", 0), 0u) << url;
             // Fetched without any headers: the signed link alone has to be enough, as when an
             // image view loads it.
             Reply photo = c.s().request("GET", "/storage/v1" + url, {});
             EXPECT_EQ(photo.status, 200);
             EXPECT_EQ(photo.body, c.jpeg());
             EXPECT_EQ(photo.contentType, "image/jpeg");
             // Deleting takes a list under "prefixes", although a full path is given here.
             Reply del = c.s().send("DELETE", "/storage/v1/object/avatars", c.owner,
                                    {{"prefixes", {path}}});
             EXPECT_EQ(del.status, 200);
             // The link was signed for 604800 seconds, yet it stops working as soon as the file is
             // gone.
             EXPECT_EQ(c.s().request("GET", "/storage/v1" + url, {}).status, 404);
             Json again = c.s()
                              .send("POST", "/storage/v1/object/sign/avatars", c.owner,
                                    {{"expiresIn", 60}, {"paths", {path}}})
                              .json();
             // A path that cannot be signed is reported in its own entry, so a client must look at
             // each entry's error.
             EXPECT_TRUE(again[0]["error"].is_string());
         }},
        {"PairMint",
         [](Circle& c) {
             // The token is sent both as the bearer token and in the body, as in the other
             // signed-in pairing calls.
             Reply r = c.s().send("POST", "/functions/v1/pair", c.owner,
                                  {{"op", "mint"}, {"kind", "signin"}, {"access_token", c.owner}});
             ASSERT_EQ(r.status, 200) << r.body;
             EXPECT_TRUE(r.json()["code"].is_string());
             EXPECT_TRUE(r.json()["url"].is_string());
             // The app can count down from this number, so it is checked exactly.
             EXPECT_EQ(r.json()["expires_in_seconds"], 120);
         }},
        {"PairPendingNone",
         [](Circle& c) {
             Reply r = c.s().send("POST", "/functions/v1/pair", c.owner,
                                  {{"op", "pending"}, {"access_token", c.owner}});
             ASSERT_EQ(r.status, 200);
             // The key must be there with a null value: "nothing waiting" is an answer of its own
             // and not a missing field.
             EXPECT_TRUE(r.json().contains("pending"));
             EXPECT_TRUE(r.json()["pending"].is_null());
         }},
        {"PairClaimPendingApprove",
         [](Circle& c) {
             // The body is a copy, so adding the token does not touch the caller's value.
             auto pair = [&](Json body) {
                 body["access_token"] = c.owner;
                 return c.s().send("POST", "/functions/v1/pair", c.owner, body);
             };
             std::string code = pair({{"op", "mint"}, {"kind", "signin"}}).json()["code"];
             // The phone has no account token yet, so it sends the code alone and gets a claim
             // token with which to ask about the outcome.
             Json claim = c.s()
                              .send("POST", "/functions/v1/pair", "",
                                    {{"op", "claim"},
                                     {"code", code},
                                     {"label", "Jordan's Phone"},
                                     {"platform", "android"}})
                              .json();
             ASSERT_TRUE(claim["claim_token"].is_string()) << claim.dump();
             Json pending = pair({{"op", "pending"}}).json()["pending"];
             EXPECT_EQ(pending["code"], code);
             // Both sides receive the same verification code, so a person can compare the two
             // screens before approving.
             EXPECT_EQ(pending["verification_code"], claim["verification_code"]);
             EXPECT_EQ(pending["label"], "Jordan's Phone");
             EXPECT_EQ(pending["platform"], "android");
             EXPECT_EQ(pair({{"op", "approve"}, {"code", code}}).status, 200);
             Json status =
                 c.s()
                     .send("POST", "/functions/v1/pair", "",
                           {{"op", "claim_status"}, {"claim_token", claim["claim_token"]}})
                     .json();
             EXPECT_EQ(status["status"], "approved");
             // Approval is what yields a session: the phone is now signed in as the owner who
             // minted the code.
             EXPECT_EQ(status["session"]["user"]["id"], c.ownerId);
             // A decided request no longer counts as pending, so the app will not ask about it
             // twice.
             EXPECT_TRUE(pair({{"op", "pending"}}).json()["pending"].is_null());
         }},
        {"PairDeny",
         [](Circle& c) {
             auto pair = [&](Json body) {
                 body["access_token"] = c.owner;
                 return c.s().send("POST", "/functions/v1/pair", c.owner, body);
             };
             std::string code = pair({{"op", "mint"}, {"kind", "signin"}}).json()["code"];
             // This claim leaves out the label and the platform, which are optional for a phone.
             Json claim =
                 c.s()
                     .send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", code}})
                     .json();
             Json pending = pair({{"op", "pending"}}).json()["pending"];
             EXPECT_FALSE(pending.contains("label")); // the app shows its own defaults
             EXPECT_EQ(pair({{"op", "deny"}, {"code", code}}).status, 200);
             // The phone learns of the refusal through its claim token, in the same way as of an
             // approval.
             EXPECT_EQ(c.s()
                           .send("POST", "/functions/v1/pair", "",
                                 {{"op", "claim_status"}, {"claim_token", claim["claim_token"]}})
                           .json()["status"],
                       "denied");
             // A denial is final. Approving the same code afterwards finds nothing, so a second
             // tap cannot reverse it.
             Reply again = pair({{"op", "approve"}, {"code", code}});
             EXPECT_EQ(again.status, 404);
             EXPECT_TRUE(again.json()["error"].is_string());
         }},
        {"PairRevoke",
         [](Circle& c) {
             auto pair = [&](Json body) {
                 body["access_token"] = c.owner;
                 return c.s().send("POST", "/functions/v1/pair", c.owner, body);
             };
             std::string code = pair({{"op", "mint"}, {"kind", "signin"}}).json()["code"];
             // Revoking names no code; the token alone tells whose pairing is withdrawn.
             EXPECT_EQ(pair({{"op", "revoke"}}).status, 200);
             Reply claim =
                 c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", code}});
             // The code was minted moments ago, so the 404 comes from the revocation and not from
             // expiry.
             EXPECT_EQ(claim.status, 404);
             EXPECT_TRUE(claim.json()["error"].is_string());
         }},
        {"PairDeviceCodeAttachesDeviceOnceApproved",
         [](Circle& c) {
             auto pair = [&](Json body) {
                 body["access_token"] = c.owner;
                 return c.s().send("POST", "/functions/v1/pair", c.owner, body);
             };
             // Enrolled without an owner, so the device belongs to nobody until the pairing below
             // is approved.
             Json enrolled =
                 c.s()
                     .send("POST", "/functions/v1/device", "",
                           {{"op", "enroll"}, {"label", "Spare"}, {"platform", "linux"}})
                     .json();
             std::string code = pair({{"op", "mint"}, {"kind", "device"}}).json()["code"];
             // A device claims with its id and secret besides the code, where a phone would send
             // just a label and platform.
             Reply attach = c.s().send("POST", "/functions/v1/pair", "",
                                       {{"op", "claim"},
                                        {"code", code},
                                        {"device_id", enrolled["device_id"]},
                                        {"device_secret", enrolled["device_secret"]}});
             ASSERT_EQ(attach.status, 200) << attach.body;
             EXPECT_EQ(attach.json()["status"], "pending");
             // The claim alone changes nothing for the owner: still two devices here, and three
             // only after the approval below.
             EXPECT_EQ(c.s().get(kDevicesQuery, c.owner).json().size(), 2u);
             Json pending = pair({{"op", "pending"}}).json()["pending"];
             EXPECT_EQ(pending["kind"], "device");
             // The claim sent neither label nor platform, so these must come from the enrolment.
             EXPECT_EQ(pending["label"], "Spare");
             EXPECT_EQ(pending["platform"], "linux");
             EXPECT_EQ(pending["verification_code"], attach.json()["verification_code"]);
             EXPECT_EQ(pair({{"op", "approve"}, {"code", code}}).status, 200);
             EXPECT_EQ(c.s().get(kDevicesQuery, c.owner).json().size(), 3u);
             Json status =
                 c.s()
                     .send("POST", "/functions/v1/pair", "",
                           {{"op", "claim_status"}, {"claim_token", attach.json()["claim_token"]}})
                     .json();
             // A device ends as "attached" with its id, whereas a phone ends as "approved" with a
             // session, so a client must handle both words.
             EXPECT_EQ(status["status"], "attached");
             EXPECT_EQ(status["device_id"], enrolled["device_id"]);
         }},
        {"PairWithoutTokenIsRefusedWithErrorText",
         [](Circle& c) {
             // The token is empty in both places, header and body, so there is no user to mint a
             // code for.
             Reply r = c.s().send("POST", "/functions/v1/pair", "",
                                  {{"op", "mint"}, {"kind", "signin"}, {"access_token", ""}});
             EXPECT_EQ(r.status, 401);
             EXPECT_TRUE(r.json()["error"].is_string());
         }},
        {"DeviceEventsAndReportsReachTheCircle",
         [](Circle& c) {
             // Adds the tablet after the circle is complete, so its event and report are the
             // newest rows and appear first below.
             auto [id, secret] = c.addDevice(c.owner, "Jordan's Tablet");
             c.postEvent(id, secret, "protection-paused");
             c.postReport(id, secret, "work.example.com");
             Json events = c.s().get(kEventsQuery, c.steward).json();
             EXPECT_EQ(events[0]["event_key"], "protection-paused");
             EXPECT_EQ(events[0]["device_id"], id);
             Json devices = c.s().get(kDevicesQuery, c.steward).json();
             ASSERT_EQ(devices.size(), 3u);
             // Devices are listed oldest first, so index 2 is the new tablet. It has a heartbeat
             // time although the explicit heartbeat call comes only later in this case.
             EXPECT_TRUE(devices[2]["last_heartbeat_at"].is_string());
             // No sharing setting was touched on the tablet, yet the steward reads its report, so
             // a new device shares reports from the start.
             EXPECT_EQ(c.s().get(kReportsQuery, c.steward).json()[0]["domain"], "work.example.com");
             Reply beat =
                 c.s().send("POST", "/functions/v1/device", "",
                            {{"op", "heartbeat"}, {"device_id", id}, {"device_secret", secret}});
             // A heartbeat changes an existing record and answers 200, where events and reports
             // answer 201.
             EXPECT_EQ(beat.status, 200);
         }},
        {"LatestReleaseWithoutManifest",
         [](Circle& c) {
             // The circle is started without a release manifest, so the answer is a 404 with a
             // readable error that the app can treat as "no update known". No sign-in is needed to
             // ask.
             Reply r = c.s().get("/functions/v1/latest-release?platform=macos", "");
             EXPECT_EQ(r.status, 404);
             EXPECT_TRUE(r.json()["error"].is_string());
         }},
    };
}

class Contract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(Contract, Operation) {
    // A new backend for each case costs a process start, but uploads, revoked codes and changed
    // settings cannot reach another case, and cases may run in any order or alone.
    Circle circle;
    GetParam().run(circle);
}

// Uses the case's own name in place of an index, so a failure tells which operation broke and a
// filter can pick it out.
INSTANTIATE_TEST_SUITE_P(Backend, Contract, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
