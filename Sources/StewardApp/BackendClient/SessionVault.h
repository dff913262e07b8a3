#pragma once

#include "BackendClient/Session.h"

#include <QObject>

#include <functional>
#include <optional>

namespace steward {

// Keeps the one signed-in session across restarts. Answers may come at once
// or later from the event loop; operations take effect in the order made.
// `done` never runs once `context` is gone.
class SessionVault {
public:
    virtual ~SessionVault() = default;
    virtual void load(QObject* context, std::function<void(std::optional<StoredSession>)> done) = 0;
    // Status 0 is success; -50 means the session could not be encoded.
    virtual void save(const StoredSession& session, QObject* context,
                      std::function<void(int status)> done) = 0;
    virtual void clear() = 0;
};

// The session in the desktop's Secret Service keyring (service
// "app.orvalen.steward", key "supabase-session"). Where no keyring answers,
// saving fails with the keyring library's error code; the session is never
// written anywhere in the clear.
class KeyringSessionVault final : public SessionVault {
public:
    static constexpr const char* kService = "app.orvalen.steward";
    static constexpr const char* kKey = "supabase-session";

    void load(QObject* context, std::function<void(std::optional<StoredSession>)> done) override;
    void save(const StoredSession& session, QObject* context,
              std::function<void(int status)> done) override;
    void clear() override;
};

} // namespace steward
