// The circle's access table (Tests/AccessTable/access-table.json), which the
// hosted schema's tests also run against PostgreSQL, over HTTP against the
// development backend: the same people, rows and expectations.
#include "BackendProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

using namespace backendtest;

namespace {

// Parses the table on the first call and hands out the same object from then on. The suites'
// parameter lists read it before any test body runs, so a function-local static avoids depending
// on the order in which globals are initialised.
const Json& accessTable() {
    static const Json table = [] {
        std::ifstream in(STEWARD_ACCESS_TABLE);
        // With exceptions switched off, a missing file and malformed text both come back as a
        // discarded value, which is not an object, so the one check below covers both.
        Json j = Json::parse(in, nullptr, false);
        if (!j.is_object())
            throw std::runtime_error("cannot read " STEWARD_ACCESS_TABLE);
        return j;
    }();
    return table;
}

// Gives strings without the quotes that dump() would add, and other values as their JSON text:
// true becomes "true", null becomes "null". The expected rows in the table are compared with this
// form.
std::string str(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Changes the bytes A to Z and nothing else, whatever the locale, so the bytes of a UTF-8 letter
// such as É pass through untouched.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The table's circle, built through the same requests the app and the
// protection service make.
struct Fixture {
    BackendProcess server{{}};
    // There is no entry for "anonymous", which is why tokenOf and idOf exist. Indexing with []
    // under a name that is not in the table's people would quietly add an empty entry.
    std::map<std::string, std::string> token, id;        // by person
    std::map<std::string, std::string> deviceId, secret; // by label
    // A label has an entry exactly when the table marks the device linked_by_code. The invite
    // operation uses that presence to tell a waiting device from a linked one.
    std::map<std::string, std::string> linkCode;         // by label, while waiting
    const Json& t = accessTable();

    // The order matters: devices need the people's tokens, and acceptances and messages need the
    // ids stored at sign-up. A request that goes through expect() and gets another status throws,
    // so no test runs against a half-built circle.
    Fixture() {
        const auto& s = server;
        for (const auto& [person, p] : t["people"].items()) {
            Json session = s.signUp(p["email"], "access-table-password", p["name"]);
            token[person] = session["access_token"];
            id[person] = session["user"]["id"];
            // The upload path begins with the person's id, so this has to follow the line that
            // stores it.
            if (p.value("photo", false))
                expect(s.request("POST", "/storage/v1/object/avatars/" + photo(person),
                                 s.appHeaders(token[person]), jpeg(), "image/jpeg"),
                       200);
        }
        for (const auto& d : t["devices"]) {
            // Starting from Json::array() makes a device without stewards or members send []
            // instead of null.
            Json stewards = Json::array(), members = Json::array();
            for (const auto& p : d["stewards"])
                stewards.push_back(t["people"][str(p)]["email"]);
            for (const auto& p : d["members"])
                members.push_back(t["people"][str(p)]["email"]);
            // Enrolment carries no access token. The id and secret in the reply are what device()
            // sends with its later requests, so both are stored before its first call.
            Json enrolled = s.send("POST", "/functions/v1/device", "",
                                   {{"op", "enroll"},
                                    {"label", d["label"]},
                                    {"platform", "linux"},
                                    {"stewards", stewards},
                                    {"members", members}})
                                .json();
            std::string label = d["label"];
            deviceId[label] = enrolled["device_id"];
            secret[label] = enrolled["device_secret"];
            // A device linked by code claims with a code its owner minted, sent to the pairing
            // endpoint; the others claim with the owner's access token. Nothing here approves the
            // code, which is kept for approve_device_link.
            if (d.value("linked_by_code", false)) {
                linkCode[label] =
                    pair(str(d["owner"]), {{"op", "mint"}, {"kind", "device"}}).json()["code"];
                Json claim = {{"op", "claim"}, {"code", linkCode[label]}};
                device("claim", label, {}, 200, "/functions/v1/pair", claim);
            } else {
                device("claim", label, {{"access_token", token[str(d["owner"])]}}, 200);
            }
            device("event", label,
                   {{"category", "protection"}, {"event_key", d["event"]}, {"severity", "info"}},
                   201);
            device("report", label, {{"domain", d["report"]}}, 201);
            // The table must give "shares" for every device: [] on a const Json requires the key
            // to exist, unlike value(), which supplies a default for the optional flags.
            if (d["shares"] == true)
                expect(s.send("PATCH", "/rest/v1/devices?id=eq." + deviceId[label],
                              token[str(d["owner"])], {{"share_reports_with_circle", true}}),
                       204);
        }
        // The first name is the circle's owner, the second the person who accepts.
        for (const auto& pair : t["accepted"])
            expect(s.send("POST", "/rest/v1/rpc/accept_circle_invitation", token[str(pair[1])],
                          {{"p_owner_id", id[str(pair[0])]}}),
                   204);
        // Same request as above, but the status is deliberately left unchecked, so a refusal does
        // not stop the setup. Whatever the attempts changed shows up in what the tests read.
        for (const auto& pair : t["tries"])
            s.send("POST", "/rest/v1/rpc/accept_circle_invitation", token[str(pair[1])],
                   {{"p_owner_id", id[str(pair[0])]}});
        for (const auto& m : t["messages"])
            expect(s.send("POST", "/rest/v1/messages", token[str(m["author"])],
                          {{"owner_id", id[str(m["conversation"])]}, {"body", m["body"]}}),
                   201);
    }

    // Throws because a gtest ASSERT would return from this helper alone and let the constructor
    // carry on.
    static void expect(const Reply& r, int status) {
        if (r.status != status)
            throw std::runtime_error("fixture request failed: " + std::to_string(r.status) + " " +
                                     r.body);
    }
    // Sends a request signed with the device's own id and secret. The label must already be in
    // both maps, and a status other than the given one aborts the setup.
    void device(const std::string& op, const std::string& label, Json body, int status,
                const std::string& function = "/functions/v1/device", Json extra = {}) {
        // A body passed as {} arrives as null and turns into an object at this first assignment.
        body["op"] = op;
        body["device_id"] = deviceId[label];
        body["device_secret"] = secret[label];
        // Merged last, so a key in extra replaces the same key in body. The check skips the
        // default, a null, on which update() would throw.
        if (extra.is_object())
            body.update(extra);
        expect(server.send("POST", function, "", body), status);
    }
    // Sends the person's token both as the request's token and inside the body. The reply is
    // returned unchecked, since callers may be probing a refusal.
    Reply pair(const std::string& person, Json body) {
        body["access_token"] = tokenOf(person);
        return server.send("POST", "/functions/v1/pair", tokenOf(person), body);
    }
    static std::string jpeg() { return std::string("\xFF\xD8\xFF\xE0", 4) + "photo-bytes"; }
    // The person's id is the folder; seenBy relies on that to trace a signed link back to its
    // person.
    std::string photo(const std::string& person, const std::string& name = "photo-1.jpg") {
        return id[person] + "/" + name;
    }
    // An empty token stands for a viewer who is not signed in. at() throws for an unknown name, so
    // a misspelt viewer cannot pass as an anonymous one.
    std::string tokenOf(const std::string& viewer) {
        return viewer == "anonymous" ? "" : token.at(viewer);
    }
    std::string idOf(const std::string& viewer) {
        return viewer == "anonymous" ? "00000000-0000-4000-8000-000000000000" : id.at(viewer);
    }
    // True when the person is given a link for the path. An error object is not an array and gives
    // false; an empty array does too, because links[0] on a non-const Json adds a null.
    bool signs(const std::string& asPerson, const std::string& path) {
        Json links = server
                         .send("POST", "/storage/v1/object/sign/avatars", token[asPerson],
                               {{"expiresIn", 60}, {"paths", {path}}})
                         .json();
        return links.is_array() && links[0]["signedURL"].is_string();
    }
    // Counts what this person can see, not what is stored. A reply that is not a list counts as 0,
    // the same as no visible rows.
    size_t rows(const std::string& asPerson, const std::string& target) {
        Json j = server.get(target, token[asPerson]).json();
        return j.is_array() ? j.size() : 0;
    }
};

// ---- reads -------------------------------------------------------------

std::vector<std::string> seenBy(Fixture& f, const Json& read, const std::string& viewer) {
    std::vector<std::string> out;
    // Photos are not read as rows: the viewer asks for links to every photo the fixture uploaded,
    // and the people whose links come back signed are the result.
    if (read["table"] == "avatars") {
        Json paths = Json::array();
        for (const auto& [person, p] : f.t["people"].items())
            if (p.value("photo", false))
                paths.push_back(f.photo(person));
        Reply r = f.server.send("POST", "/storage/v1/object/sign/avatars", f.tokenOf(viewer),
                                {{"expiresIn", 60}, {"paths", paths}});
        // A refused request counts as seeing no photos, unlike the table reads below, which expect
        // status 200 from every viewer.
        if (r.status != 200)
            return out;
        // The path must start with the id and its slash, so a match covers the whole folder name.
        // A path returned without a signed link is skipped.
        for (const auto& link : r.json())
            if (link["signedURL"].is_string())
                for (const auto& [person, personId] : f.id)
                    if (str(link["path"]).rfind(personId + "/", 0) == 0)
                        out.push_back(person);
        return out;
    }
    Reply r = f.server.get("/rest/v1/" + str(read["table"]), f.tokenOf(viewer));
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> columns;
    std::string key = read["key"];
    // Splits the key at its commas. For "a,b" the comma is at 1, giving "a"; start becomes 2, no
    // further comma is found, and substr clips the oversized length to give "b". A key without a
    // comma yields one column.
    for (size_t start = 0;;) {
        size_t comma = key.find(',', start);
        columns.push_back(key.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (const auto& row : r.json()) {
        // Joins the key columns into one comparable string: values "x" and true become "x,true".
        std::string joined;
        for (const auto& c : columns)
            joined += (joined.empty() ? "" : ",") + str(row[c]);
        out.push_back(joined);
    }
    return out;
}

class AccessTableReads : public ::testing::TestWithParam<Json> {};

// One fixture serves all viewers, because seenBy reads rows and asks for links but changes no
// rows.
TEST_P(AccessTableReads, EachViewerSeesExactlyTheirRows) {
    Fixture f;
    const Json& read = GetParam();
    for (const auto& viewer : f.t["viewers"]) {
        SCOPED_TRACE(str(viewer));
        auto seen = seenBy(f, read, viewer);
        std::vector<std::string> expected = read["visible"][str(viewer)];
        // Sorting removes row order from the comparison but keeps repeats, so a row returned twice
        // still fails against an expectation that lists it once.
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

// gtest requires these names to be unique and made of letters, digits and underscores, so the
// table's names must be too.
INSTANTIATE_TEST_SUITE_P(Backend, AccessTableReads, ::testing::ValuesIn(accessTable()["reads"]),
                         [](const auto& info) { return str(info.param["name"]); });

// ---- writes ------------------------------------------------------------

struct Operation {
    // Makes the attempt as the viewer. It does not fail on a refusal, since for many viewers that
    // is the expected outcome.
    std::function<void()> act;
    // Called after act. Mostly it looks at the resulting state through someone entitled to see it,
    // not at the reply to the attempt.
    std::function<bool()> tookEffect;
};

// Turns a table entry into an attempt and its check. Some branches already query the server here
// to record the state beforehand, so this must run before act. The closures copy the local values
// but refer to the fixture, which must outlive them; a plain [=] would try to copy the fixture and
// its server.
Operation operation(Fixture& f, const Json& write, const std::string& viewer) {
    const Json& a = write["args"];
    const std::string op = write["op"];
    const auto& s = f.server;
    const std::string me = f.tokenOf(viewer);
    if (op == "post_message") {
        std::string conversation = a["conversation"];
        // "natural" is the role that fits the viewer: "owner" in their own conversation, "partner"
        // in someone else's. Other values are sent as written, so the table can try a false role.
        std::string role = a["role"] == "natural" ? (viewer == conversation ? "owner" : "partner")
                                                  : str(a["role"]);
        // Built from the attempt's own details, such as "owner-natural-anonymous", so the lookup
        // finds this message and not one posted by the fixture.
        std::string body = conversation + "-" + str(a["role"]) + "-" + viewer;
        std::string author = a.contains("author") ? f.id[str(a["author"])] : f.idOf(viewer);
        return {[=, &f] {
                    f.server.send("POST", "/rest/v1/messages", me,
                                  {{"owner_id", f.id[conversation]},
                                   {"author_id", author},
                                   {"author_role", role},
                                   {"body", body}});
                },
                [=, &f] {
                    return f.rows(conversation, "/rest/v1/messages?body=eq." + urlEncode(body)) ==
                           1;
                }};
    }
    if (op == "share_reports") {
        std::string owner = a["owner"];
        return {[=, &f, &s] {
                    s.send("PATCH", "/rest/v1/devices?owner_id=eq." + f.id[owner], me,
                           {{"share_reports_with_circle", true}});
                },
                [=, &f] {
                    // Read as the owner: the change counts once none of their devices is still
                    // listed as not sharing.
                    return f.rows(owner, "/rest/v1/devices?owner_id=eq." + f.id[owner] +
                                             "&share_reports_with_circle=is.false") == 0;
                }};
    }
    if (op == "set_device_owner") {
        std::string label = a["device"];
        // The owner before the attempt, through whose eyes the result is read.
        std::string owner;
        for (const auto& d : f.t["devices"])
            if (d["label"] == label)
                owner = d["owner"];
        return {[=, &f, &s] {
                    s.send("PATCH", "/rest/v1/devices?id=eq." + f.deviceId[label], me,
                           {{"owner_id", f.idOf(viewer)}});
                },
                [=, &f] {
                    // Takes effect when the device is no longer listed under its former owner. If
                    // the viewer is that owner, the update writes the same id and this stays
                    // false.
                    return f.rows(owner, "/rest/v1/devices?id=eq." + f.deviceId[label] +
                                             "&owner_id=eq." + f.id[owner]) != 1;
                }};
    }
    if (op == "set_avatar_path") {
        bool toViewer = a["profile"] == "viewer";
        std::string profile = toViewer ? viewer : str(a["profile"]);
        std::string folder = a["folder"] == "viewer" ? f.idOf(viewer) : f.id[str(a["folder"])];
        std::string path = folder + "/photo-9.jpg";
        return {[=, &f, &s] {
                    s.send("PATCH", "/rest/v1/profiles?id=eq." + f.idOf(profile), me,
                           {{"avatar_path", path}}, {{"Prefer", "return=minimal"}});
                },
                [=, &f] {
                    // An anonymous viewer has no profile to look in, so the test stops before f.id
                    // is indexed with that name.
                    return profile != "anonymous" &&
                           f.rows(profile, "/rest/v1/profiles?id=eq." + f.id[profile] +
                                               "&avatar_path=eq." + urlEncode(path)) == 1;
                }};
    }
    if (op == "upload_avatar" || op == "delete_avatar") {
        std::string folder = a["folder"];
        bool upload = op == "upload_avatar";
        // Uploading uses a name the fixture has not stored, deleting the one it has. The check
        // compares "a link can be signed" with upload, so a delete entry needs a folder whose
        // person has a photo; otherwise it would look deleted from the start.
        std::string path = f.photo(folder, upload ? "photo-2.jpg" : "photo-1.jpg");
        return {[=, &f, &s] {
                    if (upload)
                        s.request("POST", "/storage/v1/object/avatars/" + path, s.appHeaders(me),
                                  f.jpeg(), "image/jpeg");
                    else
                        s.send("DELETE", "/storage/v1/object/avatars", me, {{"prefixes", {path}}});
                },
                [=, &f] { return f.signs(folder, path) == upload; }};
    }
    if (op == "edit_message" || op == "delete_message") {
        std::string conversation = a["conversation"];
        bool edit = op == "edit_message";
        // Counted now, before act, so that a deletion shows up as a different number.
        size_t before = f.rows(conversation, "/rest/v1/messages?owner_id=eq." + f.id[conversation]);
        return {[=, &f, &s] {
                    std::string target = "/rest/v1/messages?owner_id=eq." + f.id[conversation];
                    if (edit)
                        s.send("PATCH", target, me, {{"body", "rewritten"}});
                    else
                        s.send("DELETE", target, me, nullptr);
                },
                [=, &f] {
                    // The request targets the whole conversation, so one rewritten or removed
                    // message is enough to count.
                    return edit ? f.rows(conversation, "/rest/v1/messages?body=eq.rewritten") > 0
                                : f.rows(conversation, "/rest/v1/messages?owner_id=eq." +
                                                           f.id[conversation]) != before;
                }};
    }
    if (op == "insert_row") {
        std::string tableName = a["table"];
        // The map is ordered by label, so this is the alphabetically first device, not the first
        // in the table.
        std::string laptop = f.deviceId.begin()->second;
        Json row =
            tableName == "devices"
                ? Json{{"label", "Forged"}, {"platform", "linux"}, {"owner_id", f.idOf(viewer)}}
            : tableName == "events" ? Json{{"device_id", laptop},
                                           {"category", "protection"},
                                           {"event_key", "forged"},
                                           {"severity", "critical"}}
            : tableName == "site_reports"
                ? Json{{"device_id", laptop}, {"domain", "forged.example"}, {"source", "user"}}
                : Json{{"id", f.idOf(viewer)}, {"display_name", "Forged"}};
        // Must match the values in the row above, branch for branch; a table name other than the
        // three listed is treated as profiles in both.
        std::string probe = tableName == "devices"        ? "label=eq.Forged"
                            : tableName == "events"       ? "event_key=eq.forged"
                            : tableName == "site_reports" ? "domain=eq.forged.example"
                                                          : "display_name=eq.Forged";
        return {[=, &s] { s.send("POST", "/rest/v1/" + tableName, me, row); },
                [=, &f] {
                    // Looks through everyone's eyes, since a forged row might be visible to just
                    // one person.
                    for (const auto& [person, personToken] : f.token)
                        if (f.rows(person, "/rest/v1/" + tableName + "?" + probe) > 0)
                            return true;
                    return false;
                }};
    }
    if (op == "accept_invitation") {
        std::string owner = a["owner"];
        return {[=, &f, &s] {
                    s.send("POST", "/rest/v1/rpc/accept_circle_invitation", me,
                           {{"p_owner_id", f.id[owner]}});
                },
                [=, &f] {
                    // Judged by whether the owner can read the viewer's profile, so a viewer the
                    // owner could already see counts as well.
                    return viewer != "anonymous" &&
                           f.rows(owner, "/rest/v1/profiles?id=eq." + f.id[viewer]) == 1;
                }};
    }
    if (op == "record_cycle_wins") {
        // The total must match exactly: 3 wins sent 2 times must give 6, so if one of the two is
        // dropped the operation has not taken effect.
        int wins = a["wins"];
        int times = a.value("times", 1);
        return {
            [=, &s] {
                for (int i = 0; i < times; ++i)
                    s.send("POST", "/rest/v1/rpc/record_cycle_wins", me,
                           {{"p_platform", "macos"}, {"p_wins", wins}});
            },
            [=, &s] { return s.admin("GET", "/admin/v1/wins").json()["total"] == wins * times; }};
    }
    if (op == "approve_device_link") {
        std::string label = a["device"];
        return {[=, &f] {
                    f.pair(viewer, {{"op", "approve"}, {"code", f.linkCode[label]}});
                },
                [=, &f] {
                    return f.rows("owner", "/rest/v1/devices?id=eq." + f.deviceId[label]) == 1;
                }};
    }
    if (op == "sign_up") {
        std::string email = a["email"];
        return {[=, &s] { s.signUp(email, "access-table-password", "Kim"); },
                [=, &s] {
                    // The account exists if its password signs in. The viewer plays no part in
                    // this operation.
                    return s.send("POST", "/auth/v1/token?grant_type=password", "",
                                  {{"email", email}, {"password", "access-table-password"}})
                               .status == 200;
                }};
    }
    if (op == "invite") {
        // The addresses the device names: as its owner's circle lists them
        // with those waiting for the owner's approval, or, for a device
        // waiting for approval, as the owner is shown them.
        std::string label = a["device"], email = a["email"];
        bool waiting = f.linkCode.count(label) > 0;
        auto named = [&f, waiting] {
            std::vector<std::string> emails;
            if (waiting) {
                // Held whole: a loop over a part of a temporary outlives it.
                const auto pending = f.pair("owner", {{"op", "pending"}}).json();
                for (const auto& row : pending["pending"]["addresses"])
                    emails.push_back(row["email"]);
            } else {
                for (const char* target :
                     {"/rest/v1/circle_members", "/rest/v1/waiting_addresses?select=email"}) {
                    const auto rows = f.server.get(target, f.token["owner"]).json();
                    for (const auto& row : rows) {
                        const std::string e = row["email"];
                        // An address may be in both lists; keeping it once means that moving
                        // between them does not look like a new address.
                        if (std::find(emails.begin(), emails.end(), e) == emails.end())
                            emails.push_back(e);
                    }
                }
            }
            std::sort(emails.begin(), emails.end());
            return emails;
        };
        // Taken before act, with the same lambda that later produces the list it is compared with.
        auto before = named();
        return {[=, &f] {
                    // Enrols again with the device's existing id and secret, adding one steward;
                    // the viewer's token is not used.
                    f.server.send("POST", "/functions/v1/device", "",
                                  {{"op", "enroll"},
                                   {"device_id", f.deviceId[label]},
                                   {"device_secret", f.secret[label]},
                                   {"stewards", {email}}});
                },
                [=] {
                    // Any new address counts; taken, it must read as typed with
                    // only its ASCII letters lower-cased.
                    auto after = named();
                    if (after == before)
                        return false;
                    // Throws instead of returning false, so an altered address fails the test even
                    // where no effect is expected.
                    std::vector<std::string> expected = before;
                    expected.push_back(asciiLower(email));
                    std::sort(expected.begin(), expected.end());
                    if (after != expected)
                        throw std::runtime_error("the address was named as something else");
                    return true;
                }};
    }
    if (op == "guess_code") {
        int wrong = a["wrong"];
        bool scattered = a.value("scattered", false);
        // Shared because act writes the status and the separate check reads it; copies of the
        // closures still point to the same value.
        auto status = std::make_shared<int>(0);
        return {
            [=, &f, &s] {
                std::string code =
                    f.pair("owner", {{"op", "mint"}, {"kind", "signin"}}).json()["code"];
                for (int i = 0; i < wrong; ++i) {
                    // Scattered guesses differ in their first half: "ZZZ0-ZZZZ", "ZZZ1-ZZZZ". The
                    // others keep the real code's first five characters and change the rest,
                    // switching to "BBBB" if it really is "AAAA", so the guess is never right by
                    // accident.
                    std::string guess =
                        scattered
                            ? "ZZZ" + std::to_string(i) + "-ZZZZ"
                            : code.substr(0, 5) + (code.substr(5) == "AAAA" ? "BBBB" : "AAAA");
                    s.send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", guess}});
                }
                *status =
                    s.send("POST", "/functions/v1/pair", "", {{"op", "claim"}, {"code", code}})
                        .status;
            },
            [status] { return *status == 200; }};
    }
    if (op == "enroll_devices") {
        int count = a["count"];
        // Counts accepted enrolments. The operation takes effect when every one succeeds: 4
        // accepted out of 5 is false.
        auto enrolled = std::make_shared<int>(0);
        return {[=, &s] {
                    for (int i = 0; i < count; ++i)
                        if (s.send("POST", "/functions/v1/device", "",
                                   {{"op", "enroll"},
                                    {"label", "Extra " + std::to_string(i)},
                                    {"platform", "linux"}})
                                .status == 200)
                            ++*enrolled;
                },
                [=] { return *enrolled == count; }};
    }
    // Without this, a misspelt operation could pass as one that changes nothing.
    throw std::runtime_error("unknown operation " + op);
}

class AccessTableWrites : public ::testing::TestWithParam<std::tuple<Json, std::string>> {};

// Each pairing of a write and a viewer gets its own fixture, because act may change the circle for
// whoever comes next.
TEST_P(AccessTableWrites, OnlyTheAllowedChangeAnything) {
    const auto& [write, viewer] = GetParam();
    Fixture f;
    Operation o = operation(f, write, viewer);
    o.act();
    const Json& allowed = write["takes_effect"];
    // A viewer missing from the list must leave things as they were; an empty list means the write
    // works for nobody.
    bool expected = std::find(allowed.begin(), allowed.end(), viewer) != allowed.end();
    EXPECT_EQ(o.tookEffect(), expected);
}

std::vector<std::string> viewers() {
    return accessTable()["viewers"];
}

// Crosses writes with viewers, so 3 writes and 4 viewers would make 12 tests. The viewer's name is
// appended because the write's name alone would repeat.
INSTANTIATE_TEST_SUITE_P(Backend, AccessTableWrites,
                         ::testing::Combine(::testing::ValuesIn(accessTable()["writes"]),
                                            ::testing::ValuesIn(viewers())),
                         [](const auto& info) {
                             return str(std::get<0>(info.param)["name"]) + "_" +
                                    std::get<1>(info.param);
                         });

} // namespace
