// Starts the real steward-backend binary on a free loopback port for a test
// and talks to it over HTTP.
#pragma once

#include "ChildProcess.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace backendtest {

using Json = nlohmann::ordered_json;

struct Reply {
    int status = 0; // 0: no HTTP answer (connection dropped, timed out)
    std::string body;
    std::string contentType;
    Json json() const { return Json::parse(body, nullptr, false); }
};

using Headers = std::multimap<std::string, std::string>;

class BackendProcess {
public:
    explicit BackendProcess(std::vector<std::string> extraArgs = {"--seed"});
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // Raw request: the target is sent exactly as given (no encoding added).
    // The answer is waited for long enough for a backend built with a
    // sanitizer on a loaded machine; a test of an answer that never comes
    // passes its own, short, wait.
    Reply request(const std::string& method, const std::string& target, const Headers& headers,
                  const std::string& body = {}, const std::string& contentType = {},
                  int readTimeoutMs = 60000) const;

    // The app's usual headers: apikey, bearer (the publishable key when empty),
    // and JSON content.
    Headers appHeaders(const std::string& bearer) const;
    Reply get(const std::string& target, const std::string& bearer) const;
    Reply send(const std::string& method, const std::string& target, const std::string& bearer,
               const Json& body, Headers extra = {}) const;
    Reply admin(const std::string& method, const std::string& path, const Json& body = {}) const;

    Json signInReply(const std::string& email, const std::string& password) const;
    std::string signIn(const std::string& email, const std::string& password) const;
    // Creates an account and gives its sign-in reply.
    Json signUp(const std::string& email, const std::string& password,
                const std::string& displayName = {}) const;

    std::string seedPassword() const;
    std::string seedEmail(const std::string& role) const;
    std::string seedUserId(const std::string& role) const;

    std::string logText() const; // everything the server wrote to stderr
    std::string stdoutText() const;

    const Json& keys() const { return keys_; }
    const std::string& key() const { return key_; }
    const std::string& dir() const { return dir_; }
    int port() const { return port_; }

private:
    std::string dir_;
    std::unique_ptr<steward::test::ChildProcess> process_;
    int port_ = 0;
    std::string key_;
    std::string adminSecret_;
    Json keys_;
};

// Percent-encodes everything but unreserved characters, for query values.
std::string urlEncode(const std::string& text);

} // namespace backendtest
