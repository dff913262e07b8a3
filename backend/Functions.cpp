// The edge functions under /functions/v1: "pair" (pairing codes and the
// phone's side of a claim), "device" (the protection service's side: enrol,
// claim, alerts, reports, heartbeat) and "latest-release".
#include "Backend.h"

#include "Crypto.h"

#include <algorithm>
#include <set>

namespace backend {

namespace {
constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789"; // no look-alikes

std::string newPairCode() {
    std::string code = crypto::randomFrom(kCodeAlphabet, 8);
    return code.substr(0, 4) + "-" + code.substr(4);
}

std::string newVerificationCode() {
    return crypto::randomFrom("0123456789", 6);
}

const char* const kNotValid = "That code is not valid any more. Ask for a new one.";
const char* const kNotPlain = "A device's name and platform must be short plain text on one line, "
                              "without hidden or reordering characters.";
const char* const kTooManyCodes = "Too many new codes. Wait a while, then try again.";
const char* const kWaiting =
    "This device waits for its owner's approval; it can name nobody new until then.";
const char* const kNotWaiting = "That address is no longer waiting for your approval.";
const char* const kNotAnAddress = "That address holds characters that hide or pass for others, so "
                                  "it cannot be approved; remove it.";
const char* const kTooManyWaiting = "Too many addresses wait for the owner's approval; this device "
                                    "can name nobody new until the owner has answered.";
const char* const kTooManyGuesses =
    "Too many wrong codes. Wait a few minutes, then ask for a new one.";

std::string normalizeCode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == ' ' || c == '-')
            continue;
        out += static_cast<char>(std::toupper(c));
    }
    return out.size() == 8 ? out.substr(0, 4) + "-" + out.substr(4) : out;
}

// A text field of at most maxBytes, or nothing. No text holds U+0000, which
// the hosted backend's database cannot store.
std::optional<std::string> textField(const Json& body, const char* key, size_t maxBytes) {
    if (!body.contains(key) || !body[key].is_string())
        return std::nullopt;
    std::string value = body[key].get<std::string>();
    if (value.size() > maxBytes || value.find('\0') != std::string::npos)
        return std::nullopt;
    return value;
}

// The address an owner names in field key of body, as stored (see
// normalizeEmail), or nothing when it is no text or longer than an address.
std::optional<std::string> addressField(const Json& body, const char* key) {
    auto given = textField(body, key, kMaxJsonBody);
    if (!given)
        return std::nullopt;
    std::string email = normalizeEmail(*given);
    auto length = codePointCount(email);
    if (!length || *length > kMaxAddress)
        return std::nullopt;
    return email;
}

// A name field of a body: absent (missing or null), a plain name of at most
// maxChars characters, or bad.
struct NameField {
    bool bad = false;
    std::optional<std::string> value;
};

NameField nameField(const Json& body, const char* key, size_t maxChars) {
    if (!body.contains(key) || body[key].is_null())
        return {};
    if (!body[key].is_string() || !plainName(body[key].get<std::string>(), maxChars))
        return {true, std::nullopt};
    return {false, body[key].get<std::string>()};
}
} // namespace

