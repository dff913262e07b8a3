/*
 * Builds JSON rows and drives a CircleStore over a scripted transport. A test calls makeCircle()
 * first, lets answerAll() settle the waiting requests through a responder, and reads targets() to
 * see what was asked. Where a row builder takes a QJsonValue for an optional column, undefined
 * leaves the key out while null is sent as null, so both cases can be tested.
 */
#pragma once

#include "BackendClient/CircleStore.h"
#include "ScriptedBackend.h"

#include <functional>
#include <memory>
#include <vector>

// What the circle store's tests share: ids, rows as the backend sends them,
// and a signed-in account with its circle store.
namespace steward::test {

inline const QString kB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
inline const QString kA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
inline const QString kC = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

// The default for `share` is a null value, not an undefined one: deviceRow("d1", "u") carries
// share_reports_with_circle as null. Pass QJsonValue::Undefined to leave the key out.
inline QJsonObject deviceRow(const QString& id, const QJsonValue& owner,
                             const QJsonValue& share = {}) {
    QJsonObject row{{"id", id},
                    {"label", "Mac " + id},
                    {"platform", "macos"},
                    {"last_heartbeat_at", "2026-01-02T03:04:05.123456+00:00"}};
    if (!owner.isUndefined()) {
        row.insert("owner_id", owner);
    }
    if (!share.isUndefined()) {
        row.insert("share_reports_with_circle", share);
    }
    return row;
}

// The role is "owner" whoever the author is, and rows made without `at` share one creation time,
// so a test about order has to pass its own times.
inline QJsonObject messageRow(const QString& id, const QString& owner, const QString& author,
                              const QString& at = "2026-01-02T03:04:05Z") {
    return {{"id", id},
            {"owner_id", owner},
            {"author_id", author},
            {"author_role", "owner"},
            {"body", "hi " + id},
            {"created_at", at},
            {"device_id", QJsonValue::Null}};
}

inline QJsonObject eventRow(const QString& id) {
    return {{"id", id},         {"device_id", "d1"},  {"category", "dns"},
            {"event_key", "k"}, {"severity", "info"}, {"created_at", "2026-01-02T03:04:05Z"}};
}

// `circle` is built on the raw pointer of the base's `store`. Members of the derived struct are
// destroyed before those of its base, so the circle store goes first.
struct CircleRig : AccountRig {
    std::unique_ptr<CircleStore> circle;
    CircleStore& makeCircle(bool signedIn = true) {
        if (signedIn) {
            makeSignedIn();
        } else {
            make();
        }
        circle = std::make_unique<CircleStore>(store.get());
        return *circle;
    }
    using Responder = std::function<bool(ScriptedTransport::Call&)>;
    // Answers every waiting request (and those the answers cause) in order.
    void answerAll(const Responder& respond) {
        // The count is read anew each round, which is how requests caused by a reply get their
        // turn. A responder returns true when it has dealt with the call itself; false gets the
        // call an empty list with status 200.
        while (transport.unanswered() > 0) {
            auto& call = transport.next();
            if (!respond(call)) {
                call.reply(200, QByteArray("[]"));
            }
        }
    }
    std::vector<QString> targets() const {
        std::vector<QString> out;
        for (const auto& c : transport.calls) {
            out.push_back(c->target());
        }
        return out;
    }
};

inline bool startsWith(const ScriptedTransport::Call& c, const char* prefix) {
    return c.target().startsWith(QLatin1String(prefix));
}

// Only an undefined path drops avatar_path; a null one stays in the row.
inline QJsonObject photoRow(const QString& id, const QJsonValue& email, const QJsonValue& path) {
    QJsonObject row{{"id", id}, {"email", email}};
    if (!path.isUndefined()) {
        row.insert("avatar_path", path);
    }
    return row;
}

} // namespace steward::test
