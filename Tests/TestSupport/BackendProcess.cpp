/*
 * Runs the backend program as a child process for a test and talks to it over HTTP on the loopback
 * address. The constructor makes a scratch folder, starts the server with an in-memory database,
 * waits for its keys file and reads the port and keys that requests need. get(), send() and
 * admin() add their headers and end in request(), and the sign-in and sign-up helpers build on
 * send(). The destructor ends the process before it deletes the folder.
 */
#include "BackendProcess.h"

#include "PercentEncoding.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace backendtest {

namespace {
// A file that cannot be opened gives an empty string, which the constructor's parse then rejects
// as not being an object.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

std::string urlEncode(const std::string& text) {
    return backend::percentEncoded(text, "~");
}

BackendProcess::BackendProcess(std::vector<std::string> extraArgs) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char tmpl[] = "/tmp/steward-backend-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    // Port 0 lets the system choose a free port, so several instances can run side by side; the
    // real number is read from the keys file.
    std::vector<std::string> args = {
        "--listen",          "127.0.0.1:0",           "--db", ":memory:", "--keys-file",
        dir_ + "/keys.json", "--password-iterations", "1000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<steward::test::ChildProcess>(STEWARD_BACKEND_BINARY, args);

    // The keys file appears (renamed into place) once the port is bound.
    const std::string keysPath = dir_ + "/keys.json";
    // Throws here only if the process has also ended. If the wait gives up while the server still
    // runs, the code goes on, finds no file to parse and throws the second error.
    if (!process_->waitUntil([&] { return access(keysPath.c_str(), F_OK) == 0; }) &&
        !process_->running())
        throw std::runtime_error("steward-backend exited early: " + logText());
    // The last argument turns parse exceptions off; bad JSON gives a discarded value that fails
    // the is_object() test, so the error can include the log.
    keys_ = Json::parse(readFile(keysPath), nullptr, false);
    if (!keys_.is_object())
        throw std::runtime_error("no keys file from steward-backend: " + logText());
    port_ = keys_["port"];
    key_ = keys_["publishable_key"];
    adminSecret_ = keys_["admin_secret"];
}

BackendProcess::~BackendProcess() {
    // Asked to end and waited for; one that hangs is killed.
    process_->terminate(std::chrono::seconds(60));
    // Must follow the wait above, as a server still running could be using the folder.
    std::filesystem::remove_all(dir_);
}

Reply BackendProcess::request(const std::string& method, const std::string& target,
                              const Headers& headers, const std::string& body,
                              const std::string& contentType, int readTimeoutMs) const {
    httplib::Client cli("127.0.0.1", port_);
    // The target is sent as given, so callers must encode special characters themselves, for
    // instance with urlEncode().
    cli.set_url_encode(false);
    cli.set_read_timeout(std::chrono::milliseconds(readTimeoutMs));
    cli.set_keep_alive(false);
    httplib::Headers h(headers.begin(), headers.end());
    // Begins as a failure, so a method not listed below sends nothing and ends as an empty reply.
    // For GET, body and contentType are ignored.
    httplib::Result r{nullptr, httplib::Error::Unknown};
    if (method == "GET")
        r = cli.Get(target, h);
    else if (method == "POST")
        r = cli.Post(target, h, body, contentType);
    else if (method == "PATCH")
        r = cli.Patch(target, h, body, contentType);
    else if (method == "DELETE")
        r = cli.Delete(target, h, body, contentType);
    else if (method == "PUT")
        r = cli.Put(target, h, body, contentType);
    Reply reply;
    // A refused connection or a timeout does not throw: the caller gets a default-built Reply and
    // must check its status.
    if (!r)
        return reply;
    reply.status = r->status;
    reply.body = r->body;
    reply.contentType = r->get_header_value("Content-Type");
    return reply;
}

// Without a bearer token the publishable key goes into both headers.
Headers BackendProcess::appHeaders(const std::string& bearer) const {
    return {{"apikey", key_}, {"Authorization", "Bearer " + (bearer.empty() ? key_ : bearer)}};
}

Reply BackendProcess::get(const std::string& target, const std::string& bearer) const {
    return request("GET", target, appHeaders(bearer));
}

Reply BackendProcess::send(const std::string& method, const std::string& target,
                           const std::string& bearer, const Json& body, Headers extra) const {
    Headers h = appHeaders(bearer);
    // insert() adds but never replaces, so `extra` cannot take the place of the apikey or
    // Authorization header set above.
    h.insert(extra.begin(), extra.end());
    // A null body is sent as no text at all, not as the word "null"; an empty object is still sent
    // as "{}".
    return request(method, target, h, body.is_null() ? "" : body.dump(), "application/json");
}

// Carries the admin secret alone, without the apikey header that send() adds.
Reply BackendProcess::admin(const std::string& method, const std::string& path,
                            const Json& body) const {
    return request(method, path, {{"Authorization", "Bearer " + adminSecret_}},
                   body.is_null() ? "" : body.dump(), "application/json");
}

// Returns a refusal's JSON as well, so a test can look at it; signIn() throws when there is no
// token.
Json BackendProcess::signInReply(const std::string& email, const std::string& password) const {
    return send("POST", "/auth/v1/token?grant_type=password", "",
                {{"email", email}, {"password", password}})
        .json();
}

std::string BackendProcess::signIn(const std::string& email, const std::string& password) const {
    Json r = signInReply(email, password);
    if (!r.contains("access_token"))
        throw std::runtime_error("sign-in failed for " + email + ": " + r.dump());
    return r["access_token"];
}

Json BackendProcess::signUp(const std::string& email, const std::string& password,
                            const std::string& displayName) const {
    Json body = {{"email", email}, {"password", password}};
    // An empty display name leaves out the whole "data" object instead of sending an empty string.
    if (!displayName.empty())
        body["data"] = {{"display_name", displayName}};
    return send("POST", "/auth/v1/signup", "", body).json();
}

std::string BackendProcess::seedPassword() const {
    return keys_["seed"]["accounts"]["user"]["password"];
}
// The role must be present in the keys file: in a const method operator[] cannot add a missing
// key, and looking one up is an error.
std::string BackendProcess::seedEmail(const std::string& role) const {
    return keys_["seed"]["accounts"][role]["email"];
}
std::string BackendProcess::seedUserId(const std::string& role) const {
    return keys_["seed"]["accounts"][role]["id"];
}

std::string BackendProcess::logText() const {
    return process_->log();
}
std::string BackendProcess::stdoutText() const {
    return process_->output();
}

} // namespace backendtest
