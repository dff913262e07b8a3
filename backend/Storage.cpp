// The private "avatars" bucket under /storage/v1: upload into one's own
// folder, signed links for photos the caller may see, deletion of one's own.
#include "Backend.h"

#include "Crypto.h"
#include "PercentEncoding.h"

#include <algorithm>
#include <regex>

namespace backend {

namespace {
// Stores, links, serves and deletes pictures kept as database rows keyed by bucket and path.
// Upload records the caller as owner, and that owner id later decides who may get a link and who
// may delete. Signing checks the caller's circle and packs the object key and expiry into an HMAC
// token. Fetching needs no login: it recomputes the HMAC and trusts the token's contents only
// after it matches. The signing and fetching sides must therefore derive the same key and build
// the same object key.
constexpr int64_t kMaxLinkLifetime = 365LL * 24 * 3600;
// Shared by signing and deleting. Both error texts spell out the number 100, so they have to
// change with it.
constexpr size_t kMaxPaths = 100;

bool knownBucket(const std::string& bucket) {
    return bucket == "avatars";
}

// The whole path must be 36 lower-case hex digits or hyphens, one slash, and a name of 1 to 128
// characters that starts with a letter or digit. A name like "a.jpg" passes and ".jpg" does not.
// The pattern alone would allow "a..b", hence the second test.
bool safeObjectPath(const std::string& path) {
    static const std::regex shape("[0-9a-f-]{36}/[A-Za-z0-9][A-Za-z0-9._-]{0,127}");
    return std::regex_match(path, shape) && path.find("..") == std::string::npos;
}

} // namespace

// The token is the encoded JSON, a dot, and the encoded HMAC of that encoded text. The HMAC key is
// derived from tokenSecret with a fixed label, which storageFetch repeats; changing either side
// alone invalidates every link.
std::string Backend::signObjectToken(const std::string& key, int64_t exp) {
    std::string payload = crypto::base64url(Json{{"url", key}, {"exp", exp}}.dump());
    std::string storageKey = crypto::hmacSha256(cfg_.tokenSecret, "storage-links");
    return payload + "." + crypto::base64url(crypto::hmacSha256(storageKey, payload));
}

// Answers with one entry per requested path, in request order. A path that cannot be signed gets
// an error entry and does not fail the rest.
void Backend::storageSign(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    std::string bucket = req.matches[1];
    if (!knownBucket(bucket))
        return sendError(res, 404, "Bucket not found");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    const Json& expiresIn = (*body)["expiresIn"];
    const Json& paths = (*body)["paths"];
    // The type test comes first because get would throw on a text or null. A missing key reads as
    // null and ends here too.
    if (!expiresIn.is_number_integer() || expiresIn.get<int64_t>() < 1 ||
        expiresIn.get<int64_t>() > kMaxLinkLifetime)
        return sendError(res, 400, "expiresIn must be a number of seconds up to one year.");
    // Checking every element now lets the loop below call get without a throw halfway. An empty
    // list passes and yields an empty array.
    if (!paths.is_array() || paths.size() > kMaxPaths ||
        !std::all_of(paths.begin(), paths.end(), [](const Json& p) { return p.is_string(); }))
        return sendError(res, 400, "paths must be a list of at most 100 texts.");
    // The circle and the expiry are worked out once, so all links of one request follow the same
    // membership and end at the same second.
    Circle circle = circleOf(*caller);
    int64_t exp = clock_.nowSeconds() + expiresIn.get<int64_t>();
    Json out = Json::array();
    for (const auto& p : paths) {
        std::string path = p.get<std::string>();
        auto rows = db_.query("SELECT owner_id FROM storage_objects WHERE bucket = ? AND path = ?",
                              {bucket, path});
        // The empty test must stay first, since rows[0] is read only when a row exists.
        bool visible = !rows.empty() && std::find(circle.profiles.begin(), circle.profiles.end(),
                                                  *asText(rows[0][0])) != circle.profiles.end();
        if (!visible) {
            // The same answer whether the object is missing or not the caller's to see.
            out.push_back({{"error", "Either the object does not exist or you do not have access "
                                     "to it"},
                           {"path", path},
                           {"signedURL", nullptr}});
            continue;
        }
        // The token signs the plain key, and only the link text is percent-encoded; storageFetch
        // compares against bucket, slash and path.
        std::string key = bucket + "/" + path;
        out.push_back({{"error", nullptr},
                       {"path", path},
                       {"signedURL", "/object/sign/" + percentEncoded(key, "/") +
                                         "?token=" + signObjectToken(key, exp)}});
    }
    sendJson(res, 200, out);
}

// The token is the only permission asked for. Circle membership was settled when the link was
// signed and is not looked up again.
void Backend::storageFetch(const Req& req, Res& res) {
    std::string bucket = req.matches[1];
    std::string path = req.matches[2];
    std::string token = req.get_param_value("token");
    // The base64url alphabet has no dot, so the first one is the boundary between payload and
    // signature.
    size_t dot = token.find('.');
    auto fail = [&] { sendError(res, 400, "InvalidJWT: the link is not valid or has expired."); };
    if (!knownBucket(bucket))
        return sendError(res, 404, "Bucket not found");
    if (dot == std::string::npos)
        return fail();
    std::string payloadText = token.substr(0, dot);
    auto sig = crypto::base64urlDecode(token.substr(dot + 1));
    std::string storageKey = crypto::hmacSha256(cfg_.tokenSecret, "storage-links");
    // The signature is checked over the text as received, before any of it is decoded or parsed.
    if (!sig || !crypto::constantTimeEqual(*sig, crypto::hmacSha256(storageKey, payloadText)))
        return fail();
    auto decoded = crypto::base64urlDecode(payloadText);
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_object test
    // like the null used for failed decoding.
    Json payload = decoded ? Json::parse(*decoded, nullptr, false) : Json();
    // Comparing url ties the token to this one object. The expiry second itself is already too
    // late: with exp 1000, a request at 999 works and one at 1000 fails.
    if (!payload.is_object() || !payload["url"].is_string() ||
        !payload["exp"].is_number_integer() || payload["url"] != bucket + "/" + path ||
        payload["exp"].get<int64_t>() <= clock_.nowSeconds())
        return fail();
    auto rows =
        db_.query("SELECT content_type, data FROM storage_objects WHERE bucket = ? AND path = ?",
                  {bucket, path});
    if (rows.empty())
        return sendError(res, 404, "Object not found");
    res.status = 200;
    res.set_content(std::get<Blob>(rows[0][1]).bytes, asText(rows[0][0])->c_str());
}

void Backend::storageUpload(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    std::string bucket = req.matches[1];
    std::string path = req.matches[2];
    if (!knownBucket(bucket))
        return sendError(res, 404, "Bucket not found");
    // rfind with position 0 is a prefix test, so the folder must equal the caller's id. The
    // pattern alone would accept anyone's folder.
    if (!safeObjectPath(path) || path.rfind(caller->userId + "/", 0) != 0)
        return sendError(res, 403, "Photos can only be uploaded into your own folder.");
    if (req.get_header_value("Content-Type") != "image/jpeg")
        return sendError(res, 415, "Photos are uploaded as image/jpeg.");
    if (req.body.size() > kMaxUpload)
        return sendError(res, 413, "The photo is too large.");
    // The length test guards the indexing. The casts matter where char is signed, since 0xFF would
    // otherwise compare as -1. Only these opening bytes are examined, not the rest of the picture.
    if (req.body.size() < 4 || static_cast<unsigned char>(req.body[0]) != 0xFF ||
        static_cast<unsigned char>(req.body[1]) != 0xD8 ||
        static_cast<unsigned char>(req.body[2]) != 0xFF)
        return sendError(res, 400, "The upload is not a JPEG picture.");
    // An existing object is never overwritten; a changed photo needs a new name or a delete first.
    if (!db_.query("SELECT 1 FROM storage_objects WHERE bucket = ? AND path = ?", {bucket, path})
             .empty())
        return sendError(res, 409, "The resource already exists", {{"statusCode", "409"}});
    db_.run("INSERT INTO storage_objects(bucket, path, owner_id, content_type, data, created_at) "
            "VALUES(?, ?, ?, 'image/jpeg', ?, ?)",
            {bucket, path, caller->userId, Blob{req.body}, now()});
    sendJson(res, 200, {{"Key", bucket + "/" + path}, {"Id", crypto::newUuid()}});
}

// Each entry of prefixes is matched as a full path, despite the key's name, so a folder name alone
// deletes nothing. The answer lists only what was removed; a path given twice appears once,
// because the second delete finds no row.
void Backend::storageDelete(const Req& req, Res& res) {
    auto caller = authenticate(req, res, false);
    if (!caller)
        return;
    std::string bucket = req.matches[1];
    if (!knownBucket(bucket))
        return sendError(res, 404, "Bucket not found");
    auto body = readJsonObject(req, res, kMaxJsonBody);
    if (!body)
        return;
    const Json& prefixes = (*body)["prefixes"];
    if (!prefixes.is_array() || prefixes.size() > kMaxPaths ||
        !std::all_of(prefixes.begin(), prefixes.end(), [](const Json& p) { return p.is_string(); }))
        return sendError(res, 400, "prefixes must be a list of at most 100 texts.");
    Json out = Json::array();
    for (const auto& p : prefixes) {
        // Another user's object is skipped, as if it were not there.
        if (db_.run("DELETE FROM storage_objects WHERE bucket = ? AND path = ? AND owner_id = ?",
                    {bucket, p.get<std::string>(), caller->userId}) > 0)
            out.push_back({{"name", p.get<std::string>()}, {"bucket_id", bucket}});
    }
    sendJson(res, 200, out);
}

} // namespace backend