void Backend::functionPair(const Req& req, Res& res) {
    auto caller = authenticate(req, res, true);
    if (!caller)
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    auto op = textField(*body, "op", 32);
    if (!op)
        return sendError(res, 400, "Say which operation: \"op\" is missing.");

    // The phone's side: it has no account on this Mac yet, so it comes with the
    // publishable key and the code, then polls with the claim token it got.
    if (*op == "claim")
        return claimCode(req, *body, res);
    if (*op == "claim_status") {
        auto token = textField(*body, "claim_token", 128);
        if (!token)
            return sendError(res, 400, "\"claim_token\" is missing.");
        auto rows = db_.query("SELECT id, owner_id, status, device_id, expires_at > ?, "
                              "approved_session FROM pair_claims WHERE token_hash = ?",
                              {clock_.nowSeconds(), crypto::sha256Hex(*token)});
        if (rows.empty())
            return sendError(res, 404, "No such sign-in request.");
        std::string status = *asText(rows[0][2]);
        // Not approved while its code lived, or approved but not picked up
        // then: it never will be.
        if ((status == "pending" || status == "approved") && asInt(rows[0][4]).value_or(0) == 0)
            return sendJson(res, 200, {{"status", "expired"}});
        if (status == "attached")
            return sendJson(res, 200, {{"status", status}, {"device_id", *asText(rows[0][3])}});
        if (status == "approved" && !isNull(rows[0][5]) &&
            db_.query("SELECT 1 FROM sessions WHERE id = ? AND revoked = 0", {rows[0][5]})
                .empty()) {
            // The account holder signed out of the session that approved it
            // (or out of every session) before the phone picked it up.
            db_.run("UPDATE pair_claims SET status = 'denied' WHERE id = ?", {*asText(rows[0][0])});
            return sendJson(res, 200, {{"status", "denied"}});
        }
        if (status == "approved") {
            // The session is handed over once; a second poll only learns the outcome.
            Transaction tx(db_);
            db_.run("UPDATE pair_claims SET status = 'delivered' WHERE id = ?",
                    {*asText(rows[0][0])});
            Json session = issueSession(*asText(rows[0][1]));
            tx.commit();
            return sendJson(res, 200, {{"status", "approved"}, {"session", session}});
        }
        return sendJson(res, 200, {{"status", status == "delivered" ? "approved" : status}});
    }

    // Everything else is the account holder's, with the same token in the
    // header and in the body.
    if (!caller->signedIn || !body->contains("access_token") ||
        !(*body)["access_token"].is_string() ||
        !crypto::constantTimeEqual((*body)["access_token"].get<std::string>(), caller->accessToken))
        return sendError(res, 401,
                         "Sign in to Steward first — pairing attaches the new device to "
                         "your account.");
    const std::string& me = caller->userId;
    if (*op == "mint") {
        auto kind = textField(*body, "kind", 16);
        if (!kind || (*kind != "signin" && *kind != "device"))
            return sendError(res, 400, "\"kind\" must be \"signin\" or \"device\".");
        Transaction tx(db_);
        if (!takeRate("pair_mint", "user:" + me, kCodesPerAccount, kCodeWindowSeconds)) {
            tx.commit();
            return sendError(res, 429, kTooManyCodes);
        }
        db_.run("UPDATE pair_codes SET state = 'replaced' WHERE owner_id = ? AND kind = ? AND "
                "state = 'live'",
                {me, *kind});
        // Whoever claimed an older code is not who the holder shows this one to.
        // A claim whose code ran out stays expired, as revoke leaves it.
        db_.run("UPDATE pair_claims SET status = 'denied' WHERE owner_id = ? AND status = "
                "'pending' AND expires_at > ?",
                {me, clock_.nowSeconds()});
        // No two live codes share a first half, so a guess names one code.
        std::string code;
        do
            code = newPairCode();
        while (!db_.query("SELECT 1 FROM pair_codes WHERE substr(code, 1, 4) = ? AND "
                          "state = 'live' AND expires_at > ?",
                          {code.substr(0, 4), clock_.nowSeconds()})
                    .empty());
        db_.run("INSERT INTO pair_codes(code, owner_id, kind, expires_at, state, created_at) "
                "VALUES(?, ?, ?, ?, 'live', ?)",
                {code, me, *kind, clock_.nowSeconds() + cfg_.pairCodeTtl, now()});
        tx.commit();
        return sendJson(res, 200,
                        {{"code", code},
                         {"url", "steward://pair?kind=" + *kind + "&code=" + code},
                         {"expires_in_seconds", cfg_.pairCodeTtl}});
    }
    if (*op == "pending") {
        auto rows = db_.query("SELECT code, verification_code, label, platform, device_id FROM "
                              "pair_claims WHERE owner_id = ? AND status = 'pending' AND "
                              "expires_at > ? ORDER BY created_at DESC, rowid DESC LIMIT 1",
                              {me, clock_.nowSeconds()});
        if (rows.empty())
            return sendJson(res, 200, {{"pending", nullptr}});
        Json pending = {{"code", *asText(rows[0][0])},
                        {"verification_code", *asText(rows[0][1])},
                        {"kind", isNull(rows[0][4]) ? "signin" : "device"}};
        if (auto label = asText(rows[0][2]))
            pending["label"] = *label;
        if (auto platform = asText(rows[0][3]))
            pending["platform"] = *platform;
        if (auto device = asText(rows[0][4])) {
            // Approving makes each of these an invitation: the holder sees them first.
            Json addresses = Json::array();
            for (const auto& named :
                 db_.query("SELECT email, role FROM circle_members WHERE device_id = ? ORDER BY "
                           "role = 'steward' DESC, email",
                           {*device}))
                addresses.push_back({{"email", *asText(named[0])}, {"role", *asText(named[1])}});
            pending["addresses"] = addresses;
        }
        return sendJson(res, 200, {{"pending", pending}});
    }
    if (*op == "approve" || *op == "deny")
        return decideClaim(*caller, *op == "approve", *body, res);
    if (*op == "approve_address" || *op == "remove_address")
        return decideAddress(me, *op == "approve_address", *body, res);
    if (*op == "revoke") {
        Transaction tx(db_);
        db_.run("UPDATE pair_codes SET state = 'revoked' WHERE owner_id = ? AND state = 'live'",
                {me});
        // An approved sign-in the phone has not picked up yet is withdrawn too;
        // one whose code ran out stays expired.
        db_.run("UPDATE pair_claims SET status = 'denied' WHERE owner_id = ? AND status IN "
                "('pending', 'approved') AND expires_at > ?",
                {me, clock_.nowSeconds()});
        tx.commit();
        return sendJson(res, 200, {{"ok", true}});
    }
    sendError(res, 400, "Unknown operation \"" + *op + "\".");
}

