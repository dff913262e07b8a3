// Test controls under /admin/v1, guarded by the admin secret: canned failures
// for the next matching request, a movable clock, confirming an address and
// the win counter.
#include "Backend.h"

#include "Crypto.h"

namespace backend {

// Writes the 401 reply itself when it returns false, so a handler only has to return. A missing
// header reads as empty text and fails the prefix test, which also makes cutting off the first
// seven characters valid.
bool Backend::adminAllowed(const Req& req, Res& res) {
    std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) != 0 ||
        !crypto::constantTimeEqual(auth.substr(7), cfg_.adminSecret)) {
        sendError(res, 401, "The admin endpoints need the admin secret as Bearer token.");
        return false;
    }
    return true;
}

// Checks the whole description before touching the list, so a refused request leaves the waiting
// faults as they were. Method and path are stored as given, and applyFault compares them exactly.
void Backend::adminAddFault(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    Fault f;
    const Json& b = *body;
    if (!b.contains("method") || !b["method"].is_string() || !b.contains("path") ||
        !b["path"].is_string())
        return sendError(res, 400, "A fault needs \"method\" and \"path\".");
    f.method = b["method"];
    f.path = b["path"];
    if (b.contains("status")) {
        if (!b["status"].is_number_integer() || b["status"] < 100 || b["status"] > 599)
            return sendError(res, 400, "\"status\" must be an HTTP status.");
        f.status = b["status"];
    }
    if (b.contains("body")) {
        if (!b["body"].is_string())
            return sendError(res, 400, "\"body\" is the raw text to answer with.");
        f.body = b["body"].get<std::string>();
    }
    f.malformed = b.value("malformed", false);
    f.drop = b.value("drop", false);
    f.delayMs = b.value("delay_ms", 0);
    // A fault that does not say how often it applies is used up by its first match.
    f.times = b.value("times", 1);
    if (b.contains("truncate")) {
        if (!b["truncate"].is_number_unsigned())
            return sendError(res, 400, "\"truncate\" is the number of bytes to send.");
        f.truncate = b["truncate"].get<size_t>();
    }
    if (f.delayMs < 0 || f.delayMs > 60000 || f.times < 1)
        return sendError(res, 400, "\"delay_ms\" is 0 to 60000 and \"times\" at least 1.");
    // A fault that would change nothing is refused, since it would use up matches without any
    // visible effect. A delay of 0 counts as no delay here.
    if (!f.status && !f.malformed && !f.drop && !f.delayMs && !f.truncate)
        return sendError(res, 400,
                         "Say what to do: status, malformed, drop, delay_ms or truncate.");
    // The faults have a mutex of their own because applyFault reads them before routing, outside
    // the lock that handlers run under.
    std::lock_guard<std::mutex> lock(faultsMu_);
    // The search takes the first match, so faults for the same request are applied in the order
    // they were added.
    faults_.push_back(f);
    res.status = 204;
}

void Backend::adminClearFaults(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    std::lock_guard<std::mutex> lock(faultsMu_);
    faults_.clear();
    res.status = 204;
}

// Time only moves forward. Token expiry and rate windows read the same clock, so advancing by the
// access token's lifetime makes a token issued just before count as expired, without waiting.
void Backend::adminClock(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    // Indexing a key that is absent yields null, which fails the number test, so a missing field
    // and a wrong type get the same 400.
    const Json& s = (*body)["advance_seconds"];
    if (!s.is_number_integer() || s.get<int64_t>() < 0)
        return sendError(res, 400, "\"advance_seconds\" must be a whole number, 0 or more.");
    clock_.advance(s.get<int64_t>());
    sendJson(res, 200, {{"now", now()}});
}

void Backend::adminConfirm(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    const Json& e = (*body)["email"];
    if (!e.is_string())
        return sendError(res, 400, "\"email\" is missing.");
    // The address is normalized as it is at sign-up, or the exact comparison in SQL would miss it.
    // Zero changed rows means no such account.
    if (db_.run("UPDATE users SET confirmed = 1 WHERE email = ?", {normalizeEmail(e)}) == 0)
        return sendError(res, 404, "No account has that address.");
    res.status = 204;
}

// Accepts an invitation on the named person's behalf (tests and the demo seed).
void Backend::adminAccept(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    const Json& owner = (*body)["owner_email"];
    const Json& email = (*body)["email"];
    if (!owner.is_string() || !email.is_string())
        return sendError(res, 400,
                         "Name the circle's owner (\"owner_email\") and the "
                         "person who accepts (\"email\").");
    auto ownerRows = db_.query("SELECT id FROM users WHERE email = ?", {normalizeEmail(owner)});
    auto userRows = db_.query("SELECT id FROM users WHERE email = ?", {normalizeEmail(email)});
    // The emptiness tests come first because the row lookups after them need a row. An unknown
    // account, an address nobody named and an owner accepting their own circle all end in this one
    // 404.
    if (ownerRows.empty() || userRows.empty() ||
        !acceptInvitation(*asText(ownerRows[0][0]), *asText(userRows[0][0])))
        return sendError(res, 404, "That person is not invited to that circle.");
    res.status = 204;
}

// Adds the overall figures up from the per-platform rows. With 5 wins in 2 rows for one platform
// and 3 wins in 1 row for another, total is 8 and requests is 3. An empty table gives no groups,
// so the zeros and the empty object stand.
void Backend::adminWins(const Req& req, Res& res) {
    if (!adminAllowed(req, res))
        return;
    Json out = {{"total", 0}, {"requests", 0}, {"by_platform", Json::object()}};
    for (const auto& r : db_.query("SELECT platform, SUM(wins), COUNT(*) FROM cycle_wins "
                                   "GROUP BY platform ORDER BY platform")) {
        out["by_platform"][*asText(r[0])] = *asInt(r[1]);
        out["total"] = out["total"].get<int64_t>() + *asInt(r[1]);
        out["requests"] = out["requests"].get<int64_t>() + *asInt(r[2]);
    }
    sendJson(res, 200, out);
}

} // namespace backend
