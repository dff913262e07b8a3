// The development backend: authentication, the circle's tables, the avatar
// bucket and the edge functions, behind one lock over one SQLite connection.
#pragma once

#include "Clock.h"
#include "Db.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

using Json = nlohmann::ordered_json;

struct Config {
    std::string publishableKey;
    std::string tokenSecret; // signs access tokens and signed links
    std::string adminSecret; // guards /admin/v1
    int64_t accessTtl = 3600;
    int64_t refreshTtl = 30LL * 24 * 3600; // a refresh token unused this long ends its session
    int passwordIterations = 600000;
    bool confirmEmail = false;
    std::optional<Json> releaseManifest;
    // The release archive the manifest points at, served whole under
    // /releases/<releaseArchiveName> without any header, as a package host does.
    std::string releaseArchiveName;
    std::shared_ptr<const std::string> releaseArchive;
    int64_t pairCodeTtl = 120;
};

// Who is calling, as established from the "apikey" and "Authorization" headers.
struct Caller {
    bool signedIn = false;
    std::string userId;
    std::string email;
    std::string sessionId;
    std::string accessToken;
};

// Whose rows a signed-in user may see: owners they are (or support), the
// subset they are steward of, and every profile they share a circle with.
struct Circle {
    std::string userId;
    std::string email;
    std::vector<std::string> owners;
    std::vector<std::string> stewardOf;
    std::vector<std::string> profiles;
};

// A canned answer for the next request(s) matching method and path.
struct Fault {
    std::string method;
    std::string path;
    int status = 0;
    std::optional<std::string> body;
    bool malformed = false;
    bool drop = false;
    int delayMs = 0;
    int times = 1;
    // Only for the release archive: declare the whole length, send this many
    // bytes, then close the connection.
    std::optional<size_t> truncate;
};

struct SeedAccount {
    std::string role;
    std::string email;
    std::string password;
    std::string userId;
};

struct SeedResult {
    std::vector<SeedAccount> accounts;
    Json devices = Json::array(); // id and secret of each demo device
};

class Backend {
public:
    Backend(Config config, const std::string& dbPath);

    void install(httplib::Server& server);
    SeedResult seed(const std::string& password);

private:
    using Req = httplib::Request;
    using Res = httplib::Response;

    // plumbing
    void route(httplib::Server& s, const char* method, const char* pattern,
               void (Backend::*handler)(const Req&, Res&));
    bool applyFault(const Req& req, Res& res);
    std::optional<Caller> authenticate(const Req& req, Res& res, bool allowAnonymous);
    std::optional<Caller> verifyAccessToken(const std::string& token, std::string& why);
    Circle circleOf(const Caller& caller);
    std::optional<Json> userFromToken(const std::string& token);
    bool canSeeProfile(const Caller& caller, const std::string& userId);

    // authentication
    void authToken(const Req&, Res&);
    void authSignup(const Req&, Res&);
    void authLogout(const Req&, Res&);
    std::string createUser(const std::string& email, const std::string& password,
                           const std::optional<std::string>& displayName, bool confirmed);
    Json userJson(const std::string& userId);
    Json issueSession(const std::string& userId, std::string sessionId = {});
    std::string signAccessToken(const std::string& userId, const std::string& email,
                                const std::string& sessionId, int64_t exp);

    // tables
    void restGet(const Req&, Res&);
    void restPost(const Req&, Res&);
    void restPatch(const Req&, Res&);
    void restDelete(const Req&, Res&);
    void rpc(const Req&, Res&);

    // storage
    void storageSign(const Req&, Res&);
    void storageUpload(const Req&, Res&);
    void storageDelete(const Req&, Res&);
    void storageFetch(const Req&, Res&);
    std::string signObjectToken(const std::string& key, int64_t exp);

    // functions
    void functionPair(const Req&, Res&);
    void functionDevice(const Req&, Res&);
    void functionLatestRelease(const Req&, Res&);
    void releaseArchive(const Req&, Res&);
    std::optional<size_t> takeTruncation(const Req& req);
    std::optional<std::string> checkDevice(const Json& body, Res& res);
    void claimCode(const Req& req, const Json& body, Res& res);
    void decideClaim(const Caller& caller, bool approve, const Json& body, Res& res);
    void decideAddress(const std::string& me, bool approve, const Json& body, Res& res);
    bool namesSomeoneNew(const std::string& deviceId,
                         const std::vector<std::pair<std::string, std::string>>& people);
    bool tooManyWaiting(const std::string& deviceId,
                        const std::vector<std::pair<std::string, std::string>>& people);