// A phone claims a sign-in code, or a set-up device (with its credentials) a
// device code; either then waits for the account holder's approval. A code
// is found by its first half: a wrong second half, or a wrong device secret,
// counts against that code, which is spent after a handful, and every wrong
// guess counts against the address it came from.
void Backend::claimCode(const Req& req, const Json& body, Res& res) {
    auto given = textField(body, "code", 64);
    if (!given)
        return sendError(res, 400, "\"code\" is missing.");
    const std::string code = normalizeCode(*given);
    const std::string address = req.remote_addr;
    if (rateFull("pair_guess", address, kWrongGuessesPerAddress, kGuessWindowSeconds))
        return sendError(res, 429, kTooManyGuesses);
    auto rows = db_.query("SELECT code, owner_id, kind, expires_at FROM pair_codes WHERE "
                          "substr(code, 1, 4) = ? AND state = 'live' AND expires_at > ?",
                          {code.substr(0, 4), clock_.nowSeconds()});
    const Row* found = nullptr;
    for (const auto& row : rows)
        if (crypto::constantTimeEqual(*asText(row[0]), code))
            found = &row;
    auto wrongGuess = [&](int status, const std::string& text) {
        Transaction tx(db_);
        for (const auto& row : rows) {
            if (found && &row != found)
                continue;
            db_.run("UPDATE pair_codes SET wrong_guesses = wrong_guesses + 1, state = CASE WHEN "
                    "wrong_guesses + 1 >= ? THEN 'spent' ELSE state END WHERE code = ?",
                    {kWrongGuessesPerCode, *asText(row[0])});
        }
        takeRate("pair_guess", address, kWrongGuessesPerAddress, kGuessWindowSeconds);
        tx.commit();
        sendError(res, status, text);
    };
    if (!found)
        return wrongGuess(404, kNotValid);
    const std::string owner = *asText((*found)[1]);
    Value label, platform, deviceId;
    if (asText((*found)[2]) == "device") {
        auto id = textField(body, "device_id", 64);
        auto secret = textField(body, "device_secret", 128);
        auto device = id && secret ? db_.query("SELECT owner_id, label, platform, secret_hash FROM "
                                               "devices WHERE id = ?",
                                               {*id})
                                   : std::vector<Row>{};
        if (device.empty() ||
            !crypto::constantTimeEqual(*asText(device[0][3]), crypto::sha256Hex(*secret)))
            return wrongGuess(401, "Unknown device or wrong device secret.");
        if (!isNull(device[0][0]) && asText(device[0][0]) != owner)
            return sendError(res, 409, "This device is linked to another account.");
        // The account holder sees the device as it enrolled.
        label = device[0][1];
        platform = device[0][2];
        if (!plainName(asText(label).value_or(""), kMaxLabel) ||
            !plainName(asText(platform).value_or(""), kMaxPlatform))
            return sendError(res, 400, kNotPlain);
        deviceId = *id;
    } else {
        auto [badLabel, chosenLabel] = nameField(body, "label", kMaxLabel);
        auto [badPlatform, chosenPlatform] = nameField(body, "platform", kMaxPlatform);
        if (badLabel || badPlatform)
            return sendError(res, 400, kNotPlain);
        if (chosenLabel)
            label = *chosenLabel;
        if (chosenPlatform)
            platform = *chosenPlatform;
    }
    std::string claimToken = crypto::randomToken(32);
    std::string verification = newVerificationCode();
    Transaction tx(db_);
    db_.run("UPDATE pair_codes SET state = 'used' WHERE code = ?", {code});
    db_.run("INSERT INTO pair_claims(id, code, owner_id, label, platform, verification_code, "
            "token_hash, status, created_at, device_id, expires_at) VALUES(?, ?, ?, ?, ?, ?, ?, "
            "'pending', ?, ?, ?)",
            {crypto::newUuid(), code, owner, label, platform, verification,
             crypto::sha256Hex(claimToken), now(), deviceId, (*found)[3]});
    tx.commit();
    sendJson(
        res, 200,
        {{"status", "pending"}, {"claim_token", claimToken}, {"verification_code", verification}});
}

