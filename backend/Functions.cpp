// The edge functions under /functions/v1: "pair" (pairing codes and the
// phone's side of a claim), "device" (the protection service's side: enrol,
// claim, alerts, reports, heartbeat) and "latest-release".
#include "Backend.h"

#include "Crypto.h"

#include <algorithm>

namespace backend {

namespace {
constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789"; // no look-alikes

std::string newPairCode() {
    std::string bytes = crypto::randomBytes(8);
    std::string code;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4)
            code += '-';
        code += kCodeAlphabet[static_cast<unsigned char>(bytes[i]) % (sizeof kCodeAlphabet - 1)];
    }
    return code;
}

std::string newVerificationCode() {
    std::string bytes = crypto::randomBytes(6);
    std::string code;
    for (unsigned char b : bytes)
        code += static_cast<char>('0' + b % 10);
    return code;
}

std::string normalizeCode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == ' ' || c == '-')
            continue;
        out += static_cast<char>(std::toupper(c));
    }
    return out.size() == 8 ? out.substr(0, 4) + "-" + out.substr(4) : out;
}

std::optional<std::string> textField(const Json& body, const char* key, size_t maxBytes) {
    if (!body.contains(key) || !body[key].is_string() ||
        body[key].get<std::string>().size() > maxBytes)
        return std::nullopt;
    return body[key].get<std::string>();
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
    if (*op == "claim") {
        auto code = textField(*body, "code", 64);
        if (!code)
            return sendError(res, 400, "\"code\" is missing.");
        auto rows = db_.query("SELECT owner_id, kind FROM pair_codes WHERE code = ? AND "
                              "state = 'live' AND expires_at > ?",
                              {normalizeCode(*code), clock_.nowSeconds()});
        if (rows.empty())
            return sendError(res, 404, "That code is not valid any more. Ask for a new one.");
        std::string owner = *asText(rows[0][0]);
        if (asText(rows[0][1]) == "device") {
            auto deviceId = checkDevice(*body, res);
            if (!deviceId)
                return;
            auto current = db_.query("SELECT owner_id FROM devices WHERE id = ?", {*deviceId});
            if (!isNull(current.at(0)[0]) && asText(current[0][0]) != owner)
                return sendError(res, 409, "This device is linked to another account.");
            Transaction tx(db_);
            db_.run("UPDATE devices SET owner_id = ? WHERE id = ?", {owner, *deviceId});
            db_.run("UPDATE pair_codes SET state = 'used' WHERE code = ?", {normalizeCode(*code)});
            tx.commit();
            return sendJson(res, 200, {{"status", "attached"}, {"device_id", *deviceId}});
        }
        std::string claimToken = crypto::randomToken(32);
        std::string verification = newVerificationCode();
        auto label = textField(*body, "label", 200);
        auto platform = textField(*body, "platform", 64);
        Transaction tx(db_);
        db_.run("UPDATE pair_codes SET state = 'used' WHERE code = ?", {normalizeCode(*code)});
        db_.run("INSERT INTO pair_claims(id, code, owner_id, label, platform, verification_code, "
                "token_hash, status, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, 'pending', ?)",
                {crypto::newUuid(), normalizeCode(*code), owner, label ? Value(*label) : Value(),
                 platform ? Value(*platform) : Value(), verification, crypto::sha256Hex(claimToken),
                 now()});
        tx.commit();
        return sendJson(res, 200,
                        {{"status", "pending"},
                         {"claim_token", claimToken},
                         {"verification_code", verification}});
    }
    if (*op == "claim_status") {
        auto token = textField(*body, "claim_token", 128);
        if (!token)
            return sendError(res, 400, "\"claim_token\" is missing.");
        auto rows = db_.query("SELECT id, owner_id, status FROM pair_claims WHERE token_hash = ?",
                              {crypto::sha256Hex(*token)});
        if (rows.empty())
            return sendError(res, 404, "No such sign-in request.");
        std::string status = *asText(rows[0][2]);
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
        std::string code = newPairCode();
        Transaction tx(db_);
        db_.run("UPDATE pair_codes SET state = 'replaced' WHERE owner_id = ? AND kind = ? AND "
                "state = 'live'",
                {me, *kind});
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
        auto rows = db_.query("SELECT code, verification_code, label, platform FROM pair_claims "
                              "WHERE owner_id = ? AND status = 'pending' ORDER BY created_at "
                              "LIMIT 1",
                              {me});
        if (rows.empty())
            return sendJson(res, 200, {{"pending", nullptr}});
        Json pending = {{"code", *asText(rows[0][0])}, {"verification_code", *asText(rows[0][1])}};
        if (auto label = asText(rows[0][2]))
            pending["label"] = *label;
        if (auto platform = asText(rows[0][3]))
            pending["platform"] = *platform;
        return sendJson(res, 200, {{"pending", pending}});
    }
    if (*op == "approve" || *op == "deny") {
        auto code = textField(*body, "code", 64);
        if (!code)
            return sendError(res, 400, "\"code\" is missing.");
        int64_t changed = db_.run(
            "UPDATE pair_claims SET status = ? WHERE owner_id = ? AND "
            "code = ? AND status = 'pending'",
            {std::string(*op == "approve" ? "approved" : "denied"), me, normalizeCode(*code)});
        if (changed == 0)
            return sendError(res, 404, "That sign-in request is no longer waiting.");
        return sendJson(res, 200, {{"ok", true}});
    }
    if (*op == "revoke") {
        Transaction tx(db_);
        db_.run("UPDATE pair_codes SET state = 'revoked' WHERE owner_id = ? AND state = 'live'",
                {me});
        db_.run("UPDATE pair_claims SET status = 'denied' WHERE owner_id = ? AND status = "
                "'pending'",
                {me});
        tx.commit();
        return sendJson(res, 200, {{"ok", true}});
    }
    sendError(res, 400, "Unknown operation \"" + *op + "\".");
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
        auto label = textField(*body, "label", 200);
        auto platform = textField(*body, "platform", 64);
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
        if (body->contains("device_id")) {
            auto checked = checkDevice(*body, res);
            if (!checked)
                return;
            deviceId = *checked;
            if (label)
                db_.run("UPDATE devices SET label = ? WHERE id = ?", {*label, deviceId});
            reply = {{"device_id", deviceId}};
        } else {
            if (!label || !platform)
                return sendError(res, 400, "A new device needs \"label\" and \"platform\".");
            deviceId = crypto::newUuid();
            std::string secret = crypto::randomToken(32);
            db_.run("INSERT INTO devices(id, label, platform, created_at, secret_hash) "
                    "VALUES(?, ?, ?, ?, ?)",
                    {deviceId, *label, *platform, now(), crypto::sha256Hex(secret)});
            reply = {{"device_id", deviceId}, {"device_secret", secret}};
        }
        for (const auto& [email, role] : people)
            db_.run("INSERT INTO circle_members(device_id, email, role, created_at) "
                    "VALUES(?, ?, ?, ?) ON CONFLICT(device_id, email) DO UPDATE SET role = "
                    "excluded.role",
                    {deviceId, email, role, now()});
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
        if (!category || !key || !severity || key->empty())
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
        if (!domain || domain->empty() || !source)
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
