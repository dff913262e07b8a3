// A running backend with the demo circle signed in: Jordan (owner), Sam
// (steward), Alex (member), Olive (an outsider with her own device) and the
// publishable key alone (anonymous).
#pragma once

#include "BackendProcess.h"

#include <memory>

namespace backendtest {

struct Circle {
    std::unique_ptr<BackendProcess> server;
    std::string owner, steward, member, outsider; // access tokens
    std::string ownerId, stewardId, memberId, outsiderId;
    std::string laptopId, desktopId; // Jordan's devices: the laptop shares reports
    std::string outsiderDevice, outsiderSecret;

    explicit Circle(std::vector<std::string> extraArgs = {});
    const BackendProcess& s() const { return *server; }
    // Adds a device for the token's user through the protection service's side.
    std::pair<std::string, std::string> addDevice(const std::string& token,
                                                  const std::string& label,
                                                  const Json& stewards = Json::array(),
                                                  const Json& members = Json::array()) const;
    void postEvent(const std::string& device, const std::string& secret,
                   const std::string& key) const;
    void postReport(const std::string& device, const std::string& secret,
                    const std::string& domain) const;
    std::string jpeg() const { return std::string("\xFF\xD8\xFF\xE0", 4) + "demo-photo-bytes"; }
};

} // namespace backendtest
