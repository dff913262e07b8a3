#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace steward {

struct StewardAccount {
    QString userID;
    QString email;
    std::optional<QString> displayName;

    bool operator==(const StewardAccount&) const = default;
};

struct StoredSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    StewardAccount account;

    bool operator==(const StoredSession& other) const;

    // From the reply object of a successful authentication request; `now`
    // plus "expires_in" (3600 when missing) gives the expiry.
    static std::optional<StoredSession> fromAuthReply(const QJsonObject& reply,
                                                      const QDateTime& now);

    // The form kept in the keyring: one compact JSON object with
    // "accessToken", "refreshToken", "expiresAt" (seconds since
    // 2001-01-01 00:00:00 UTC) and "account".
    QByteArray toVaultForm() const;
    static std::optional<StoredSession> fromVaultForm(const QByteArray& data);
};

// A failed sign-in, account creation or refresh, with the text the form shows.
struct AccountError {
    enum class Kind {
        weakPassword,
        server,
        badCredentials,
        emailNotConfirmed,
        alreadyRegistered,
        offline
    };
    Kind kind;
    QString message; // the payload of weakPassword and server

    QString description() const;
    bool operator==(const AccountError&) const = default;

    static AccountError offline() { return {Kind::offline, {}}; }
    static AccountError server(const QString& text) { return {Kind::server, text}; }

    // Classifies a refused authentication request by its status and body.
    static AccountError fromReply(int status, const QJsonObject& body);
};

// The name the signed-in person is shown by (`pagetext::shownName`): on the
// Account section and on their own entries in the circle's activity.
std::optional<QString> shownName(const std::optional<StewardAccount>& account);

} // namespace steward