// The account holder's answer to a waiting claim. Approving a device links
// it: only then does it count, and the addresses it names become invitations.
// A phone's approved sign-in can still be denied until the phone picks it up,
// and is handed over only while the session that approved it lasts.
void Backend::decideClaim(const Caller& caller, bool approve, const Json& body, Res& res) {
    const std::string& me = caller.userId;
    auto code = textField(body, "code", 64);
    if (!code)
        return sendError(res, 400, "\"code\" is missing.");
    auto rows = db_.query(std::string("SELECT id, device_id FROM pair_claims WHERE owner_id = ? "
                                      "AND code = ? AND expires_at > ? AND status ") +
                              (approve ? "= 'pending'" : "IN ('pending', 'approved')"),
                          {me, normalizeCode(*code), clock_.nowSeconds()});
    if (rows.empty())
        return sendError(res, 404, "That sign-in request is no longer waiting.");
    const std::string id = *asText(rows[0][0]);
    Transaction tx(db_);
    if (!approve || isNull(rows[0][1])) {
        db_.run("UPDATE pair_claims SET status = ?, approved_session = ? WHERE id = ?",
                {std::string(approve ? "approved" : "denied"),
                 approve ? Value(caller.sessionId) : Value(), id});
        tx.commit();
        return sendJson(res, 200, {{"ok", true}});
    }
    const std::string device = *asText(rows[0][1]);
    auto current = db_.query("SELECT owner_id FROM devices WHERE id = ?", {device});
    if (!isNull(current.at(0)[0]) && asText(current[0][0]) != me) {
        db_.run("UPDATE pair_claims SET status = 'denied' WHERE id = ?", {id});
        tx.commit();
        return sendError(res, 409, "This device is linked to another account.");
    }
    db_.run("UPDATE devices SET owner_id = ? WHERE id = ?", {me, device});
    db_.run("UPDATE pair_claims SET status = 'attached' WHERE id = ?", {id});
    tx.commit();
    sendJson(res, 200, {{"ok", true}});
}

