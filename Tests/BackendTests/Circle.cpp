/*
 * Starts a seeded backend and prepares the people and rows that the circle tests share. The
 * constructor signs in the seeded accounts, then creates an outsider who has a device, an event, a
 * report and a message of her own. It uses the same helpers that tests call later to add devices
 * and post from them. A setup step that is refused throws with the reply, so a test does not go on
 * with half a circle.
 */
#include "Circle.h"

#include <stdexcept>

namespace backendtest {

Circle::Circle(std::vector<std::string> extraArgs) {
    // The seed option goes in front of the caller's arguments, and the sign-ins below depend on
    // the accounts it creates.
    extraArgs.insert(extraArgs.begin(), "--seed");
    server = std::make_unique<BackendProcess>(extraArgs);
    const auto& b = *server;
    owner = b.signIn(b.seedEmail("user"), b.seedPassword());
    steward = b.signIn(b.seedEmail("steward"), b.seedPassword());
    member = b.signIn(b.seedEmail("member"), b.seedPassword());
    // Olive is not part of the seed, so she signs up here and her id comes from the sign-up reply.
    Json olive = b.signUp("olive@example.org", "olive-password", "Olive");
    outsider = olive["access_token"];
    ownerId = b.seedUserId("user");
    stewardId = b.seedUserId("steward");
    memberId = b.seedUserId("member");
    outsiderId = olive["user"]["id"];
    for (const auto& d : b.keys()["seed"]["devices"]) {
        // Anything not labelled as the laptop is taken for the desktop, so a third seeded device
        // would overwrite desktopId.
        if (d["label"] == "Jordan's Laptop")
            laptopId = d["id"];
        else
            desktopId = d["id"];
    }
    // The outsider gets rows of her own so that a read which crosses circles shows up as an extra
    // row or a wrong count.
    auto [id, secret] = addDevice(outsider, "Olive's Laptop");
    outsiderDevice = id;
    outsiderSecret = secret;
    postEvent(id, secret, "steward-armed");
    postReport(id, secret, "olive.example.com");
    if (b.send("POST", "/rest/v1/messages", outsider,
               {{"owner_id", outsiderId},
                {"author_id", outsiderId},
                {"author_role", "owner"},
                {"body", "Olive's own note"}})
            .status != 201)
        throw std::runtime_error("outsider message not stored");
}

std::pair<std::string, std::string> Circle::addDevice(const std::string& token,
                                                      const std::string& label,
                                                      const Json& stewards,
                                                      const Json& members) const {
    // Enrolling carries no user token: it yields a device id and secret, and the claim below ties
    // that device to a user.
    Json enrolled = server
                        ->send("POST", "/functions/v1/device", "",
                               {{"op", "enroll"},
                                {"label", label},
                                {"platform", "linux"},
                                {"stewards", stewards},
                                {"members", members}})
                        .json();
    if (!enrolled.contains("device_secret"))
        throw std::runtime_error("enroll failed: " + enrolled.dump());
    std::string id = enrolled["device_id"], secret = enrolled["device_secret"];
    // The device proves itself with its secret and names its user by the access token in the body;
    // the bearer token stays empty.
    Reply claimed = server->send(
        "POST", "/functions/v1/device", "",
        {{"op", "claim"}, {"device_id", id}, {"device_secret", secret}, {"access_token", token}});
    if (claimed.status != 200)
        throw std::runtime_error("claim failed: " + claimed.body);
    return {id, secret};
}

void Circle::postEvent(const std::string& device, const std::string& secret,
                       const std::string& key) const {
    Reply r = server->send("POST", "/functions/v1/device", "",
                           {{"op", "event"},
                            {"device_id", device},
                            {"device_secret", secret},
                            {"category", "protection"},
                            {"event_key", key},
                            {"severity", "info"}});
    if (r.status != 201)
        throw std::runtime_error("event failed: " + r.body);
}

void Circle::postReport(const std::string& device, const std::string& secret,
                        const std::string& domain) const {
    Reply r = server->send("POST", "/functions/v1/device", "",
                           {{"op", "report"},
                            {"device_id", device},
                            {"device_secret", secret},
                            {"domain", domain},
                            {"note", "please check"}});
    if (r.status != 201)
        throw std::runtime_error("report failed: " + r.body);
}

} // namespace backendtest
