// Authentication under /auth/v1: the password and refresh-token grants and
// account creation, with the reply and failure fields the app reads.
#include "Backend.h"

#include "Crypto.h"

namespace backend {

namespace {
constexpr size_t kMinPassword = 8;
// Both limits count bytes. Sign-in cuts the given password to this same length before hashing, so
// the work per attempt is bounded and no password accepted at sign-up is shortened.
constexpr size_t kMaxPassword = 1024;

// Encoded once and kept. verifyAccessToken compares a token's first part with this exact text, so
// changing even the order of the fields makes the tokens already handed out invalid.
const std::string& jwtHeader() {
    static const std::string header = crypto::base64url(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}
} // namespace

// Joins the encoded header and payload with a dot, signs that text with HMAC-SHA256 and appends
// the signature. The expiry comes from the caller so that the token and the expires_at in the
// reply agree. The session id lets verifyAccessToken refuse a token whose session was ended early.
std::string Backend::signAccessToken(const std::string& userId, const std::string& email,
                                     const std::string& sessionId, int64_t exp) {
    Json payload = {{"aud", "authenticated"}, {"exp", exp},     {"iat", clock_.nowSeconds()},
                    {"sub", userId},          {"email", email}, {"role", "authenticated"},
                    {"session_id", sessionId}};
    std::string signingInput = jwtHeader() + "." + crypto::base64url(payload.dump());
    return signingInput + "." +
           crypto::base64url(crypto::hmacSha256(cfg_.tokenSecret, signingInput));
}

// Goes from form to signature to content to the database, so nothing in the payload is read before
// the signature has matched. The reason starts out general and is replaced only for an expired
// token or an ended session, which the client can act on. It means something only when the result
// is empty.
std::optional<Caller> Backend::verifyAccessToken(const std::string& token, std::string& why) {
    why = "Invalid access token.";
    // There must be exactly two dots. For "h.p.s", a is 1 and b is 3: the signed text is "h.p",
    // the payload is the one character from position 2, and the signature starts at 4.
    size_t a = token.find('.');
    size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos)
        return std::nullopt;
    // Only the one header this server writes is accepted: no "none", no other algorithm.
    if (token.substr(0, a) != jwtHeader())
        return std::nullopt;
    auto signature = crypto::base64urlDecode(token.substr(b + 1));
    if (!signature || !crypto::constantTimeEqual(
                          *signature, crypto::hmacSha256(cfg_.tokenSecret, token.substr(0, b))))
        return std::nullopt;
    auto payloadText = crypto::base64urlDecode(token.substr(a + 1, b - a - 1));
    if (!payloadText)
        return std::nullopt;
    // Parsing runs with exceptions off: bad JSON gives a discarded value, which is no object and
    // so fails the test below.
    Json payload = Json::parse(*payloadText, nullptr, false);
    if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer() ||
        !payload.contains("sub") || !payload["sub"].is_string() ||
        !payload.contains("session_id") || !payload["session_id"].is_string())
        return std::nullopt;
    // The expiry second itself is already too late: a token with exp 4600 works at 4599 and is
    // refused at 4600.
    if (payload["exp"].get<int64_t>() <= clock_.nowSeconds()) {
        why = "JWT expired";
        return std::nullopt;
    }
    // The session is looked up on each check, which is what lets a sign-out cut off tokens that
    // have not expired yet. Matching the user as well ties the sub claim to the session's real
    // owner.
    auto rows =
        db_.query("SELECT u.id, u.email FROM sessions s JOIN users u ON u.id = s.user_id "
                  "WHERE s.id = ? AND s.revoked = 0 AND u.id = ?",
                  {payload["session_id"].get<std::string>(), payload["sub"].get<std::string>()});
    if (rows.empty()) {
        why = "This session has ended. Sign in again.";
        return std::nullopt;
    }
    Caller c;
    c.signedIn = true;
    c.userId = *asText(rows[0][0]);
    // Taken from the users row and not from the token's email claim, because circleOf matches
    // memberships by this address and needs the current one.
    c.email = *asText(rows[0][1]);
    c.sessionId = payload["session_id"].get<std::string>();
    c.accessToken = token;
    return c;
}