// The owner's answer to an address one of their devices named after it was
// approved: approving makes it an invitation, in the role the owner was
// shown; removing forgets it. Only a waiting address is decided here: a
// device's approved stewards stay until they consent to leave.
void Backend::decideAddress(const std::string& me, bool approve, const Json& body, Res& res) {
    auto device = textField(body, "device_id", 64);
    auto email = addressField(body, "email");
    auto role = approve ? textField(body, "role", 16) : std::optional<std::string>("");
    if (!device || !email || !role)
        return sendError(res, 400,
                         approve ? "Say which address: \"device_id\", \"email\" and \"role\"."
                                 : "Say which address: \"device_id\" and \"email\".");
    // One stored before the address rule waits still; it is removed, never approved.
    if (approve && !plausibleEmail(*email))
        return sendError(res, 400, kNotAnAddress);
    Transaction tx(db_);
    auto rows = db_.query("SELECT w.role FROM waiting_addresses w JOIN devices d ON d.id = "
                          "w.device_id WHERE w.device_id = ? AND w.email = ? AND d.owner_id = ? "
                          "AND d.disenrolled_at IS NULL",
                          {*device, *email, me});
    if (rows.empty() || (approve && asText(rows[0][0]) != *role))
        return sendError(res, 404, kNotWaiting);
    if (approve)
        db_.run("INSERT INTO circle_members(device_id, email, role, created_at) VALUES(?, ?, ?, "
                "?) ON CONFLICT(device_id, email) DO UPDATE SET role = excluded.role",
                {*device, *email, *role, now()});
    db_.run("DELETE FROM waiting_addresses WHERE device_id = ? AND email = ?", {*device, *email});
    tx.commit();
    sendJson(res, 200, {{"ok", true}});
}

// Whether the device waits for its owner's approval and people holds an
// address, or a role, it has not named before: the owner approves what the
// approval showed.
bool Backend::namesSomeoneNew(const std::string& deviceId,
                              const std::vector<std::pair<std::string, std::string>>& people) {
    if (db_.query("SELECT 1 FROM pair_claims WHERE device_id = ? AND status = 'pending' AND "
                  "expires_at > ?",
                  {deviceId, clock_.nowSeconds()})
            .empty())
        return false;
    for (const auto& [email, role] : people)
        if (db_.query("SELECT 1 FROM circle_members WHERE device_id = ? AND email = ? AND role = ?",
                      {deviceId, email, role})
                .empty())
            return true;
    return false;
}

// Whether naming people would leave more than kMaxWaitingAddresses addresses
// of the device waiting for its owner: those waiting already, and those it
// names anew (an address not yet waiting, unless the device named it before
// in that role or as steward).
bool Backend::tooManyWaiting(const std::string& deviceId,
                             const std::vector<std::pair<std::string, std::string>>& people) {
    std::set<std::string> anew;
    for (const auto& [email, role] : people)
        if (db_.query("SELECT 1 FROM waiting_addresses WHERE device_id = ? AND email = ?",
                      {deviceId, email})
                .empty() &&
            db_.query("SELECT 1 FROM circle_members WHERE device_id = ? AND email = ? AND role "
                      "IN (?, 'steward')",
                      {deviceId, email, role})
                .empty())
            anew.insert(email);
    const int64_t waiting = asInt(db_.query("SELECT count(*) FROM waiting_addresses WHERE "
                                            "device_id = ?",
                                            {deviceId})
                                      .at(0)[0])
                                .value_or(0);
    return waiting + static_cast<int64_t>(anew.size()) > kMaxWaitingAddresses;
}

// Checks "device_id" and "device_secret" in a device function body; gives the
// device's id, or replies 401 and gives nothing.
std::optional<std::string> Backend::checkDevice(const Json& body, Res& res) {
    auto id = textField(body, "device_id", 64);
    auto secret = textField(body, "device_secret", 128);
    if (id && secret) {
        auto rows = db_.query("SELECT secret_hash FROM devices WHERE id = ?", {*id});
        if (!rows.empty() &&
            crypto::constantTimeEqual(*asText(rows[0][0]), crypto::sha256Hex(*secret)))
            return id;
    }
    sendError(res, 401, "Unknown device or wrong device secret.");
    return std::nullopt;
}

