// Fields both backends answer alike although a runtime could take them
// either way, from the table the hosted backend's tests run too
// (Tests/BackendCases/requests.json): a display name that is no text, a
// message holding control characters, an event or report with empty or
// unstorable fields.
#include "BackendProcess.h"
#include "Cases.h"

#include <gtest/gtest.h>

using namespace backendtest;

namespace {

// An owner signed in and one enrolled device, on one server.
class Requests {
public:
    Requests() {
        Json session = s_.signUp("jordan@example.org", "a-long-password", "Jordan");
        token_ = session["access_token"];
        ownerId_ = session["user"]["id"];
        Json enrolled = s_.send("POST", "/functions/v1/device", "",
                                {{"op", "enroll"}, {"label", "Laptop"}, {"platform", "linux"}})
                            .json();
        device_ = enrolled["device_id"];
        secret_ = enrolled["device_secret"];
    }

    // "accepted", "refused", or the unexpected status.
    std::string answer(const Json& c) {
        const std::string request = c["request"];
        Reply r;
        int accepted = 201;
        if (request == "signup") {
            ++signups_;
            r = s_.send(
                "POST", "/auth/v1/signup", "",
                {{"email", c.value("email", "signup" + std::to_string(signups_) + "@example.org")},
                 {"password", "a-long-password"},
                 {"data", c["data"]}});
            accepted = 200;
        } else if (request == "message") {
            r = s_.send("POST", "/rest/v1/messages", token_,
                        {{"owner_id", ownerId_}, {"body", c["body"]}});
        } else {
            Json body = c["fields"];
            body["op"] = request;
            body["device_id"] = device_;
            body["device_secret"] = secret_;
            r = s_.send("POST", "/functions/v1/device", "", body);
        }
        if (r.status == accepted)
            return "accepted";
        if (r.status == 400 || (request == "signup" && r.status == 422))
            return "refused";
        return "status " + std::to_string(r.status) + " " + r.body;
    }

    size_t messages() const { return s_.get("/rest/v1/messages?select=id", token_).json().size(); }

private:
    BackendProcess s_{std::vector<std::string>{}};
    std::string token_, ownerId_, device_, secret_;
    int signups_ = 0;
};

} // namespace

TEST(RequestCases, EveryCaseOfTheTableAnswersAsItSays) {
    Requests requests;
    for (const Json& c : loadCases("requests")["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(requests.answer(c), c["answer"].get<std::string>());
    }
}

TEST(RequestCases, ARefusedMessageIsNotStored) {
    Requests requests;
    for (const Json& c : loadCases("requests")["cases"])
        if (c["request"] == "message" && c["answer"] == "refused")
            requests.answer(c);
    EXPECT_EQ(requests.messages(), 0u);
}