// For callers that only need the user or nothing: the reason for a refusal is dropped.
std::optional<Json> Backend::userFromToken(const std::string& token) {
    std::string why;
    auto caller = verifyAccessToken(token, why);
    if (!caller)
        return std::nullopt;
    return userJson(caller->userId);
}

// Expects an existing account. With an unknown id, at(0) throws, and the wrapper made in route
// answers 500.
Json Backend::userJson(const std::string& userId) {
    auto rows = db_.query(
        "SELECT id, email, display_name, confirmed, created_at FROM users WHERE id = ?", {userId});
    const Row& r = rows.at(0);
    Json metadata = Json::object();
    // A missing display name leaves the key out instead of sending null.
    if (auto name = asText(r[2]))
        metadata["display_name"] = *name;
    Json user = {{"id", *asText(r[0])},       {"aud", "authenticated"},
                 {"role", "authenticated"},   {"email", *asText(r[1])},
                 {"user_metadata", metadata}, {"created_at", *asText(r[4])}};
    // The table keeps only a confirmed flag and no time of confirmation, so the creation time
    // serves for both fields. Which of the two is present is what tells the states apart.
    if (asInt(r[3]) == 1)
        user["email_confirmed_at"] = *asText(r[4]);
    else
        user["confirmation_sent_at"] = *asText(r[4]);
    return user;
}

// An empty session id opens a new session; a given one gets a further refresh token, which is how
// a refresh keeps its session. The callers here wrap it in a transaction, so a new session and its
// first token are stored together.
Json Backend::issueSession(const std::string& userId, std::string sessionId) {
    if (sessionId.empty()) {
        sessionId = crypto::newUuid();
        db_.run("INSERT INTO sessions(id, user_id, created_at) VALUES(?, ?, ?)",
                {sessionId, userId, now()});
    }
    // Only the hash is stored, and the token itself exists just in the reply. It cannot be read
    // back from the database, so a client that loses it has to sign in again.
    std::string refresh = crypto::randomToken(32);
    db_.run("INSERT INTO refresh_tokens(token_hash, session_id, created_at, expires_at) "
            "VALUES(?, ?, ?, ?)",
            {crypto::sha256Hex(refresh), sessionId, now(), clock_.nowSeconds() + cfg_.refreshTtl});
    Json user = userJson(userId);
    // Worked out once and used both in the token and in the reply, so the two cannot differ by a
    // second.
    int64_t exp = clock_.nowSeconds() + cfg_.accessTtl;
    return {{"access_token", signAccessToken(userId, user["email"], sessionId, exp)},
            {"token_type", "bearer"},
            {"expires_in", cfg_.accessTtl},
            {"expires_at", exp},
            {"refresh_token", refresh},
            {"user", user}};
}

// Writes the account and its profile under one id, the users row first because profiles refers to
// it. The address must already be normalized, and the caller supplies the transaction that keeps
// one row from being stored without the other.
std::string Backend::createUser(const std::string& email, const std::string& password,
                                const std::optional<std::string>& displayName, bool confirmed) {
    std::string id = crypto::newUuid();
    std::string created = now();
    Value name = displayName ? Value(*displayName) : Value();
    db_.run("INSERT INTO users(id, email, password_hash, display_name, confirmed, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?)",
            {id, email, crypto::hashPassword(password, cfg_.passwordIterations), name,
             int64_t(confirmed ? 1 : 0), created});
    db_.run("INSERT INTO profiles(id, display_name, email, created_at) VALUES(?, ?, ?, ?)",
            {id, name, email, created});
    return id;
}