void Backend::functionDevice(const Req& req, Res& res) {
    auto caller = authenticate(req, res, true);
    if (!caller)
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    auto op = textField(*body, "op", 32);
    if (!op)
        return sendError(res, 400, "Say which operation: \"op\" is missing.");

    if (*op == "enroll") {
        auto [badLabel, label] = nameField(*body, "label", kMaxLabel);
        auto [badPlatform, platform] = nameField(*body, "platform", kMaxPlatform);
        if (badLabel || badPlatform)
            return sendError(res, 400, kNotPlain);
        std::vector<std::pair<std::string, std::string>> people;
        for (const char* list : {"stewards", "members"}) {
            if (!body->contains(list))
                continue;
            const Json& arr = (*body)[list];
            if (!arr.is_array() || arr.size() > 50)
                return sendError(res, 400, std::string(list) + " must be a list of addresses.");
            for (const auto& e : arr) {
                std::string email = e.is_string() ? normalizeEmail(e.get<std::string>()) : "";
                if (!plausibleEmail(email))
                    return sendError(res, 400,
                                     "Not an e-mail address in " + std::string(list) + ".");
                people.emplace_back(email, list == std::string("stewards") ? "steward" : "member");
            }
        }
        Transaction tx(db_);
        std::string deviceId;
        Json reply;
        // Once its owner approved it, a device repeats what was approved; a
        // new address, or a member named steward, waits for the owner.
        bool owned = false;
        if (body->contains("device_id")) {
            auto checked = checkDevice(*body, res);
            if (!checked)
                return;
            deviceId = *checked;
            if (!people.empty() && namesSomeoneNew(deviceId, people))
                return sendError(res, 409, kWaiting);
            owned = !isNull(
                db_.query("SELECT owner_id FROM devices WHERE id = ?", {deviceId}).at(0)[0]);
            if (owned && tooManyWaiting(deviceId, people))
                return sendError(res, 409, kTooManyWaiting);
            if (label)
                db_.run("UPDATE devices SET label = ? WHERE id = ?", {*label, deviceId});
            reply = {{"device_id", deviceId}};
        } else {
            if (!label || !platform)
                return sendError(res, 400, "A new device needs \"label\" and \"platform\".");
            // Anyone may enrol a new device, but one address only so many an hour.
            if (!takeRate("enroll", req.remote_addr, kNewDevicesPerAddress,
                          kNewDeviceWindowSeconds)) {
                tx.commit();
                return sendError(res, 429,
                                 "Too many new devices from this address. Try again later.");
            }
            deviceId = crypto::newUuid();
            std::string secret = crypto::randomToken(32);
            db_.run("INSERT INTO devices(id, label, platform, created_at, secret_hash) "
                    "VALUES(?, ?, ?, ?, ?)",
                    {deviceId, *label, *platform, now(), crypto::sha256Hex(secret)});
            reply = {{"device_id", deviceId}, {"device_secret", secret}};
        }
        for (const auto& [email, role] : people) {
            // A device never demotes a steward it named.
            auto named =
                db_.query("SELECT role FROM circle_members WHERE device_id = ? AND email = ?",
                          {deviceId, email});
            if (!named.empty() && (asText(named[0][0]) == role || asText(named[0][0]) == "steward"))
                continue;
            db_.run(std::string("INSERT INTO ") + (owned ? "waiting_addresses" : "circle_members") +
                        "(device_id, email, role, created_at) VALUES(?, ?, ?, ?) ON "
                        "CONFLICT(device_id, email) DO UPDATE SET role = excluded.role",
                    {deviceId, email, role, now()});
        }
        tx.commit();
        return sendJson(res, 200, reply);
    }

    auto deviceId = checkDevice(*body, res);
    if (!deviceId)
        return;
    if (*op == "claim") {
        // The account comes from the user's access token, which the service
        // passes in the body so that it never appears on a command line.
        auto token = textField(*body, "access_token", 4096);
        std::string why;
        auto user = token ? verifyAccessToken(*token, why) : std::nullopt;
        if (!user)
            return sendError(res, 401, "The access token is not valid: sign in again.");
        auto rows = db_.query("SELECT owner_id FROM devices WHERE id = ?", {*deviceId});
        if (!isNull(rows.at(0)[0]) && asText(rows[0][0]) != user->userId)
            return sendError(res, 409, "This device is linked to another account.");
        db_.run("UPDATE devices SET owner_id = ?, disenrolled_at = NULL WHERE id = ?",
                {user->userId, *deviceId});
        return sendJson(res, 200, {{"device_id", *deviceId}, {"owner_id", user->userId}});
    }
    if (*op == "event") {
        auto category = textField(*body, "category", 64);
        auto key = textField(*body, "event_key", 64);
        auto severity = textField(*body, "severity", 32);
        std::optional<std::string> message;
        if (body->contains("message") && !(*body)["message"].is_null()) {
            message = textField(*body, "message", 2000);
            if (!message)
                return sendError(res, 400, "\"message\" must be a text of at most 2000 bytes.");
        }
        if (!category || !key || !severity || category->empty() || key->empty() ||
            severity->empty())
            return sendError(res, 400,
                             "An event needs \"category\", \"event_key\" and \"severity\".");
        std::string id = crypto::newUuid();
        db_.run("INSERT INTO events(id, device_id, category, event_key, severity, message, "
                "created_at) VALUES(?, ?, ?, ?, ?, ?, ?)",
                {id, *deviceId, *category, *key, *severity, message ? Value(*message) : Value(),
                 now()});
        db_.run("UPDATE devices SET last_heartbeat_at = ? WHERE id = ?", {now(), *deviceId});
        return sendJson(res, 201, {{"id", id}});
    }
    if (*op == "report") {
        auto domain = textField(*body, "domain", 253);
        std::optional<std::string> note;
        if (body->contains("note") && !(*body)["note"].is_null()) {
            note = textField(*body, "note", 2000);
            if (!note)
                return sendError(res, 400, "\"note\" must be a text of at most 2000 bytes.");
        }
        auto source = body->contains("source") ? textField(*body, "source", 64)
                                               : std::optional<std::string>("user");
        if (!domain || domain->empty() || !source || source->empty())
            return sendError(res, 400, "A report needs \"domain\" (and a short \"source\").");
        std::string id = crypto::newUuid();
        db_.run("INSERT INTO site_reports(id, device_id, domain, note, source, created_at) "
                "VALUES(?, ?, ?, ?, ?, ?)",
                {id, *deviceId, *domain, note ? Value(*note) : Value(), *source, now()});
        return sendJson(res, 201, {{"id", id}});
    }
    if (*op == "heartbeat") {
        db_.run("UPDATE devices SET last_heartbeat_at = ? WHERE id = ?", {now(), *deviceId});
        return sendJson(res, 200, {{"ok", true}});
    }
    sendError(res, 400, "Unknown operation \"" + *op + "\".");
}

