// Names a person or device chooses, and the limits on what one person can
// flood, from the table the hosted backend's tests run too
// (Tests/BackendCases/names.json): the same names are refused and the same
// limits answer 429 in both backends.
#include "Cases.h"
#include "Circle.h"

#include <gtest/gtest.h>

using namespace backendtest;

namespace {

const Json& table() {
    static const Json t = loadCases("names");
    return t;
}

// A server without the demo circle. Before each name its clock moves on an
// hour, so the per-address limits of earlier names never answer for it.
class Names {
public:
    // How the backend answers naming field ("label", "platform",
    // "display_name" or "address") with text: "accepted", "refused" (400 or
    // 422), or the unexpected status. again: the label of an enrolled device;
    // phone: the label or platform of a phone claiming a sign-in code.
    std::string answer(const std::string& field, const std::string& text, bool again = false,
                       bool phone = false) {
        s_.admin("POST", "/admin/v1/clock", {{"advance_seconds", 3600}});
        ++n_;
        if (field == "display_name") {
            Reply r = s_.send("POST", "/auth/v1/signup", "",
                              {{"email", "name" + std::to_string(n_) + "@example.org"},
                               {"password", "a-long-password"},
                               {"data", {{"display_name", text}}}});
            if (r.status == 200) {
                EXPECT_EQ(r.json()["user"]["user_metadata"]["display_name"], text);
            }
            return outcome(r);
        }
        if (again)
            return labelAgain(text);
        if (phone)
            return phoneClaim(field, text);
        Json body = {{"op", "enroll"}, {"label", "Laptop"}, {"platform", "linux"}};
        if (field == "address")
            body["stewards"] = Json::array({text});
        else
            body[field] = text;
        return outcome(s_.send("POST", "/functions/v1/device", "", body));
    }

private:
    static std::string outcome(const Reply& r) {
        if (r.status == 200)
            return "accepted";
        if (r.status == 400 || r.status == 422) {
            EXPECT_TRUE(r.json()["error"].is_string() || r.json()["msg"].is_string()) << r.body;
            return "refused";
        }
        return "status " + std::to_string(r.status) + " " + r.body;
    }

    // Enrols a device, links it to a new account, names it again with text
    // and reads back the label the account sees: the new one only when
    // accepted.
    std::string labelAgain(const std::string& text) {
        Json enrolled = s_.send("POST", "/functions/v1/device", "",
                                {{"op", "enroll"}, {"label", "Before"}, {"platform", "linux"}})
                            .json();
        std::string id = enrolled["device_id"], secret = enrolled["device_secret"];
        Json session = s_.signUp("owner" + std::to_string(n_) + "@example.org", "a-long-password");
        std::string token = session["access_token"];
        EXPECT_EQ(s_.send("POST", "/functions/v1/device", "",
                          {{"op", "claim"},
                           {"device_id", id},
                           {"device_secret", secret},
                           {"access_token", token}})
                      .status,
                  200);
        Reply r = s_.send(
            "POST", "/functions/v1/device", "",
            {{"op", "enroll"}, {"device_id", id}, {"device_secret", secret}, {"label", text}});
        std::string answer = outcome(r);
        Json rows = s_.get("/rest/v1/devices?select=label&id=eq." + id, token).json();
        EXPECT_EQ(rows[0]["label"], answer == "accepted" ? text : std::string("Before"));
        return answer;
    }

    // A new account shows a sign-in code, which a phone claims naming itself.
    std::string phoneClaim(const std::string& field, const std::string& text) {
        Json session = s_.signUp("holder" + std::to_string(n_) + "@example.org", "a-long-password");
        std::string token = session["access_token"];
        Json minted = s_.send("POST", "/functions/v1/pair", token,
                              {{"op", "mint"}, {"kind", "signin"}, {"access_token", token}})
                          .json();
        Json claim = {{"op", "claim"}, {"code", minted["code"]}, {field, text}};
        return outcome(s_.send("POST", "/functions/v1/pair", "", claim));
    }

