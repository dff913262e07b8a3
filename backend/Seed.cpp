// The demo circle: Jordan owns two computers, Sam is Jordan's steward and Alex
// a member. One computer shares its site reports with the circle, the other
// does not, so the demo shows who sees what.
#include "Backend.h"

#include "Crypto.h"

namespace backend {

// Fills the database with a small demo circle and returns the logins and device secrets needed to
// use it. People are created or updated first, because devices, events, reports and messages all
// refer to their ids. If Jordan already owns a device, the run only refreshes passwords and
// acceptances and returns without device entries. Otherwise it adds two devices with a short
// history, on a timeline that starts three hours before now.
SeedResult Backend::seed(const std::string& password) {
    // std::mutex is not recursive, so createUser and acceptInvitation, called below with the lock
    // held, must not take mu_ themselves.
    std::lock_guard<std::mutex> lock(mu_);
    // One transaction covers all the writes below, so each of the two returns needs its own
    // commit.
    Transaction tx(db_);
    SeedResult result;
    struct Person {
        const char* role;
        const char* email;
        const char* name;
    };
    // The order matters: result.accounts is filled in the same order, and later code takes index 0
    // as the owner and index 1 as the steward.
    const Person people[] = {{"user", "jordan@example.org", "Jordan"},
                             {"steward", "sam@example.org", "Sam"},
                             {"member", "alex@example.org", "Alex"}};
    for (const auto& p : people) {
        auto rows = db_.query("SELECT id FROM users WHERE email = ?", {std::string(p.email)});
        std::string id;
        if (rows.empty()) {
            id = createUser(p.email, password, std::string(p.name), true);
        } else {
            // Seeding again keeps the data and makes the printed password the valid one.
            id = *asText(rows[0][0]);
            db_.run("UPDATE users SET password_hash = ?, confirmed = 1 WHERE id = ?",
                    {crypto::hashPassword(password, cfg_.passwordIterations), id});
        }
        result.accounts.push_back({p.role, p.email, password, id});
    }
    // These references point into result.accounts, so nothing may be added to that vector from
    // here on; a reallocation would leave them dangling.
    const std::string& jordan = result.accounts[0].userId;
    const std::string& sam = result.accounts[1].userId;

    // Sam and Alex have accepted Jordan's invitation (also on a database
    // seeded before acceptances were kept).
    auto acceptAll = [&] {
        // Starts at 1 because index 0 is Jordan, who does the inviting.
        for (size_t i = 1; i < result.accounts.size(); ++i)
            acceptInvitation(jordan, result.accounts[i].userId);
    };
    // One device is enough to count as already seeded. The stored secrets are hashes, so
    // result.devices stays empty on this path.
    if (!db_.query("SELECT 1 FROM devices WHERE owner_id = ?", {jordan}).empty()) {
        acceptAll();
        tx.commit();
        return result;
    }
    // Minute 0 is three hours ago, so at(170) is ten minutes ago. Minutes above 180 would lie in
    // the future.
    int64_t t = clock_.nowMicros() - 3LL * 3600 * 1000000;
    auto at = [&](int64_t minutes) { return isoTime(t + minutes * 60 * 1000000); };

    struct DeviceSeed {
        const char* label;
        bool shares;
    };
    const DeviceSeed devices[] = {{"Jordan's Laptop", true}, {"Jordan's Desktop", false}};
    std::vector<std::string> deviceIds;
    // The bound is written out, so a third entry in devices also needs a change here. The index
    // doubles as the creation minute.
    for (size_t i = 0; i < 2; ++i) {
        std::string id = crypto::newUuid();
        // The plain secret leaves only through result.devices; the table receives its SHA-256
        // hash.
        std::string secret = crypto::randomToken(32);
        db_.run("INSERT INTO devices(id, label, platform, owner_id, last_heartbeat_at, "
                "share_reports_with_circle, created_at, secret_hash) VALUES(?, ?, 'linux', ?, ?, "
                "?, ?, ?)",
                {id, std::string(devices[i].label), jordan, at(170), int64_t(devices[i].shares),
                 at(static_cast<int64_t>(i)), crypto::sha256Hex(secret)});
        db_.run("INSERT INTO circle_members(device_id, email, role, created_at) VALUES(?, "
                "'sam@example.org', 'steward', ?), (?, 'alex@example.org', 'member', ?)",
                {id, at(2), id, at(2)});
        deviceIds.push_back(id);
        result.devices.push_back({{"label", devices[i].label}, {"id", id}, {"secret", secret}});
    }
    acceptAll();
    struct EventSeed {
        // An index into deviceIds, which follows the order of devices: 0 is the laptop, 1 the
        // desktop.
        size_t device;
        const char* key;
        const char* severity;
        const char* message;
        int64_t minute;
    };
    // The times tell one story: the pause at minute 60 lasts the 30 minutes its message names,
    // until the resume at 90, and the chat starts at 95.
    const EventSeed events[] = {{0, "steward-armed", "info", nullptr, 5},
                                {1, "steward-armed", "info", nullptr, 6},
                                {0, "protection-paused", "warning", "Paused for 30 minutes", 60},
                                {0, "protection-resumed", "info", nullptr, 90},
                                {1, "safesearch-on", "info", nullptr, 120},
                                {1, "watchdog-tamper", "critical", "hosts file edited", 150}};
    for (const auto& e : events)
        db_.run("INSERT INTO events(id, device_id, category, event_key, severity, message, "
                "created_at) VALUES(?, ?, 'protection', ?, ?, ?, ?)",
                {crypto::newUuid(), deviceIds[e.device], std::string(e.key),
                 std::string(e.severity), e.message ? Value(std::string(e.message)) : Value(),
                 at(e.minute)});
    struct ReportSeed {
        size_t device;
        const char* domain;
        const char* note;
        int64_t minute;
    };
    // One report for each device, so the sharing laptop and the non-sharing desktop both have
    // something to show or hold back.
    const ReportSeed reports[] = {{0, "docs.example.com", "Needed for work", 70},
                                  {1, "recipes.example.net", nullptr, 130}};
    for (const auto& r : reports)
        db_.run("INSERT INTO site_reports(id, device_id, domain, note, source, created_at) "
                "VALUES(?, ?, ?, ?, 'user', ?)",
                {crypto::newUuid(), deviceIds[r.device], std::string(r.domain),
                 r.note ? Value(std::string(r.note)) : Value(), at(r.minute)});
    struct MessageSeed {
        // Chooses author_id and author_role together, so the two cannot disagree. The conversation
        // belongs to Jordan whoever writes.
        bool fromOwner;
        const char* body;
        int64_t minute;
    };
    const MessageSeed messages[] = {{false, "Saw the pause earlier. How are you doing?", 95},
                                    {true, "Better now, thanks for checking in.", 100},
                                    {false, "Proud of you. Call me tonight if you like.", 105}};
    for (const auto& m : messages)
        db_.run("INSERT INTO messages(id, device_id, owner_id, author_id, author_role, body, "
                "created_at) VALUES(?, NULL, ?, ?, ?, ?, ?)",
                {crypto::newUuid(), jordan, m.fromOwner ? jordan : sam,
                 std::string(m.fromOwner ? "owner" : "partner"), std::string(m.body),
                 at(m.minute)});
    tx.commit();
    return result;
}

} // namespace backend