void Backend::functionLatestRelease(const Req& req, Res& res) {
    if (!authenticate(req, res, true))
        return;
    std::string platform = req.get_param_value("platform");
    if (platform != "macos" && platform != "linux")
        return sendError(res, 400, "platform must be macos or linux.");
    if (!cfg_.releaseManifest)
        return sendError(res, 404, "No release has been published.");
    sendJson(res, 200, *cfg_.releaseManifest);
}

void Backend::releaseArchive(const Req& req, Res& res) {
    // A package host answers anyone: the archive is public and signed.
    if (!cfg_.releaseArchive || req.matches[1] != cfg_.releaseArchiveName)
        return sendError(res, 404, "No such release archive.");
    std::shared_ptr<const std::string> bytes = cfg_.releaseArchive;
    const std::optional<size_t> truncate = takeTruncation(req);
    if (!truncate) {
        res.set_content(*bytes, "application/octet-stream");
        return;
    }
    const size_t cut = std::min(*truncate, bytes->size());
    res.set_content_provider(
        bytes->size(), "application/octet-stream",
        [bytes, cut](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= cut)
                return false; // the connection closes short of the declared length
            sink.write(bytes->data() + offset, std::min(length, cut - offset));
            return true;
        });
}

std::optional<size_t> Backend::takeTruncation(const Req& req) {
    std::lock_guard<std::mutex> lock(faultsMu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->truncate && it->method == req.method && it->path == req.path) {
            const size_t cut = *it->truncate;
            if (--it->times <= 0)
                faults_.erase(it);
            return cut;
        }
    }
    return std::nullopt;
}

} // namespace backend
