// A person named on someone's device joins that circle only by accepting from
// their own account; until then neither side sees the other's circle data.
#include "Circle.h"

#include <gtest/gtest.h>

using namespace backendtest;

namespace {

// Jordan's circle (Sam and Alex accepted) plus Pat, whom Jordan names as a
// steward on a new device and who has an account but has not accepted.
struct Invited : Circle {
    // Base members are built before this constructor runs, so the seeded circle and the owner's
    // token are ready for use in it.
    std::string pat, patId, patDevice;
    Invited() {
        Json j = s().signUp("pat@example.org", "pat-password", "Pat");
        pat = j["access_token"];
        patId = j["user"]["id"];
        // The typed address differs in case from the account's, so these tests also depend on the
        // two being matched without regard to case. addDevice claims the tablet for Jordan, which
        // makes it his third device.
        patDevice = addDevice(owner, "Jordan's Tablet", {"Pat@Example.org"}).first;
        // Pat's own photo, which nobody outside an accepted circle may sign.
        Reply up = s().request("POST", "/storage/v1/object/avatars/" + patId + "/photo-1.jpg",
                               s().appHeaders(pat), jpeg(), "image/jpeg");
        if (up.status != 200)
            throw std::runtime_error(up.body);
    }
    // The accepting person is known by the token alone; the body says only whose circle is meant.
    Reply accept(const std::string& token, const std::string& ownerId) const {
        return s().send("POST", "/rest/v1/rpc/accept_circle_invitation", token,
                        {{"p_owner_id", ownerId}});
    }
    // A profile the reader may not see is simply absent from the rows, so visibility is tested by
    // emptiness and not by status.
    bool ownerSeesPatProfile() const {
        return !s().get("/rest/v1/profiles?id=eq." + patId, owner).json().empty();
    }
    // The signing reply has one entry per path, and signedURL is a string only when that path was
    // signed.
    bool ownerSignsPatPhoto() const {
        return s()
            .send("POST", "/storage/v1/object/sign/avatars", owner,
                  {{"expiresIn", 60}, {"paths", {patId + "/photo-1.jpg"}}})
            .json()[0]["signedURL"]
            .is_string();
    }
};

TEST(Consent, ThePendingPersonSeesNothingOfTheOwnerAndTheOwnerOnlyTheAddress) {
    Invited c;
    // The tables are read without a filter, so what comes back is what the backend lets Pat see.
    for (const char* table : {"devices", "events", "site_reports", "messages", "profiles"}) {
        SCOPED_TRACE(table);
        Json rows = c.s().get(std::string("/rest/v1/") + table, c.pat).json();
        for (const auto& row : rows) {
            EXPECT_NE(row.value("owner_id", ""), c.ownerId) << row.dump();
            // A profile's id is the user's id, so this check catches Jordan's profile, which the
            // owner_id check would miss.
            EXPECT_NE(row.value("id", ""), c.ownerId) << row.dump();
        }
    }
    EXPECT_TRUE(c.s().get("/rest/v1/devices", c.pat).json().empty());
    // Writing into the circle is refused as well, not just reading from it.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/messages", c.pat,
                        {{"owner_id", c.ownerId}, {"author_role", "partner"}, {"body", "hi"}})
                  .status,
              403);
    EXPECT_FALSE(c.ownerSeesPatProfile());
    EXPECT_FALSE(c.ownerSignsPatPhoto());
    // Nor do the accepted people of the circle see Pat.
    EXPECT_TRUE(c.s().get("/rest/v1/profiles?id=eq." + c.patId, c.steward).json().empty());

    Json mine = c.s().get("/rest/v1/circle_members?order=email.asc", c.owner).json();
    // Sorted by address the rows are alex, pat and sam, which is why index 1 is Pat below.
    ASSERT_EQ(mine.size(), 3u) << mine.dump();
    EXPECT_EQ(mine[1]["email"], "pat@example.org");
    EXPECT_EQ(mine[1]["role"], "steward");
    EXPECT_EQ(mine[1]["pending"], true);
    // Jordan already knows the address he typed, but a null member_id keeps back whether an
    // account belongs to it.
    EXPECT_TRUE(mine[1]["member_id"].is_null());
    EXPECT_EQ(mine[0]["email"], "alex@example.org");
    EXPECT_EQ(mine[0]["pending"], false);
    EXPECT_EQ(mine[0]["member_id"], c.memberId);

    // Pat sees the invitation itself, so there is something to accept, and
    // Jordan's other people do not see Pat's typed address.
    Json invitations = c.s().get("/rest/v1/circle_members", c.pat).json();
    ASSERT_EQ(invitations.size(), 1u) << invitations.dump();
    EXPECT_EQ(invitations[0]["owner_id"], c.ownerId);
    EXPECT_EQ(invitations[0]["pending"], true);
    // Asked for by exact address, the row is still withheld from Alex, and the reply is an empty
    // list.
    EXPECT_EQ(c.s().get("/rest/v1/circle_members?email=eq.pat@example.org", c.member).json().size(),
              0u);
}

