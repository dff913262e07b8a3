/*
 * Creates the database, binds URL patterns to handlers and holds the checks that handlers share. A
 * request first meets the fault hook, which may answer it outright, and then a wrapper that holds
 * one mutex for the whole handler and turns an exception into a 500. Handlers get the caller from
 * authenticate and the body from readJsonObject; both write the error reply themselves, so an
 * empty result means return at once. Who belongs to whose circle is worked out from the tables at
 * each call, so changes there take effect on the next request.
 */
#include "Backend.h"

#include "Crypto.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

namespace backend {

namespace {

// Runs at each start. IF NOT EXISTS leaves present tables and views as they are, so a column added
// here must also go through addColumn in the constructor to reach an existing database. In
// circle_member_rows an address named on several devices of one owner becomes a single row:
// steward on one and member on another gives steward, with the earliest created_at. It stays
// pending until a confirmed account with that address has accepted.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users(
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  display_name TEXT, confirmed INTEGER NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id),
  revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id),
  used INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS profiles(
  id TEXT PRIMARY KEY REFERENCES users(id), display_name TEXT, email TEXT,
  avatar_path TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices(
  id TEXT PRIMARY KEY, label TEXT NOT NULL, platform TEXT NOT NULL,
  owner_id TEXT REFERENCES users(id), last_heartbeat_at TEXT,
  share_reports_with_circle INTEGER NOT NULL DEFAULT 0, disenrolled_at TEXT,
  created_at TEXT NOT NULL, secret_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS circle_members(
  device_id TEXT NOT NULL REFERENCES devices(id), email TEXT NOT NULL,
  role TEXT NOT NULL CHECK(role IN ('steward','member')), created_at TEXT NOT NULL,
  PRIMARY KEY(device_id, email));
-- A person named on an owner's device supports that owner only once they
-- have accepted from their own account.
CREATE TABLE IF NOT EXISTS circle_acceptances(
  owner_id TEXT NOT NULL REFERENCES users(id), user_id TEXT NOT NULL REFERENCES users(id),
  accepted_at TEXT NOT NULL, PRIMARY KEY(owner_id, user_id));
-- Addresses a device linked to its owner named after the owner approved it:
-- they invite nobody until the owner approves each (or removes it).
CREATE TABLE IF NOT EXISTS waiting_addresses(
  device_id TEXT NOT NULL REFERENCES devices(id), email TEXT NOT NULL,
  role TEXT NOT NULL CHECK(role IN ('steward','member')), created_at TEXT NOT NULL,
  PRIMARY KEY(device_id, email));
-- The owner's waiting addresses, as the waiting_addresses table reads them.
CREATE VIEW IF NOT EXISTS waiting_address_rows AS
  SELECT d.owner_id AS owner_id, w.device_id AS device_id, d.label AS label, w.email AS email,
    w.role AS role, w.created_at AS created_at
  FROM waiting_addresses w JOIN devices d ON d.id = w.device_id
  WHERE d.owner_id IS NOT NULL AND d.disenrolled_at IS NULL;
-- One row per owner and named address, as the circle_members table reads it.
CREATE VIEW IF NOT EXISTS circle_member_rows AS
  SELECT owner_id, email, role, member_id, member_id IS NULL AS pending, created_at FROM (
    SELECT d.owner_id AS owner_id, cm.email AS email,
      CASE WHEN MAX(cm.role = 'steward') = 1 THEN 'steward' ELSE 'member' END AS role,
      (SELECT u.id FROM users u JOIN circle_acceptances a
         ON a.user_id = u.id AND a.owner_id = d.owner_id
       WHERE u.email = cm.email AND u.confirmed = 1) AS member_id,
      MIN(cm.created_at) AS created_at
    FROM circle_members cm JOIN devices d ON d.id = cm.device_id
    WHERE d.owner_id IS NOT NULL AND d.disenrolled_at IS NULL
    GROUP BY d.owner_id, cm.email);
CREATE TABLE IF NOT EXISTS messages(
  id TEXT PRIMARY KEY, device_id TEXT, owner_id TEXT NOT NULL, author_id TEXT NOT NULL,
  author_role TEXT NOT NULL, body TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events(
  id TEXT PRIMARY KEY, device_id TEXT NOT NULL REFERENCES devices(id), category TEXT NOT NULL,
  event_key TEXT NOT NULL, severity TEXT NOT NULL, message TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS site_reports(
  id TEXT PRIMARY KEY, device_id TEXT NOT NULL REFERENCES devices(id), domain TEXT NOT NULL,
  note TEXT, source TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS storage_objects(
  bucket TEXT NOT NULL, path TEXT NOT NULL, owner_id TEXT NOT NULL, content_type TEXT NOT NULL,
  data BLOB NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY(bucket, path));
-- A code is found by its first half; wrong second halves spend it.
CREATE TABLE IF NOT EXISTS pair_codes(
  code TEXT PRIMARY KEY, owner_id TEXT NOT NULL, kind TEXT NOT NULL,
  expires_at INTEGER NOT NULL, state TEXT NOT NULL, created_at TEXT NOT NULL,
  wrong_guesses INTEGER NOT NULL DEFAULT 0);
-- A phone's sign-in, or a device linked by code (device_id), waiting for the
-- account holder; approved_session is the holder's session that approved a
-- phone's sign-in, which the phone is handed only while that session lasts.
CREATE TABLE IF NOT EXISTS pair_claims(
  id TEXT PRIMARY KEY, code TEXT NOT NULL, owner_id TEXT NOT NULL, label TEXT, platform TEXT,
  verification_code TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE, status TEXT NOT NULL,
  created_at TEXT NOT NULL, device_id TEXT, expires_at INTEGER, approved_session TEXT);
-- Requests counted per kind and caller in fixed windows.
CREATE TABLE IF NOT EXISTS rate_counts(
  bucket TEXT NOT NULL, subject TEXT NOT NULL, window_start INTEGER NOT NULL,
  hits INTEGER NOT NULL, PRIMARY KEY(bucket, subject, window_start));
CREATE TABLE IF NOT EXISTS cycle_wins(
  id INTEGER PRIMARY KEY, user_id TEXT, platform TEXT NOT NULL, wins INTEGER NOT NULL,
  created_at TEXT NOT NULL);
)SQL";

// The connection of a request is found by its two port numbers, so a fault can
// close it before a single byte of the answer is written.
void dropConnection(const httplib::Request& req) {
    // This directory lists the process's own open descriptors on Linux. If it cannot be opened, no
    // connection is closed.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    // Ports are stored in network byte order and need converting before they are compared. Other
    // socket families give -1, which matches no port.
    auto portOf = [](const sockaddr_storage& ss) -> int {
        if (ss.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
        if (ss.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
        return -1;
    };
    while (dirent* entry = readdir(dir)) {
        // The entries "." and ".." turn into 0, so this one test skips them together with the
        // three standard streams.
        int fd = atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
            continue;
        // The call above overwrote the length with the size of the local address, so it is set
        // back to the full buffer for the peer.
        len = sizeof peer;
        // Fails for sockets without a peer, which passes over the listening socket.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
            continue;
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            linger lg{1, 0}; // reset rather than close politely
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            // The descriptor is shut down but not closed: it belongs to the server library, and
            // closing it here would free its number for reuse while the library still holds it.
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

} // namespace

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// The text goes out under two keys, for clients that read either. The extra fields are merged
// last, so one named "error" or "message" replaces the text.
void sendError(httplib::Response& res, int status, const std::string& text, const Json& extra) {
    Json body = {{"error", text}, {"message", text}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    sendJson(res, status, body);
}

// Here "code" is the HTTP status as a number and "error_code" the word a client can branch on,
// unlike sendError, where a "code" comes only through the extra fields.
void sendAuthError(httplib::Response& res, int status, const std::string& code,
                   const std::string& text) {
    sendJson(res, status, {{"code", status}, {"error_code", code}, {"msg", text}, {"error", text}});
}

// An empty result means the error reply is already written. The size is tested before parsing, so
// an oversized body costs no parsing work. An empty body is not valid JSON and gets 400, as does a
// list; an empty object passes, and its fields are for the handler to check.
std::optional<Json> readJsonObject(const httplib::Request& req, httplib::Response& res,
                                   size_t maxBytes) {
    if (req.body.size() > maxBytes) {
        sendError(res, 413, "The request body is too large.");
        return std::nullopt;
    }
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        sendError(res, 400, "The request body is not valid JSON.");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendError(res, 400, "The request body must be a JSON object.");
        return std::nullopt;
    }
    return body;
}

// For two spaces, "a b" and a newline, the first kept position is 2 and the last is 4, so three
// characters are returned and the inner space stays. Text of nothing but white space gives an
// empty string.
std::string trimmed(const std::string& text) {
    const char* ws = " \t\r\n\f\v";
    size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

std::string normalizeEmail(const std::string& text) {
    std::string out = trimmed(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Lets a list of any length be bound as one SQL parameter, which json_each then unfolds into rows.
std::string jsonArray(const std::vector<std::string>& items) {
    return Json(items).dump();
}

// The schema comes first, so the tables exist before their columns are inspected and extended.
Backend::Backend(Config config, const std::string& dbPath) : cfg_(std::move(config)), db_(dbPath) {
    db_.exec(kSchema);
    // A database made by an earlier version gains the columns added since.
    auto addColumn = [this](const char* table, const char* column, const char* definition) {
        // SQLite refuses to add a column that is already there, so its presence is checked first.
        // Table and column names cannot be bound in ALTER TABLE, which is why they are joined into
        // the text; the callers below pass only literals.
        auto columns = db_.query(std::string("SELECT name FROM pragma_table_info('") + table +
                                     "') WHERE name = ?",
                                 {std::string(column)});
        if (columns.empty())
            db_.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " +
                     definition);
    };
    // The default is required: SQLite does not add a NOT NULL column without a value for the rows
    // already present.
    addColumn("pair_codes", "wrong_guesses", "INTEGER NOT NULL DEFAULT 0");
    addColumn("pair_claims", "device_id", "TEXT");
    // A claim made before claims expired has no end: it reads as expired.
    addColumn("pair_claims", "expires_at", "INTEGER");
    // Tokens stored before this column existed hold null, which the refresh grant reads as not
    // expired.
    addColumn("refresh_tokens", "expires_at", "INTEGER");
    // An approval made before approvals were tied to a session is handed over as it was.
    addColumn("pair_claims", "approved_session", "TEXT");
}

// Counts the request first and then asks whether that went over the limit, so refused requests are
// counted too. With 3 allowed, the third call brings hits to 3, which is below 4, and passes; the
// fourth reaches 4 and returns false.
bool Backend::takeRate(const std::string& bucket, const std::string& subject, int64_t allowed,
                       int64_t windowSeconds) {
    const int64_t now = clock_.nowSeconds();
    // Rounds down to the start of a fixed window: at second 7250 with a window of 3600 the
    // remainder is 50, so the window opened at 7200 and the count starts afresh at 10800.
    const int64_t opened = now - now % windowSeconds;
    db_.run("INSERT INTO rate_counts(bucket, subject, window_start, hits) VALUES(?, ?, ?, 1) "
            "ON CONFLICT(bucket, subject, window_start) DO UPDATE SET hits = hits + 1",
            {bucket, subject, opened});
    // Clears the bucket's rows that are over a day old, for all subjects. A window must therefore
    // be no longer than 86400 seconds, or a count still in use could be removed.
    db_.run("DELETE FROM rate_counts WHERE bucket = ? AND window_start < ?", {bucket, now - 86400});
    return !rateFull(bucket, subject, allowed + 1, windowSeconds);
}

// Looks without counting, so a caller can test the limit first and count only failures through
// takeRate. Both must be given the same window length, or they look at different rows. No row
// means nothing was counted yet, hence not full.
bool Backend::rateFull(const std::string& bucket, const std::string& subject, int64_t allowed,
                       int64_t windowSeconds) {
    const int64_t now = clock_.nowSeconds();
    auto rows = db_.query("SELECT hits FROM rate_counts WHERE bucket = ? AND subject = ? AND "
                          "window_start = ?",
                          {bucket, subject, now - now % windowSeconds});
    return !rows.empty() && asInt(rows[0][0]).value_or(0) >= allowed;
}

// Wraps a member function so that the server can call it. The lock is held for the whole handler,
// so handlers run one at a time and a test followed by a write is not interrupted by another
// request. A handler must not take this mutex again, as it would wait for itself.
void Backend::route(httplib::Server& s, const char* method, const char* pattern,
                    void (Backend::*handler)(const Req&, Res&)) {
    auto wrapped = [this, handler](const Req& req, Res& res) {
        std::lock_guard<std::mutex> lock(mu_);
        try {
            (this->*handler)(req, res);
        } catch (const std::exception& e) {
            // The details go to the log only, while the client gets a general text that gives away
            // no SQL or internal message.
            std::fprintf(stderr, "steward-backend: %s %s failed: %s\n", req.method.c_str(),
                         req.path.c_str(), e.what());
            sendError(res, 500, "The backend failed to handle this request.");
        }
    };
    // Made a string so that == compares the text and not two pointers. A method other than these
    // four registers nothing.
    std::string m = method;
    if (m == "GET")
        s.Get(pattern, wrapped);
    else if (m == "POST")
        s.Post(pattern, wrapped);
    else if (m == "PATCH")
        s.Patch(pattern, wrapped);
    else if (m == "DELETE")
        s.Delete(pattern, wrapped);
}

void Backend::install(httplib::Server& s) {
    // Admin paths skip the faults, so a test can still clear them whatever it has set up. This
    // hook runs outside the handler lock, so a delayed request does not hold up the others.
    s.set_pre_routing_handler([this](const Req& req, Res& res) {
        if (req.path.rfind("/admin/", 0) == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        return applyFault(req, res) ? httplib::Server::HandlerResponse::Handled
                                    : httplib::Server::HandlerResponse::Unhandled;
    });
    // Runs for error statuses. A reply that already has a body is left alone; the rest, such as a
    // path that no pattern matches, gets the same JSON shape as the handlers' own errors.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const Req& req, Res& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        std::string text;
        if (res.status == 404)
            text = "Nothing here answers " + req.method + " " + req.path + ".";
        else if (res.status == 413)
            text = "The request body is too large.";
        else
            text = "The request could not be handled (" + std::to_string(res.status) + ").";
        sendError(res, res.status, text);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Bodies larger than an upload plus 65536 bytes are turned away by the server library itself.
    // Handlers that take JSON apply their own limit through readJsonObject.
    s.set_payload_max_length(kMaxUpload + 64 * 1024);

    route(s, "POST", "/auth/v1/token", &Backend::authToken);
    route(s, "POST", "/auth/v1/signup", &Backend::authSignup);
    route(s, "POST", "/auth/v1/logout", &Backend::authLogout);

    route(s, "POST", "/rest/v1/rpc/([A-Za-z0-9_]+)", &Backend::rpc);
    route(s, "GET", "/rest/v1/([A-Za-z0-9_]+)", &Backend::restGet);
    route(s, "POST", "/rest/v1/([A-Za-z0-9_]+)", &Backend::restPost);
    route(s, "PATCH", "/rest/v1/([A-Za-z0-9_]+)", &Backend::restPatch);
    route(s, "DELETE", "/rest/v1/([A-Za-z0-9_]+)", &Backend::restDelete);

    // Must be registered before the upload pattern, because the first match wins:
    // "/storage/v1/object/sign/photos" also fits the upload pattern, as bucket "sign" with path
    // "photos".
    route(s, "POST", "/storage/v1/object/sign/([^/]+)", &Backend::storageSign);
    route(s, "GET", "/storage/v1/object/sign/([^/]+)/(.+)", &Backend::storageFetch);
    route(s, "POST", "/storage/v1/object/([^/]+)/(.+)", &Backend::storageUpload);
    route(s, "DELETE", "/storage/v1/object/([^/]+)", &Backend::storageDelete);

    route(s, "POST", "/functions/v1/pair", &Backend::functionPair);
    route(s, "POST", "/functions/v1/device", &Backend::functionDevice);
    route(s, "GET", "/functions/v1/latest-release", &Backend::functionLatestRelease);
    route(s, "GET", "/releases/([^/]+)", &Backend::releaseArchive);

    route(s, "POST", "/admin/v1/faults", &Backend::adminAddFault);
    route(s, "DELETE", "/admin/v1/faults", &Backend::adminClearFaults);
    route(s, "POST", "/admin/v1/clock", &Backend::adminClock);
    route(s, "POST", "/admin/v1/confirm", &Backend::adminConfirm);
    route(s, "GET", "/admin/v1/wins", &Backend::adminWins);
    route(s, "POST", "/admin/v1/accept", &Backend::adminAccept);
}

// True means the reply is finished and the request goes no further. Drop is tried before
// malformed, and malformed before a plain status; a delay comes on top of any of them.
bool Backend::applyFault(const Req& req, Res& res) {
    std::optional<Fault> hit;
    {
        // The fault is copied out and the lock released before the sleep below, so other requests
        // can look for their own faults meanwhile.
        std::lock_guard<std::mutex> lock(faultsMu_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            // Faults that cut a reply short are passed over without being used up, since no reply
            // exists yet at this point.
            if (it->method == req.method && it->path == req.path && !it->truncate) {
                hit = *it;
                // A fault with times 2 drops to 1 on its first match and is erased on its second.
                // Erasing invalidates the iterator, so the loop has to stop right after.
                if (--it->times <= 0)
                    faults_.erase(it);
                break;
            }
        }
    }
    if (!hit)
        return false;
    if (hit->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(hit->delayMs));
    if (hit->drop) {
        dropConnection(req);
        // The client is already cut off; the status only completes the reply, so that the request
        // does not go on to a handler.
        res.status = 500;
        return true;
    }
    if (hit->malformed) {
        // A malformed reply claims success unless a status was given, which tests whether the
        // client checks the body and not just the code.
        res.status = hit->status ? hit->status : 200;
        res.set_content("{\"unterminated\": [1, 2", "application/json");
        return true;
    }
    if (hit->status) {
        res.status = hit->status;
        // The given text is sent exactly as it is, though labelled as JSON. The built-in error
        // object stands in when no body was given.
        res.set_content(hit->body.value_or(Json{{"error", "injected failure"}}.dump()),
                        "application/json");
        return true;
    }
    return false; // a delay alone: the request then goes on as usual
}

// Each request has to carry the publishable key; the Authorization header may be left out. The
// result is empty only when an error was already sent, while an anonymous caller is a filled
// result with signedIn false. A bad token is refused even where anonymous calls are allowed and
// does not fall back to anonymous.
std::optional<Caller> Backend::authenticate(const Req& req, Res& res, bool allowAnonymous) {
    if (!crypto::constantTimeEqual(req.get_header_value("apikey"), cfg_.publishableKey)) {
        sendError(res, 401, "Invalid API key",
                  {{"hint", "Send the project's publishable key in the apikey header."}});
        return std::nullopt;
    }
    Caller caller;
    if (req.has_header("Authorization")) {
        std::string auth = req.get_header_value("Authorization");
        if (auth.rfind("Bearer ", 0) != 0) {
            sendError(res, 401, "The Authorization header must be a Bearer token.");
            return std::nullopt;
        }
        std::string token = auth.substr(7);
        // Clients may send the publishable key as the bearer token when nobody is signed in. It is
        // no user token, so it skips verification and leaves the caller anonymous.
        if (!crypto::constantTimeEqual(token, cfg_.publishableKey)) {
            std::string why;
            auto verified = verifyAccessToken(token, why);
            if (!verified) {
                sendError(res, 401, why, {{"code", "PGRST301"}});
                return std::nullopt;
            }
            caller = *verified;
        }
    }
    if (!caller.signedIn && !allowAnonymous) {
        sendError(res, 401, "Sign in first: this needs a user's access token.");
        return std::nullopt;
    }
    return caller;
}

// Works out whose data a caller may reach: the owners they support, themselves included, those
// they are a steward of, and the profiles they may see. An anonymous caller gets empty lists, so
// checks against them fail by themselves.
Circle Backend::circleOf(const Caller& caller) {
    Circle c;
    if (!caller.signedIn)
        return c;
    c.userId = caller.userId;
    c.email = caller.email;
    c.owners.push_back(caller.userId);
    c.stewardOf.push_back(caller.userId);
    // Membership comes from the addresses a device enrolled with its relay,
    // and only counts for a confirmed account holding that address which has
    // accepted the owner's invitation: naming a stranger grants nothing.
    auto rows =
        db_.query("SELECT DISTINCT d.owner_id, cm.role FROM circle_members cm "
                  "JOIN devices d ON d.id = cm.device_id "
                  "JOIN users u ON u.email = cm.email AND u.confirmed = 1 "
                  "JOIN circle_acceptances a ON a.owner_id = d.owner_id AND a.user_id = u.id "
                  "WHERE cm.email = ? AND d.owner_id IS NOT NULL AND d.disenrolled_at IS NULL "
                  "AND d.owner_id <> ?",
                  {caller.email, caller.userId});
    // DISTINCT covers owner and role together, so an owner whose devices name the caller once as
    // steward and once as member comes back twice. The searches keep that owner single in both
    // lists, and the steward role counts whichever row comes first.
    for (const auto& r : rows) {
        std::string owner = *asText(r[0]);
        if (std::find(c.owners.begin(), c.owners.end(), owner) == c.owners.end())
            c.owners.push_back(owner);
        if (asText(r[1]) == "steward" &&
            std::find(c.stewardOf.begin(), c.stewardOf.end(), owner) == c.stewardOf.end())
            c.stewardOf.push_back(owner);
    }
    // Starts from the owners, so the caller's own profile is there even without any device. The
    // set removes people who turn up in several circles.
    std::set<std::string> profiles(c.owners.begin(), c.owners.end());
    // Adds the accepted members of each of those circles, so people supporting the same owner can
    // see one another. The conditions match those of the query above: confirmed, accepted and on
    // an enrolled device.
    auto others = db_.query(
        "SELECT DISTINCT u.id FROM circle_members cm JOIN devices d ON d.id = cm.device_id "
        "JOIN users u ON u.email = cm.email AND u.confirmed = 1 "
        "JOIN circle_acceptances a ON a.owner_id = d.owner_id AND a.user_id = u.id "
        "WHERE d.disenrolled_at IS NULL AND d.owner_id IN (SELECT value FROM json_each(?))",
        {jsonArray(c.owners)});
    for (const auto& r : others)
        profiles.insert(*asText(r[0]));
    c.profiles.assign(profiles.begin(), profiles.end());
    return c;
}

// Builds the whole circle anew for each call, so a removed member loses sight of a profile at
// once. A handler testing many ids does better to call circleOf once.
bool Backend::canSeeProfile(const Caller& caller, const std::string& userId) {
    Circle c = circleOf(caller);
    return std::find(c.profiles.begin(), c.profiles.end(), userId) != c.profiles.end();
}

} // namespace backend

namespace backend {

// Records a person's consent to support an owner. It returns false and stores nothing unless a
// device still enrolled with that owner names the address of the person's confirmed account.
// Nobody can accept their own circle.
bool Backend::acceptInvitation(const std::string& ownerId, const std::string& userId) {
    if (ownerId == userId)
        return false;
    // One row is enough as proof, since the same address may be named on several of the owner's
    // devices.
    auto named = db_.query("SELECT 1 FROM circle_members cm JOIN devices d ON d.id = cm.device_id "
                           "JOIN users u ON u.email = cm.email AND u.confirmed = 1 "
                           "WHERE d.owner_id = ? AND d.disenrolled_at IS NULL AND u.id = ? LIMIT 1",
                           {ownerId, userId});
    if (named.empty())
        return false;
    // Accepting twice keeps the first time and still returns true. The row alone grants nothing:
    // circleOf also requires that a device names the address, so taking it off the owner's devices
    // ends the access.
    db_.run("INSERT OR IGNORE INTO circle_acceptances(owner_id, user_id, accepted_at) "
            "VALUES(?, ?, ?)",
            {ownerId, userId, now()});
    return true;
}

} // namespace backend
