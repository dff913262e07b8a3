// Who may read and change what: owner, steward, member, outsider and the
// publishable key alone, against every table and operation.
#include "Circle.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>

using namespace backendtest;

namespace {

// The values double as indexes into the row and status arrays of the cases and into kViewerNames.
// Reordering or inserting a viewer means changing every one of those tables.
enum Viewer { Owner, Steward, Member, Outsider, Anonymous };
// Must keep the order of Viewer. The names also become part of the generated test names.
const char* kViewerNames[] = {"Owner", "Steward", "Member", "Outsider", "Anonymous"};

// Gives the bearer for a viewer. Anonymous has no session and takes the default branch.
std::string tokenOf(const Circle& c, Viewer v) {
    switch (v) {
    case Owner:
        return c.owner;
    case Steward:
        return c.steward;
    case Member:
        return c.member;
    case Outsider:
        return c.outsider;
    default:
        return ""; // the publishable key as bearer
    }
}

// Anonymous has no account, so it gets a fixed, well-formed UUID that can still be put into bodies
// and paths.
std::string idOf(const Circle& c, Viewer v) {
    switch (v) {
    case Owner:
        return c.ownerId;
    case Steward:
        return c.stewardId;
    case Member:
        return c.memberId;
    case Outsider:
        return c.outsiderId;
    default:
        return "00000000-0000-4000-8000-000000000000";
    }
}

// ---- reads -------------------------------------------------------------

struct ReadCase {
    // Used as the test name, so it has to be unique within the suite and made of letters, digits
    // or underscores.
    std::string name;
    // A function of the circle, because the table is built when the suite is registered, before a
    // circle and its ids exist.
    std::function<std::string(const Circle&)> target;
    // The exact number of rows, not an upper limit: a viewer who sees too little fails as well as
    // one who sees too much.
    std::array<size_t, 5> rows; // by viewer
    // Every row a viewer gets must pass this (e.g. belong to the right device).
    std::function<bool(const Circle&, Viewer, const Json&)> rowAllowed;
};

// For cases whose path already filters down to the rows in question, where the count alone tells
// the result.
bool anyRow(const Circle&, Viewer, const Json&) {
    return true;
}

// Rows a viewer may not see are left out, not refused, so forbidden reads are expected as 0 rows
// with status 200. Unfiltered paths show what each viewer gets by default; filtered ones ask
// directly for something that belongs to others.
std::vector<ReadCase> readCases() {
    return {
        {"Devices",
         [](const Circle&) { return std::string("/rest/v1/devices"); },
         {2, 2, 2, 1, 0},
         [](const Circle& c, Viewer v, const Json& r) {
             // The count alone could be right with the wrong rows, so ownership is checked too:
             // the outsider's one device has to be their own.
             return r["owner_id"] == (v == Outsider ? c.outsiderId : c.ownerId);
         }},
        {"Events",
         [](const Circle&) { return std::string("/rest/v1/events"); },
         {6, 6, 6, 1, 0},
         [](const Circle& c, Viewer v, const Json& r) {
             // The owner's events come from two devices, and either is fine for anyone in the
             // circle.
             return v == Outsider ? r["device_id"] == c.outsiderDevice
                                  : r["device_id"] == c.laptopId || r["device_id"] == c.desktopId;
         }},
        {"SiteReports",
         [](const Circle&) { return std::string("/rest/v1/site_reports"); },
         {2, 2, 1, 1, 0},
         [](const Circle& c, Viewer v, const Json& r) {
             if (v == Outsider)
                 return r["device_id"] == c.outsiderDevice;
             // A member sees only the laptop's reports: the desktop does not share.
             return r["device_id"] == c.laptopId || (v != Member && r["device_id"] == c.desktopId);
         }},
        {"Messages",
         [](const Circle&) { return std::string("/rest/v1/messages"); },
         {3, 3, 3, 1, 0},
         [](const Circle& c, Viewer v, const Json& r) {
             // Messages belong to the conversation of an owner, whoever wrote them, so the check
             // is on owner_id and not on the author.
             return r["owner_id"] == (v == Outsider ? c.outsiderId : c.ownerId);
         }},
        {"OwnersConversation",
         [](const Circle& c) { return "/rest/v1/messages?owner_id=eq." + c.ownerId; },
         {3, 3, 3, 0, 0},
         anyRow},
        {"OutsidersConversation",
         [](const Circle& c) { return "/rest/v1/messages?owner_id=eq." + c.outsiderId; },
         {0, 0, 0, 1, 0},
         anyRow},
        {"Profiles",
         [](const Circle&) { return std::string("/rest/v1/profiles"); },
         {3, 3, 3, 1, 0},
         [](const Circle& c, Viewer v, const Json& r) {
             if (v == Outsider)
                 return r["id"] == c.outsiderId;
             // The three people of the circle see each other's profiles. The outsider shares no
             // circle with them and gets only their own.
             return r["id"] == c.ownerId || r["id"] == c.stewardId || r["id"] == c.memberId;
         }},
        {"ProfileOfOwnerByEmail",
         [](const Circle& c) {
             // Knowing the address does not help: the outsider gets an empty list, not an error
             // that would confirm the account.
             return "/rest/v1/profiles?email=eq." + c.s().seedEmail("user") + "&select=id,email";
         },
         {1, 1, 1, 0, 0},
         anyRow},
        {"DesktopReportsById",
         [](const Circle& c) { return "/rest/v1/site_reports?device_id=eq." + c.desktopId; },
         {1, 1, 0, 0, 0},
         anyRow},
        {"OutsidersDeviceById",
         [](const Circle& c) { return "/rest/v1/devices?id=eq." + c.outsiderDevice; },
         {0, 0, 0, 1, 0},
         anyRow},
    };
}

class Reads : public ::testing::TestWithParam<ReadCase> {};

// One circle serves all five viewers, which works because reading changes nothing between the
// passes.
TEST_P(Reads, EachViewerSeesOnlyTheirCircle) {
    Circle c;
    const ReadCase& rc = GetParam();
    for (Viewer v : {Owner, Steward, Member, Outsider, Anonymous}) {
        SCOPED_TRACE(kViewerNames[v]);
        Reply r = c.s().get(rc.target(c), tokenOf(c, v));
        // Even Anonymous gets 200 here, with an empty list. A failed status ends the test, since
        // the body could not be read as rows.
        ASSERT_EQ(r.status, 200) << r.body;
        Json rows = r.json();
        ASSERT_TRUE(rows.is_array());
        EXPECT_EQ(rows.size(), rc.rows[v]) << rows.dump();
        for (const auto& row : rows)
            EXPECT_TRUE(rc.rowAllowed(c, v, row)) << row.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Backend, Reads, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return info.param.name; });

// ---- writes ------------------------------------------------------------

struct WriteCase {
    std::string name;
    // Runs before the action under test and sets up what it needs, such as a photo to delete or a
    // code to approve.
    std::function<void(Circle&)> prepare;
    std::function<Reply(Circle&, Viewer)> act;
    // Expected status by viewer. It is not enough by itself, because several forbidden writes
    // match no rows and still answer with success.
    std::array<int, 5> status;
    // The viewers for whom effect must be true afterwards; for everybody else it must be false. An
    // empty set means the change may happen for no one, the owner included.
    std::set<Viewer> takesEffect;
    // Looks at the state after the action, mostly through the owner's eyes, and reports whether
    // the change really happened.
    std::function<bool(Circle&)> effect;
};

// The seeded conversation has 3 messages, so 4 means a post got through and anything other than 3
// means the conversation changed.
size_t ownersMessages(Circle& c) {
    return c.s().get("/rest/v1/messages?owner_id=eq." + c.ownerId, c.owner).json().size();
}

// Role and author are free parameters so that a case can claim a role or a name that does not
// belong to the sender.
Reply postToOwner(Circle& c, Viewer v, const std::string& role, const std::string& author) {
    return c.s().send(
        "POST", "/rest/v1/messages", tokenOf(c, v),
        {{"owner_id", c.ownerId}, {"author_id", author}, {"author_role", role}, {"body", "hello"}},
        {{"Prefer", "return=representation"}});
}

// The folder is the owner's id, and the upload case expects only the owner to be able to write
// into it.
std::string ownerPhoto(const Circle& c) {
    return c.ownerId + "/photo-1.jpg";
}

// The assertion leaves only this helper, not the calling test, which goes on and then fails on the
// missing photo.
void uploadOwnerPhoto(Circle& c) {
    Reply r = c.s().request("POST", "/storage/v1/object/avatars/" + ownerPhoto(c),
                            c.s().appHeaders(c.owner), c.jpeg(), "image/jpeg");
    ASSERT_EQ(r.status, 200) << r.body;
}

// Asks as the owner for a signed link. The request itself answers even without a photo, so
// existence is read from the link of the first and only path.
bool ownerPhotoExists(Circle& c) {
    Json links = c.s()
                     .send("POST", "/storage/v1/object/sign/avatars", c.owner,
                           {{"expiresIn", 60}, {"paths", {ownerPhoto(c)}}})
                     .json();
    return links[0]["signedURL"].is_string();
}

// Scratch of the running case: the code its preparation minted, and whether
// its action got a signed link back.
std::string pendingCode;
// Kept outside the case because effect receives only the circle and could not otherwise see what
// the reply contained. The test resets it before each case.
bool linkReturned = false;

std::vector<WriteCase> writeCases() {
    auto none = [](Circle&) {};
    return {
        {"PostMessageToOwnersConversation",
         none,
         [](Circle& c, Viewer v) {
             // Everyone but the owner posts as "partner", under their own id. This is the honest
             // form of the message; the two cases after it falsify one field each.
             return postToOwner(c, v, v == Owner ? "owner" : "partner", idOf(c, v));
         },
         {201, 201, 201, 403, 401},
         {Owner, Steward, Member},
         [](Circle& c) { return ownersMessages(c) == 4; }},
        {"PostMessageClaimingOwnerRole",
         none,
         [](Circle& c, Viewer v) { return postToOwner(c, v, "owner", idOf(c, v)); },
         {201, 403, 403, 403, 401},
         {Owner},
         [](Circle& c) { return ownersMessages(c) == 4; }},
        {"PostMessageInSomeoneElsesName",
         none,
         [](Circle& c, Viewer v) {
             // The role fits the sender here and only the author is borrowed, so the 403 comes
             // from the name alone. For the owner it is their own name, hence 201.
             return postToOwner(c, v, v == Owner ? "owner" : "partner", c.ownerId);
         },
         {201, 403, 403, 403, 401},
         {Owner},
         [](Circle& c) { return ownersMessages(c) == 4; }},
        {"SwitchOwnersReportSharing",
         none,
         [](Circle& c, Viewer v) {
             // The filter matches no row the others may change, so they get 204 with nothing
             // updated. Only the effect check tells them from the owner.
             return c.s().send("PATCH", "/rest/v1/devices?owner_id=eq." + c.ownerId, tokenOf(c, v),
                               {{"share_reports_with_circle", true}});
         },
         {204, 204, 204, 204, 401},
         {Owner},
         [](Circle& c) {
             // The desktop starts out not sharing, so a true value can come only from this update.
             return c.s()
                        .get("/rest/v1/devices?id=eq." + c.desktopId, c.owner)
                        .json()[0]["share_reports_with_circle"] == true;
         }},
        {"ChangeAnotherDeviceColumn",
         none,
         [](Circle& c, Viewer v) {
             // Tries to take over the laptop by writing the caller's id as its owner. The column
             // itself is closed, so even the owner, whose id would change nothing, gets 403.
             return c.s().send("PATCH", "/rest/v1/devices?id=eq." + c.laptopId, tokenOf(c, v),
                               {{"owner_id", idOf(c, v)}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) {
             // The laptop vanishing from the owner's list would mean that it had changed hands.
             return c.s().get("/rest/v1/devices?id=eq." + c.laptopId, c.owner).json().empty();
         }},
        {"SetOwnersPhotoPath",
         none,
         [](Circle& c, Viewer v) {
             // The path lies in the caller's own folder, so what is tested is the right to change
             // the owner's profile row, not the choice of folder.
             return c.s().send("PATCH", "/rest/v1/profiles?id=eq." + c.ownerId, tokenOf(c, v),
                               {{"avatar_path", idOf(c, v) + "/photo-9.jpg"}},
                               {{"Prefer", "return=minimal"}});
         },
         {204, 204, 204, 204, 401},
         {Owner},
         [](Circle& c) {
             // A text value means the path was stored; the profile is expected to have none
             // before.
             return c.s()
                 .get("/rest/v1/profiles?id=eq." + c.ownerId, c.owner)
                 .json()[0]["avatar_path"]
                 .is_string();
         }},
        {"UploadIntoOwnersFolder",
         none,
         [](Circle& c, Viewer v) {
             return c.s().request("POST", "/storage/v1/object/avatars/" + ownerPhoto(c),
                                  c.s().appHeaders(tokenOf(c, v)), c.jpeg(), "image/jpeg");
         },
         {200, 403, 403, 403, 401},
         {Owner},
         ownerPhotoExists},
        {"DeleteOwnersPhoto",
         uploadOwnerPhoto,
         [](Circle& c, Viewer v) {
             // Deleting answers 200 for any signed-in viewer, whether or not something was
             // removed, so the photo itself has to be looked for.
             return c.s().send("DELETE", "/storage/v1/object/avatars", tokenOf(c, v),
                               {{"prefixes", {ownerPhoto(c)}}});
         },
         {200, 200, 200, 200, 401},
         {Owner},
         [](Circle& c) { return !ownerPhotoExists(c); }},
        {"SignOwnersPhoto",
         uploadOwnerPhoto,
         [](Circle& c, Viewer v) {
             // The outsider also gets 200, but without a link in the entry. That difference is
             // visible only in the body, so it is noted here.
             Reply r = c.s().send("POST", "/storage/v1/object/sign/avatars", tokenOf(c, v),
                                  {{"expiresIn", 60}, {"paths", {ownerPhoto(c)}}});
             // Record whether a link came back, so the effect check can see it.
             if (r.status == 200 && r.json()[0]["signedURL"].is_string())
                 linkReturned = true;
             return r;
         },
         {200, 200, 200, 200, 401},
         {Owner, Steward, Member},
         [](Circle&) { return linkReturned; }},
        {"ApproveOwnersPairingClaim",
         [](Circle& c) {
             // The owner mints a code and a device without a session claims it, which leaves a
             // claim waiting for approval. The code is kept for the action.
             pendingCode =
                 c.s()
                     .send("POST", "/functions/v1/pair", c.owner,
                           {{"op", "mint"}, {"kind", "signin"}, {"access_token", c.owner}})
                     .json()["code"];
             c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", pendingCode}});
         },
         [](Circle& c, Viewer v) {
             // The other viewers know the right code and still get 404, the same answer as for a
             // code that does not exist.
             return c.s().send(
                 "POST", "/functions/v1/pair", tokenOf(c, v),
                 {{"op", "approve"}, {"code", pendingCode}, {"access_token", tokenOf(c, v)}});
         },
         {200, 404, 404, 404, 401},
         {Owner},
         [](Circle& c) {
             // A claim that was approved is no longer pending, so null means the approval worked.
             // For the others the claim must still be there.
             return c.s()
                 .send("POST", "/functions/v1/pair", c.owner,
                       {{"op", "pending"}, {"access_token", c.owner}})
                 .json()["pending"]
                 .is_null();
         }},
        {"SeeOwnersPendingClaim",
         [](Circle& c) {
             // Same preparation as for approval: without a waiting claim the answer would be null
             // for the owner too and prove nothing.
             pendingCode =
                 c.s()
                     .send("POST", "/functions/v1/pair", c.owner,
                           {{"op", "mint"}, {"kind", "signin"}, {"access_token", c.owner}})
                     .json()["code"];
             c.s().send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", pendingCode}});
         },
         [](Circle& c, Viewer v) {
             // Each viewer asks for their own pending claims. The steward, member and outsider get
             // 200 with none, so belonging to the circle gives no view of the owner's claim.
             Reply r = c.s().send("POST", "/functions/v1/pair", tokenOf(c, v),
                                  {{"op", "pending"}, {"access_token", tokenOf(c, v)}});
             if (r.status == 200 && r.json()["pending"].is_object())
                 linkReturned = true;
             return r;
         },
         {200, 200, 200, 200, 401},
         {Owner},
         [](Circle&) { return linkReturned; }},
        {"MintPairingCode",
         none,
         [](Circle& c, Viewer v) {
             // Anybody with a session may mint for their own account, the outsider included, so
             // this case is about being signed in and not about the circle.
             Reply r =
                 c.s().send("POST", "/functions/v1/pair", tokenOf(c, v),
                            {{"op", "mint"}, {"kind", "signin"}, {"access_token", tokenOf(c, v)}});
             if (r.status == 200)
                 pendingCode = r.json()["code"];
             return r;
         },
         {200, 200, 200, 200, 401},
         {Owner, Steward, Member, Outsider},
         [](Circle& c) {
             // A status of 200 could come with a useless code, so the code is claimed as a new
             // device would do it. The empty check avoids a claim when the mint was refused.
             return !pendingCode.empty() && c.s().send("POST", "/functions/v1/pair", "",
                                                       {{"op", "claim"}, {"code", pendingCode}})
                                                    .status == 200;
         }},
        {"RecordCycleWins",
         none,
         [](Circle& c, Viewer v) {
             // The one write open to Anonymous: totals are counted without an account. The effect
             // reads them through the admin interface and expects exactly the 2 sent.
             return c.s().send("POST", "/rest/v1/rpc/record_cycle_wins", tokenOf(c, v),
                               {{"p_platform", "macos"}, {"p_wins", 2}});
         },
         {204, 204, 204, 204, 204},
         {Owner, Steward, Member, Outsider, Anonymous},
         [](Circle& c) { return c.s().admin("GET", "/admin/v1/wins").json()["total"] == 2; }},
        {"EditMessage",
         none,
         [](Circle& c, Viewer v) {
             // Messages cannot be edited once sent, so the owner is refused like everyone else.
             return c.s().send("PATCH", "/rest/v1/messages?owner_id=eq." + c.ownerId, tokenOf(c, v),
                               {{"body", "rewritten"}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) {
             // In the cases with an empty takesEffect this function describes the damage, and true
             // means that the refusal did not hold.
             return !c.s().get("/rest/v1/messages?body=eq.rewritten", c.owner).json().empty();
         }},
        {"InsertDeviceThroughTables",
         none,
         [](Circle& c, Viewer v) {
             // The row names the real owner, so the owner's attempt is plausible in every field
             // and is still refused: devices do not come in through the table.
             return c.s().send("POST", "/rest/v1/devices", tokenOf(c, v),
                               {{"label", "Fake"}, {"platform", "linux"}, {"owner_id", c.ownerId}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) { return c.s().get("/rest/v1/devices", c.owner).json().size() != 2; }},
        {"InsertSiteReportThroughTables",
         none,
         [](Circle& c, Viewer v) {
             // Even for the owner's own laptop a report cannot be inserted here. The owner sees 2
             // reports before, so any other number is a change.
             return c.s().send(
                 "POST", "/rest/v1/site_reports", tokenOf(c, v),
                 {{"device_id", c.laptopId}, {"domain", "x.example"}, {"source", "user"}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) { return c.s().get("/rest/v1/site_reports", c.owner).json().size() != 2; }},
        {"InsertProfileThroughTables",
         none,
         [](Circle& c, Viewer v) {
             // The id is the caller's own, so the refusal does not depend on pretending to be
             // another account.
             return c.s().send("POST", "/rest/v1/profiles", tokenOf(c, v),
                               {{"id", idOf(c, v)}, {"display_name", "Impostor"}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) {
             return !c.s()
                         .get("/rest/v1/profiles?display_name=eq.Impostor", c.owner)
                         .json()
                         .empty();
         }},
        {"DeleteMessages",
         none,
         [](Circle& c, Viewer v) {
             // Uses the same filter as EditMessage, so the owner asks to delete their own
             // conversation and is refused as well.
             return c.s().send("DELETE", "/rest/v1/messages?owner_id=eq." + c.ownerId,
                               tokenOf(c, v), nullptr);
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) { return ownersMessages(c) != 3; }},
        {"InsertEventThroughTables",
         none,
         [](Circle& c, Viewer v) {
             // A forged critical event would raise a false alarm in the circle, so nobody can
             // write one by hand. The seeded count of 6 has to stay.
             return c.s().send("POST", "/rest/v1/events", tokenOf(c, v),
                               {{"device_id", c.laptopId},
                                {"category", "protection"},
                                {"event_key", "forged"},
                                {"severity", "critical"}});
         },
         {403, 403, 403, 403, 401},
         {},
         [](Circle& c) { return c.s().get("/rest/v1/events", c.owner).json().size() != 6; }},
        {"ClaimOwnersDevice",
         none,
         [](Circle& c, Viewer v) {
             // The seeded id and secret are both correct, which leaves the account as the only
             // reason to refuse. The others get 409 because the device already belongs to someone.
             Json d = c.s().keys()["seed"]["devices"][0];
             return c.s().send("POST", "/functions/v1/device", "",
                               {{"op", "claim"},
                                {"device_id", d["id"]},
                                {"device_secret", d["secret"]},
                                {"access_token", tokenOf(c, v)}});
         },
         {200, 409, 409, 409, 401},
         {},
         [](Circle& c) {
             // For the owner the claim succeeds but changes nothing, as the device was theirs
             // already. That is why takesEffect is empty despite the 200.
             return c.s().get("/rest/v1/devices?id=eq." + c.laptopId, c.owner).json().empty();
         }},
    };
}

// Each parameter is one case with one viewer, so every attempt starts from a new circle and cannot
// profit from an earlier viewer's success.
class Writes : public ::testing::TestWithParam<std::tuple<WriteCase, Viewer>> {};

TEST_P(Writes, OnlyThoseAllowedChangeAnything) {
    const auto& [wc, viewer] = GetParam();
    // These globals outlive a test, so a code or link left by the previous one could make a
    // refused action look successful. They are cleared before the preparation, which may set the
    // code.
    pendingCode.clear();
    linkReturned = false;
    Circle c;
    // Has to come after the reset and before the action, which may use the code or photo made
    // here.
    wc.prepare(c);
    Reply r = wc.act(c, viewer);
    EXPECT_EQ(r.status, wc.status[viewer]) << r.body;
    // A refusal must carry a text under "error", the key that the client shows to the user.
    if (r.status >= 400) {
        EXPECT_TRUE(r.json()["error"].is_string()) << r.body;
    }
    // Checked in both directions: an allowed viewer whose change did not happen fails just like a
    // forbidden one whose change did.
    EXPECT_EQ(wc.effect(c), wc.takesEffect.count(viewer) == 1);
}

// Combines every case with every viewer, so a new case needs a status for all five and a decision
// on who may take effect.
INSTANTIATE_TEST_SUITE_P(Backend, Writes,
                         ::testing::Combine(::testing::ValuesIn(writeCases()),
                                            ::testing::Values(Owner, Steward, Member, Outsider,
                                                              Anonymous)),
                         [](const auto& info) {
                             // Gives names such as EditMessage_Owner, which makes a single pair
                             // easy to select with a test filter.
                             return std::get<0>(info.param).name + "_" +
                                    kViewerNames[std::get<1>(info.param)];
                         });

} // namespace
