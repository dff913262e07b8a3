// The consent cases (Tests/BackendCases/consent.json), which the hosted
// functions' tests also run against PostgreSQL, over HTTP against the
// development backend: what a paired device and a phone's sign-in may change
// without the consent of the people it touches.
#include "BackendProcess.h"
#include "Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

using namespace backendtest;

namespace {

const Json& consentTable() {
    // Loaded on first use and then shared, so registering the tests, naming them and running them
    // all see the same table. A table that cannot be read throws from here.
    static const Json table = loadCases("consent");
    return table;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One case's backend and people, and the laptop or the phone it plays.
struct CaseRun {
    // No seed option is passed, so the people come from the table alone.
    BackendProcess server{{}};
    const Json& t = consentTable();
    std::map<std::string, std::string> token, id; // by person
    std::string device, secret;                   // the owner's laptop
    // Written by the mint and phone_claims steps and read by later ones, so the order of steps in
    // a case matters.
    std::string code, claimToken;                 // the phone's sign-in

    explicit CaseRun(const std::string& setup) {
        for (const auto& [person, name] : t["people"].items()) {
            Json session = server.signUp(email(person), "consent-case-password", caseText(name));
            token[person] = session["access_token"];
            id[person] = session["user"]["id"];
        }
        // With any other setup text the case starts with accounts only, and device and secret stay
        // empty.
        if (setup == "approved device")
            approveLaptop();
    }

    // A person's address; one of the "others" is named by that word.
    std::string email(const std::string& person) const {
        const Json& people = t["people"];
        return (people.contains(person) ? caseText(people[person]) : person) + "@example.org";
    }

    // The addresses of a list of people, or of {"others": N}: other1 … otherN.
    Json emails(const Json& people) const {
        Json out = Json::array();
        if (people.is_object()) {
            for (int k = 1; k <= people.at("others").get<int>(); ++k)
                out.push_back(email("other" + std::to_string(k)));
            return out;
        }
        for (const auto& p : people)
            out.push_back(email(p));
        return out;
    }

    // The body is taken by value because the person's token is added to it; the same token also
    // goes out as the bearer token.
    Reply pair(const std::string& person, Json body) const {
        body["access_token"] = token.at(person);
        return server.send("POST", "/functions/v1/pair", token.at(person), body);
    }
    Reply anonymousPair(const Json& body) const {
        return server.send("POST", "/functions/v1/pair", "", body);
    }
    Reply deviceCall(Json body) const {
        return server.send("POST", "/functions/v1/device", "", body);
    }

    // Brings the laptop to the state where the steward and member have joined. The order is fixed:
    // a device must exist before it can claim a code, the claim must come before the owner's
    // approval, and the invitations are accepted last. A refusal throws, since the case's own
    // steps would mean nothing after it.
    void approveLaptop() {
        Json enrolled = deviceCall({{"op", "enroll"},
                                    {"label", "Jordan's Laptop"},
                                    {"platform", "linux"},
                                    {"stewards", emails({"steward"})},
                                    {"members", emails({"member"})}})
                            .json();
        device = enrolled["device_id"];
        secret = enrolled["device_secret"];
        // Kept local so that the code member is left for the phone's sign-in.
        std::string deviceCode = pair("owner", {{"op", "mint"}, {"kind", "device"}}).json()["code"];
        Reply claimed = anonymousPair({{"op", "claim"},
                                       {"code", deviceCode},
                                       {"device_id", device},
                                       {"device_secret", secret}});
        if (claimed.status != 200)
            throw std::runtime_error("device claim failed: " + claimed.body);
        if (pair("owner", {{"op", "approve"}, {"code", deviceCode}}).status != 200)
            throw std::runtime_error("device approval failed");
        for (const char* person : {"steward", "member"})
            if (accept(person) != 204)
                throw std::runtime_error(std::string(person) + " could not accept");
        // One report and one message give the "reads" steps something to count, so a reader who is
        // let in differs from one who is not.
        if (deviceCall({{"op", "report"},
                        {"device_id", device},
                        {"device_secret", secret},
                        {"domain", "laptop.example"}})
                .status != 201)
            throw std::runtime_error("report failed");
        if (server
                .send("POST", "/rest/v1/messages", token.at("owner"),
                      {{"owner_id", id.at("owner")},
                       {"author_id", id.at("owner")},
                       {"author_role", "owner"},
                       {"body", "Jordan's note"}})
                .status != 201)
            throw std::runtime_error("message not stored");
    }

    // Returns the bare status because setup needs 204 while a table step may expect a refusal.
    int accept(const std::string& person) const {
        return server
            .send("POST", "/rest/v1/rpc/accept_circle_invitation", token.at(person),
                  {{"p_owner_id", id.at("owner")}})
            .status;
    }

    // Both this and expected() sort their pairs, so a comparison ignores the order in which the
    // backend lists rows but still notices duplicates.
    Pairs rows(const std::string& target, const std::string& reader = "owner") const {
        Pairs out;
        for (const auto& row : server.get(target, token.at(reader)).json())
            out.emplace_back(row["email"], row["role"]);
        std::sort(out.begin(), out.end());
        return out;
    }
    Pairs expected(const Json& list) const {
        Pairs out;
        // An entry is [person, role], and the person goes through email() so that the table never
        // spells out addresses.
        for (const auto& entry : list)
            out.emplace_back(email(entry[0]), entry[1]);
        std::sort(out.begin(), out.end());
        return out;
    }

    size_t count(const std::string& person, const std::string& target) const {
        return server.get(target, token.at(person)).json().size();
    }

    // Runs one step of a case. The first key recognised in this chain decides what the step does,
    // and its other keys hold the expected outcome. The step's own JSON is printed on failure,
    // because the line number is the same for many steps.
    void step(const Json& s) {
        const std::string where = s.dump();
        if (s.contains("enroll")) {
            Json body = {{"op", "enroll"}, {"device_id", device}, {"device_secret", secret}};
            // A list the step leaves out is not sent at all, which is a different request from
            // sending an empty list.
            for (const char* list : {"stewards", "members"})
                if (s["enroll"].contains(list))
                    body[list] = emails(s["enroll"][list]);
            EXPECT_EQ(deviceCall(body).status, s["status"]) << where;
        } else if (s.contains("accept")) {
            EXPECT_EQ(accept(s["accept"]), s["status"]) << where;
        } else if (s.contains("circle")) {
            EXPECT_EQ(
                rows("/rest/v1/circle_members?select=email,role&owner_id=eq." + id.at("owner")),
                expected(s["circle"]))
                << where;
        } else if (s.contains("waiting")) {
            // "as" chooses whose view of the waiting addresses is read, and the owner is the
            // default.
            EXPECT_EQ(rows("/rest/v1/waiting_addresses?select=email,role", s.value("as", "owner")),
                      expected(s["waiting"]))
                << where;
        } else if (s.contains("waiting_count")) {
            // Compares only the number of rows, which suits long {"others": N} lists.
            EXPECT_EQ(count("owner", "/rest/v1/waiting_addresses?select=email"), s["waiting_count"])
                << where;
        } else if (s.contains("reads")) {
            const std::string person = s["reads"];
            // Messages are narrowed to the owner's, while reports are counted without a filter, so
            // the second number covers whatever this person can read.
            EXPECT_EQ(count(person, "/rest/v1/messages?select=id&owner_id=eq." + id.at("owner")),
                      s["messages"])
                << where;
            EXPECT_EQ(count(person, "/rest/v1/site_reports?select=id"), s["reports"]) << where;
        } else if (s.contains("approve_address") || s.contains("remove_address")) {
            // Approving takes [person, role] because a role has to be granted; removing takes just
            // the person.
            const bool approve = s.contains("approve_address");
            Json body = {{"op", approve ? "approve_address" : "remove_address"},
                         {"device_id", device}};
            if (approve) {
                body["email"] = email(s["approve_address"][0]);
                body["role"] = s["approve_address"][1];
            } else {
                body["email"] = email(s["remove_address"]);
            }
            // "by" names who asks, so a table can also try someone other than the owner.
            EXPECT_EQ(pair(s["by"], body).status, s["status"]) << where;
        } else if (s.contains("mint")) {
            // Replaces the previous code, so later claims and decisions refer to the latest mint.
            code = pair("owner", {{"op", "mint"}, {"kind", s["mint"]}}).json()["code"];
        } else if (s.contains("phone_claims")) {
            Reply claimed = anonymousPair(
                {{"op", "claim"}, {"code", code}, {"label", "Phone"}, {"platform", "ios"}});
            // A failed ASSERT leaves this step only. It keeps claimToken from being read out of a
            // refused reply.
            ASSERT_EQ(claimed.status, 200) << claimed.body;
            claimToken = claimed.json()["claim_token"];
        } else if (s.contains("decide")) {
            // The operation's name comes straight from the table and acts on the last minted code.
            EXPECT_EQ(pair("owner", {{"op", s["decide"]}, {"code", code}}).status, s["status"])
                << where;
        } else if (s.contains("revoke")) {
            EXPECT_EQ(pair("owner", {{"op", "revoke"}}).status, 200) << where;
        } else if (s.contains("signs_out_everywhere")) {
            EXPECT_EQ(server
                          .send("POST", "/auth/v1/logout?scope=global",
                                token.at(s["signs_out_everywhere"]), Json::object())
                          .status,
                      204)
                << where;
        } else if (s.contains("advance_seconds")) {
            // Moves the backend's clock instead of waiting, so expiry can be tested without delay.
            server.admin("POST", "/admin/v1/clock", {{"advance_seconds", s["advance_seconds"]}});
        } else if (s.contains("claim_status")) {
            Json told = anonymousPair({{"op", "claim_status"}, {"claim_token", claimToken}}).json();
            EXPECT_EQ(told["status"], s["claim_status"]) << where << " → " << told.dump();
            // The step states whether a session must come with the status, so a session handed out
            // too early fails even when the status word is right.
            EXPECT_EQ(told.contains("session"), s["session"].get<bool>()) << where;
        } else {
            // A misspelt step in the table fails here instead of being skipped unnoticed.
            ADD_FAILURE() << "unknown step " << where;
        }
    }
};

// The parameter is an index into the table's cases, so the JSON is looked up when the test runs.
class ConsentCases : public ::testing::TestWithParam<size_t> {};

TEST_P(ConsentCases, AsTheTableSays) {
    const Json& c = consentTable()["cases"][GetParam()];
    SCOPED_TRACE(c["name"].get<std::string>());
    CaseRun run(c["setup"]);
    for (const auto& s : c["steps"])
        run.step(s);
}

// GoogleTest allows no spaces or punctuation in these names, so such characters are dropped and
// the next letter or digit starts a new word: "phone's sign-in" becomes "PhoneSSignIn". Names that
// differ only in punctuation would collide, and they must be unique.
std::string caseName(const ::testing::TestParamInfo<size_t>& info) {
    std::string out;
    bool upper = true;
    for (char ch : consentTable()["cases"][info.param]["name"].get<std::string>()) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

// The number of tests follows the table, so a new case in the JSON needs no change here.
INSTANTIATE_TEST_SUITE_P(Backend, ConsentCases,
                         ::testing::Range<size_t>(0, consentTable()["cases"].size()), caseName);

} // namespace