// The form checks come before the rate count, so a mistyped address or a short password does not
// use up an attempt. A try with an address that is already registered does count, because that
// test comes after.
void Backend::authSignup(const Req& req, Res& res) {
    if (!authenticate(req, res, true))
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    if (!body->contains("email") || !(*body)["email"].is_string() || !body->contains("password") ||
        !(*body)["password"].is_string())
        return sendAuthError(res, 422, "validation_failed",
                             "An email address and a password are needed.");
    // Normalized before it is checked, looked up and stored, so the unique column sees one
    // spelling per address whatever the letter case typed.
    std::string email = normalizeEmail((*body)["email"]);
    std::string password = (*body)["password"];
    if (!plausibleEmail(email))
        return sendAuthError(res, 422, "validation_failed",
                             "Unable to validate email address: invalid format");
    if (password.size() < kMinPassword)
        return sendAuthError(res, 422, "weak_password",
                             "Password should be at least 8 characters.");
    if (password.size() > kMaxPassword)
        return sendAuthError(res, 422, "validation_failed", "Password is too long.");
    // Stays empty when "data" is absent, lacks the name or holds null for it; the account then has
    // no display name.
    std::optional<std::string> displayName;
    if (body->contains("data")) {
        const Json& data = (*body)["data"];
        if (!data.is_object())
            return sendAuthError(res, 422, "validation_failed", "\"data\" must be an object.");
        if (data.contains("display_name") && !data["display_name"].is_null()) {
            if (!data["display_name"].is_string() ||
                !plainName(data["display_name"].get<std::string>(), kMaxDisplayName))
                return sendAuthError(res, 422, "validation_failed",
                                     "The display name must be short plain text on one line.");
            displayName = data["display_name"].get<std::string>();
        }
    }
    // Anyone may sign up, but one address only so many times an hour.
    if (!takeRate("signup", req.remote_addr, kSignupsPerAddress, kSignupWindowSeconds))
        return sendAuthError(res, 429, "over_request_rate_limit",
                             "Too many sign-ups from this address. Try again later.");
    // Asking first gives a readable answer in place of a failed insert on the unique column. The
    // lock in route keeps another sign-up from slipping in between this test and the insert.
    if (!db_.query("SELECT 1 FROM users WHERE email = ?", {email}).empty())
        return sendAuthError(res, 422, "user_already_exists", "User already registered");

    Transaction tx(db_);
    std::string id = createUser(email, password, displayName, !cfg_.confirmEmail);
    // If addresses have to be confirmed, the reply is the bare user without tokens, and the
    // password grant refuses the account until then. Otherwise the sign-up also signs in.
    Json reply = cfg_.confirmEmail ? userJson(id) : issueSession(id);
    // Committed before the reply is written, so a client is not handed tokens that the database
    // does not hold.
    tx.commit();
    sendJson(res, 200, reply);
}