TEST(Consent, AcceptingWithTheirOwnTokenJoinsTheCircle) {
    Invited c;
    Reply r = c.accept(c.pat, c.ownerId);
    ASSERT_EQ(r.status, 204) << r.body;
    // Two seeded devices and the tablet make three.
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.pat).json().size(), 3u);
    EXPECT_EQ(c.s().get("/rest/v1/site_reports", c.pat).json().size(), 2u); // a steward
    EXPECT_TRUE(c.ownerSeesPatProfile());
    EXPECT_TRUE(c.ownerSignsPatPhoto());
    // Joining opens Pat's profile to the other people of the circle too, not just to Jordan.
    EXPECT_FALSE(c.s().get("/rest/v1/profiles?id=eq." + c.patId, c.member).json().empty());
    // The same post was refused with 403 while the invitation was pending.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/messages", c.pat,
                        {{"owner_id", c.ownerId}, {"author_role", "partner"}, {"body", "hi"}})
                  .status,
              201);
    Json row = c.s().get("/rest/v1/circle_members?email=eq.pat@example.org", c.owner).json();
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["pending"], false);
    // Accepting fills in the member_id that was null before.
    EXPECT_EQ(row[0]["member_id"], c.patId);
    // Accepting again changes nothing and still succeeds.
    EXPECT_EQ(c.accept(c.pat, c.ownerId).status, 204);
}

TEST(Consent, NobodyElseCanAcceptForThem) {
    Invited c;
    struct Attempt {
        const char* name;
        std::string token;
        std::string ownerId;
        int status;
    };
    // A signed-in caller without a matching invitation gets 404, whatever the reason, so the reply
    // does not tell an unknown owner from one who named somebody else. Without a user token the
    // answer is 401.
    const Attempt attempts[] = {
        {"OutsiderForJordan", c.outsider, c.ownerId, 404},
        {"JordanForHimself", c.owner, c.ownerId, 404},
        {"PatForAnOwnerWhoNamedNobody", c.pat, c.outsiderId, 404},
        {"PatForANonsenseOwner", c.pat, "x' OR 1=1 --", 404},
        {"PublishableKeyAlone", "", c.ownerId, 401},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(c.accept(a.token, a.ownerId).status, a.status);
    }
    // Naming the accepting user in the body is refused outright, even when it is the caller's own
    // id, so identity can come only from the token.
    EXPECT_EQ(c.s()
                  .send("POST", "/rest/v1/rpc/accept_circle_invitation", c.pat,
                        {{"p_owner_id", c.ownerId}, {"p_user_id", c.patId}})
                  .status,
              400);
    EXPECT_FALSE(c.ownerSeesPatProfile());
    // Olive still sees one device, her own from the Circle setup, so her attempt gave her nothing
    // of Jordan's.
    EXPECT_TRUE(c.s().get("/rest/v1/devices", c.outsider).json().size() == 1u);
    // The owner can read the pending flag but cannot clear it by editing the row, which would
    // bypass Pat's consent.
    EXPECT_EQ(c.s()
                  .send("PATCH", "/rest/v1/circle_members?email=eq.pat@example.org", c.owner,
                        {{"pending", false}})
                  .status,
              403);
}

TEST(Consent, AdminAcceptsForTestsAndTheSeedIsAccepted) {
    Invited c;
    // The admin call names both people by address and needs no token of Pat's.
    EXPECT_EQ(c.s()
                  .admin("POST", "/admin/v1/accept",
                         {{"owner_email", "jordan@example.org"}, {"email", "pat@example.org"}})
                  .status,
              204);
    EXPECT_TRUE(c.ownerSeesPatProfile());
    // Olive has an account but was not named on a device of Jordan's, so even the admin call finds
    // no invitation to accept.
    EXPECT_EQ(c.s()
                  .admin("POST", "/admin/v1/accept",
                         {{"owner_email", "jordan@example.org"}, {"email", "olive@example.org"}})
                  .status,
              404);
    // The seeded steward and member were accepted when the circle was made.
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.steward).json().size(), 3u);
    EXPECT_EQ(c.s().get("/rest/v1/devices", c.member).json().size(), 3u);
}

} // namespace