    BackendProcess s_{std::vector<std::string>{}};
    int n_ = 0;
};

// The character between two halves of a name that is plain without it.
std::string around(const std::string& field, const std::string& ch) {
    if (field == "platform")
        return "lin" + ch + "ux";
    return "Jordan" + ch + "Laptop";
}

} // namespace

TEST(Names, EveryListedCharacterIsRefusedInLabelsPlatformsAndDisplayNames) {
    Names names;
    for (const Json& c : table()["refused_characters"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string ch = caseText(c["text"]);
        for (const char* field : {"label", "platform", "display_name"})
            EXPECT_EQ(names.answer(field, around(field, ch)), "refused") << field;
        EXPECT_EQ(names.answer("label", around("label", ch), true), "refused") << "label again";
        for (const char* field : {"label", "platform"})
            EXPECT_EQ(names.answer(field, around(field, ch), false, true), "refused")
                << "a phone's " << field;
        EXPECT_EQ(names.answer("label", ch), "refused") << "the character alone";
    }
}

TEST(Names, ThePiecesOfEmojiSequencesAreRefusedOutsideThem) {
    Names names;
    for (const Json& c : table()["refused_names"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string text = caseText(c["text"]);
        for (const char* field : {"label", "platform", "display_name"})
            EXPECT_EQ(names.answer(field, text), "refused") << field;
        EXPECT_EQ(names.answer("label", text, true), "refused") << "label again";
        EXPECT_EQ(names.answer("label", text, false, true), "refused") << "a phone's label";
    }
}

TEST(Names, PlainNamesAreAcceptedAsTheyAre) {
    Names names;
    for (const Json& c : table()["accepted_names"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string text = caseText(c["text"]);
        for (const char* field : {"label", "platform", "display_name"})
            EXPECT_EQ(names.answer(field, text), "accepted") << field;
        EXPECT_EQ(names.answer("label", text, true), "accepted") << "label again";
        for (const char* field : {"label", "platform"})
            EXPECT_EQ(names.answer(field, text, false, true), "accepted") << "a phone's " << field;
    }
}

TEST(Names, LengthsAndEmptyNamesAnswerAsInTheTable) {
    Names names;
    for (const Json& c : table()["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(names.answer(c["field"], caseText(c["text"]), c.value("again", false),
                               c.value("phone", false)),
                  c["answer"].get<std::string>());
    }
}

// Each limit of the table: its allowed number of requests succeed within the
// window, the next is answered 429.
TEST(Names, EveryLimitOfTheTableAnswers429PastItsNumber) {
    for (const Json& limit : table()["limits"]) {
        SCOPED_TRACE(limit["name"].get<std::string>());
        // A fresh window, which the circle's own set-up does not count in.
        Circle c({"--access-ttl", "86400"});
        c.s().admin("POST", "/admin/v1/clock", {{"advance_seconds", 3600}});
        const std::string request = limit["request"];
        auto once = [&](int i) {
            if (request == "mint")
                return c.s().send("POST", "/functions/v1/pair", c.owner,
                                  {{"op", "mint"}, {"kind", "signin"}, {"access_token", c.owner}});
            if (request == "message")
                return c.s().send("POST", "/rest/v1/messages", c.member,
                                  {{"owner_id", c.ownerId}, {"body", "note " + std::to_string(i)}});
            return c.s().send("POST", "/functions/v1/device", "",
                              {{"op", "enroll"},
                               {"label", "Laptop " + std::to_string(i)},
                               {"platform", "linux"}});
        };
        const int allowed = limit["allowed"];
        for (int i = 0; i < allowed; ++i) {
            Reply r = once(i);
            ASSERT_TRUE(r.status == 200 || r.status == 201) << i << " " << r.body;
        }
        Reply refused = once(allowed);
        EXPECT_EQ(refused.status, 429) << refused.body;
        EXPECT_TRUE(refused.json()["error"].is_string());
    }
}