// Exchanges a password or a refresh token for a new pair of tokens. The kind comes from the query
// string and the credentials from the JSON body; an absent grant_type reads as empty and falls
// through to the last error.
void Backend::authToken(const Req& req, Res& res) {
    if (!authenticate(req, res, true))
        return;
    std::string grant = req.get_param_value("grant_type");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;

    if (grant == "password") {
        if (!body->contains("email") || !(*body)["email"].is_string() ||
            !body->contains("password") || !(*body)["password"].is_string())
            return sendAuthError(res, 400, "validation_failed",
                                 "An email address and a password are needed.");
        // Wrong passwords count against the address they came from.
        if (rateFull("password_guess", req.remote_addr, kWrongPasswordsPerAddress,
                     kPasswordWindowSeconds))
            return sendAuthError(res, 429, "over_request_rate_limit",
                                 "Too many failed sign-ins. Wait a few minutes, then try again.");
        std::string email = normalizeEmail((*body)["email"]);
        std::string password = (*body)["password"];
        auto rows =
            db_.query("SELECT id, password_hash, confirmed FROM users WHERE email = ?", {email});
        // An unknown address costs as much as a wrong password, so timing tells nothing.
        static const std::string decoy = crypto::hashPassword("decoy", cfg_.passwordIterations);
        // The order of the two halves matters. The hash is verified first, against the decoy if
        // the account is unknown, and only then does the missing row decide. Turned round, an
        // unknown address would skip the hashing and answer sooner.
        bool ok = crypto::verifyPassword(password.substr(0, kMaxPassword),
                                         rows.empty() ? decoy : *asText(rows[0][1])) &&
                  !rows.empty();
        if (!ok) {
            // Called for its count alone: this attempt is refused either way, and the next one
            // meets the new total in rateFull.
            takeRate("password_guess", req.remote_addr, kWrongPasswordsPerAddress,
                     kPasswordWindowSeconds);
            return sendAuthError(res, 400, "invalid_credentials", "Invalid login credentials");
        }
        // Tested after the password, so only someone who knows it learns that the account exists
        // and is unconfirmed.
        if (asInt(rows[0][2]) != 1)
            return sendAuthError(res, 400, "email_not_confirmed", "Email not confirmed");
        Transaction tx(db_);
        Json reply = issueSession(*asText(rows[0][0]));
        tx.commit();
        return sendJson(res, 200, reply);
    }

    if (grant == "refresh_token") {
        if (!body->contains("refresh_token") || !(*body)["refresh_token"].is_string())
            return sendAuthError(res, 400, "validation_failed", "A refresh token is needed.");
        // The table is keyed by the hash, so the presented token is hashed the same way before the
        // lookup.
        std::string hash = crypto::sha256Hex((*body)["refresh_token"].get<std::string>());
        // A token issued before tokens had an end keeps working until rotated.
        auto rows = db_.query("SELECT r.session_id, r.used, s.revoked, s.user_id, "
                              "coalesce(r.expires_at > ?, 1) "
                              "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
                              "WHERE r.token_hash = ?",
                              {clock_.nowSeconds(), hash});
        // Column 4 is 1 while the token lasts, 0 from its expiry second on, and 1 through coalesce
        // where no expiry is stored. Unknown, expired and revoked tokens share one answer, so the
        // reply does not tell which it was.
        if (rows.empty() || asInt(rows[0][2]) == 1 || asInt(rows[0][4]) != 1)
            return sendAuthError(res, 400, "refresh_token_not_found",
                                 "Invalid Refresh Token: Refresh Token Not Found");
        std::string sessionId = *asText(rows[0][0]);
        Transaction tx(db_);
        if (asInt(rows[0][1]) == 1) {
            // A rotated token came back: someone holds a copy, so the whole session ends.
            db_.run("UPDATE sessions SET revoked = 1 WHERE id = ?", {sessionId});
            // The request fails, yet the revocation has to last, so it is committed before the
            // error goes out. From then on the newest refresh token of this session is refused
            // too, by the revoked test above.
            tx.commit();
            return sendAuthError(res, 400, "refresh_token_already_used",
                                 "Invalid Refresh Token: Already Used");
        }
        // Marking the old token and storing its successor belong to one transaction. With only the
        // first kept the client would be locked out; with only the second, two tokens would work
        // at once.
        db_.run("UPDATE refresh_tokens SET used = 1 WHERE token_hash = ?", {hash});
        // The session id is passed on, so every token of the chain hangs on one sessions row and a
        // single update can end them all.
        Json reply = issueSession(*asText(rows[0][3]), sessionId);
        tx.commit();
        return sendJson(res, 200, reply);
    }

    sendAuthError(res, 400, "unsupported_grant_type",
                  "grant_type must be \"password\" or \"refresh_token\".");
}

// Ends the caller's session (scope "local"), every session of the account
// ("global", the default) or every other one ("others"): their access tokens
// and refresh tokens stop working at once.
void Backend::authLogout(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    // No token is deleted here. Setting revoked is enough because verifyAccessToken and the
    // refresh grant both read that flag. An unknown scope is refused before anything is changed.
    std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
    if (scope == "local")
        db_.run("UPDATE sessions SET revoked = 1 WHERE id = ?", {caller->sessionId});
    else if (scope == "global")
        db_.run("UPDATE sessions SET revoked = 1 WHERE user_id = ?", {caller->userId});
    else if (scope == "others")
        db_.run("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ?",
                {caller->userId, caller->sessionId});
    else
        return sendAuthError(res, 400, "validation_failed",
                             "scope must be \"global\", \"local\" or \"others\".");
    res.status = 204;
}

} // namespace backend