    // Rate limits: counts one request of subject in bucket (fixed windows of
    // windowSeconds on the server's clock) and says whether it fits;
    // rateFull says whether the window is full already, without counting.
    bool takeRate(const std::string& bucket, const std::string& subject, int64_t allowed,
                  int64_t windowSeconds);
    bool rateFull(const std::string& bucket, const std::string& subject, int64_t allowed,
                  int64_t windowSeconds);

    // admin
    bool adminAllowed(const Req& req, Res& res);
    void adminAddFault(const Req&, Res&);
    void adminClearFaults(const Req&, Res&);
    void adminClock(const Req&, Res&);
    void adminConfirm(const Req&, Res&);
    void adminWins(const Req&, Res&);
    void adminAccept(const Req&, Res&);
    // Records that userId accepted ownerId's invitation; false when no live
    // device of that owner names the user's confirmed address.
    bool acceptInvitation(const std::string& ownerId, const std::string& userId);

    std::string now() const { return isoTime(clock_.nowMicros()); }

    Config cfg_;
    Db db_;
    Clock clock_;
    std::mutex mu_;
    std::mutex faultsMu_;
    std::vector<Fault> faults_;
};

// Replies
void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& text,
               const Json& extra = Json::object());
// Auth failures carry the fields the app's sign-in form reads.
void sendAuthError(httplib::Response& res, int status, const std::string& code,
                   const std::string& text);
// Parses a JSON object body no larger than maxBytes; on failure replies and gives nothing.
std::optional<Json> readJsonObject(const httplib::Request& req, httplib::Response& res,
                                   size_t maxBytes);

// Trimmed, with ASCII letters lower-cased and every other character kept.
std::string normalizeEmail(const std::string& text);
// A name a person or device chooses (a device's label or platform, a display
// name), as it is shown: valid UTF-8 of 1 to maxChars characters (code
// points), none of them a control, format character, line or paragraph
// separator, private-use, surrogate or unassigned code point, nor one drawn
// as nothing (soft hyphen, fillers, …), except the pieces of an emoji
// sequence inside one: a presentation selector or a closed run of tags right
// after an emoji, a zero-width joiner between two. By the tables of
// TextTables.h, which the hosted backend applies too.
bool plainName(std::string_view text, size_t maxChars);
constexpr size_t kMaxLabel = 200;
constexpr size_t kMaxPlatform = 64;
constexpr size_t kMaxDisplayName = 200;
// An address as it is shown: valid UTF-8 of 3 to kMaxAddress characters, one
// "@" after something, a domain with a dot inside it, none of ' "\,()<>', no
// character a name refuses nor a space separator, and no letter whose case is
// ASCII (the Kelvin sign, dotted capital I, long s, …).
bool plausibleEmail(const std::string& email);
// An address is at most this many characters (code points), wherever it is
// named or looked up.
constexpr size_t kMaxAddress = 254;
// The number of characters (code points) of valid UTF-8 text, or nothing.
std::optional<size_t> codePointCount(std::string_view text);
// Valid UTF-8 with no control character but tab, line feed and carriage
// return: a message as a person reads it back.
bool readableMessage(std::string_view text);
std::string trimmed(const std::string& text);
std::string jsonArray(const std::vector<std::string>& items);

constexpr size_t kMaxJsonBody = 256 * 1024;
constexpr size_t kMaxUpload = 5 * 1024 * 1024;

// Limits the hosted backend keeps as well.
constexpr int64_t kMaxPairCodeTtl = 600;
constexpr int64_t kWrongGuessesPerCode = 5;
constexpr int64_t kWrongGuessesPerAddress = 10;
constexpr int64_t kGuessWindowSeconds = 900;
constexpr int64_t kNewDevicesPerAddress = 20;
constexpr int64_t kNewDeviceWindowSeconds = 3600;
constexpr int64_t kCodesPerAccount = 20;
constexpr int64_t kCodeWindowSeconds = 3600;
// The owner answers each address waiting for them by hand, and a circle is a
// few people: twenty is more than a circle gathers between two answers, and
// a list the owner can still read through.
constexpr int64_t kMaxWaitingAddresses = 20;
constexpr int64_t kMessagesPerAuthor = 100;
constexpr int64_t kMessageWindowSeconds = 3600;
constexpr int64_t kCycleWinsPerCaller = 30;
// Limits of this server's own sign-in (the hosted platform keeps its own).
constexpr int64_t kWrongPasswordsPerAddress = 10;
constexpr int64_t kPasswordWindowSeconds = 900;
constexpr int64_t kSignupsPerAddress = 10;
constexpr int64_t kSignupWindowSeconds = 3600;
constexpr int64_t kCycleWinsWindowSeconds = 3600;

} // namespace backend
