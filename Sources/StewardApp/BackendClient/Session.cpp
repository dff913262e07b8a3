/*
 * Turns backend replies into sessions and errors, and sessions into the bytes kept in the keyring
 * and back. Parsing is all or nothing: a session comes out when the required fields have the
 * expected JSON types, and otherwise the caller gets nullopt. A refused request goes through
 * AccountError::fromReply, which picks a kind, and description() then gives the text to show.
 * Nothing here keeps state between calls.
 */
#include "BackendClient/Session.h"

#include "Support/PageText.h"

#include <QJsonDocument>
#include <QStringList>

namespace steward {
namespace {

// The keyring form counts time from the start of 2001, UTC.
constexpr qint64 kReferenceEpochOffsetMs = 978'307'200'000;

// Tells a missing or non-string value (nullopt) apart from an empty string, which is returned as
// it is.
std::optional<QString> jsonText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

// The expiry is compared as milliseconds since 1970, so one instant held in local time and in UTC
// counts as equal.
bool StoredSession::operator==(const StoredSession& other) const {
    return accessToken == other.accessToken && refreshToken == other.refreshToken &&
           expiresAt.toMSecsSinceEpoch() == other.expiresAt.toMSecsSinceEpoch() &&
           account == other.account;
}

std::optional<StoredSession> StoredSession::fromAuthReply(const QJsonObject& reply,
                                                          const QDateTime& now) {
    const auto access = jsonText(reply, QStringLiteral("access_token"));
    const auto refresh = jsonText(reply, QStringLiteral("refresh_token"));
    if (!access || !refresh) {
        return std::nullopt;
    }
    const QJsonValue userValue = reply.value(QStringLiteral("user"));
    // The account fields are read from "user", or from the top level of the reply when that isn't
    // an object.
    const QJsonObject user = userValue.isObject() ? userValue.toObject() : reply;
    const auto id = jsonText(user, QStringLiteral("id"));
    if (!id) {
        return std::nullopt;
    }
    StoredSession session;
    session.accessToken = *access;
    session.refreshToken = *refresh;
    session.account.userID = *id;
    // Of the account fields only the id is required; a missing email becomes empty text and a
    // missing display name stays unset.
    session.account.email = jsonText(user, QStringLiteral("email")).value_or(QString());
    const QJsonValue metadata = user.value(QStringLiteral("user_metadata"));
    if (metadata.isObject()) {
        session.account.displayName = jsonText(metadata.toObject(), QStringLiteral("display_name"));
    }
    const QJsonValue expiresIn = reply.value(QStringLiteral("expires_in"));
    const double seconds = expiresIn.isDouble() ? expiresIn.toDouble() : 3600.0;
    // With `now` at 12:00:00, an expires_in of 1800 gives 12:30:00, and a missing or non-number
    // value gives 13:00:00.
    session.expiresAt = now.addMSecs(qint64(seconds * 1000.0));
    return session;
}

QByteArray StoredSession::toVaultForm() const {
    QJsonObject acc{{QStringLiteral("userID"), account.userID},
                    {QStringLiteral("email"), account.email}};
    // The key is left out rather than written as null; fromVaultForm accepts either.
    if (account.displayName) {
        acc.insert(QStringLiteral("displayName"), *account.displayName);
    }
    // Moves the time from the 1970 base to the 2001 base and to seconds: 978,307,260,000 ms is
    // stored as 60.0. fromVaultForm reverses both steps, so the two must change together.
    const double expires = double(expiresAt.toMSecsSinceEpoch() - kReferenceEpochOffsetMs) / 1000.0;
    const QJsonObject object{{QStringLiteral("accessToken"), accessToken},
                             {QStringLiteral("refreshToken"), refreshToken},
                             {QStringLiteral("expiresAt"), expires},
                             {QStringLiteral("account"), acc}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> StoredSession::fromVaultForm(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    const auto access = jsonText(object, QStringLiteral("accessToken"));
    const auto refresh = jsonText(object, QStringLiteral("refreshToken"));
    const QJsonValue expires = object.value(QStringLiteral("expiresAt"));
    const QJsonValue acc = object.value(QStringLiteral("account"));
    if (!access || !refresh || !expires.isDouble() || !acc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject accObject = acc.toObject();
    const auto userID = jsonText(accObject, QStringLiteral("userID"));
    const auto email = jsonText(accObject, QStringLiteral("email"));
    const QJsonValue name = accObject.value(QStringLiteral("displayName"));
    // An absent or null name is accepted, but one of another type rejects the whole session,
    // unlike in fromAuthReply, which ignores it.
    if (!userID || !email || !(name.isUndefined() || name.isNull() || name.isString())) {
        return std::nullopt;
    }
    StoredSession session;
    session.accessToken = *access;
    session.refreshToken = *refresh;
    session.expiresAt = QDateTime::fromMSecsSinceEpoch(
        qint64(expires.toDouble() * 1000.0) + kReferenceEpochOffsetMs, Qt::UTC);
    session.account.userID = *userID;
    session.account.email = *email;
    if (name.isString()) {
        session.account.displayName = name.toString();
    }
    return session;
}

// weakPassword and server show the text they carry; the other kinds have fixed wording, so
// fromReply leaves their message empty.
QString AccountError::description() const {
    switch (kind) {
    case Kind::weakPassword:
    case Kind::server:
        return message;
    case Kind::badCredentials:
        return QStringLiteral("That email and password don't match an account.");
    case Kind::emailNotConfirmed:
        return QStringLiteral("Check your email and confirm your address first.");
    case Kind::alreadyRegistered:
        return QStringLiteral("An account already exists for that email. Try signing in.");
    case Kind::offline:
        return QStringLiteral("Couldn't reach Steward. Your protection is unaffected.");
    }
    return message;
}

// Tries the most specific sign first: the error_code, then phrases in the message, then the bare
// status. A 400 saying "User already registered" is thus alreadyRegistered, not badCredentials,
// while a 500 with an empty body ends as server with "Something went wrong (500)."
AccountError AccountError::fromReply(int status, const QJsonObject& body) {
    QString message;
    bool found = false;
    // The first key holding a string wins, so "error" is used only when the three before it are
    // absent.
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        if (const auto text = jsonText(body, QString::fromLatin1(key))) {
            message = *text;
            found = true;
            break;
        }
    }
    if (!found) {
        message = QStringLiteral("Something went wrong (%1).").arg(status);
    }
    // A code not listed here isn't final; it falls through to the phrase and status tests.
    if (const auto code = jsonText(body, QStringLiteral("error_code"))) {
        if (*code == QLatin1String("invalid_credentials")) {
            return {Kind::badCredentials, {}};
        }
        if (*code == QLatin1String("email_not_confirmed")) {
            return {Kind::emailNotConfirmed, {}};
        }
        if (*code == QLatin1String("user_already_exists") ||
            *code == QLatin1String("email_exists")) {
            return {Kind::alreadyRegistered, {}};
        }
        if (*code == QLatin1String("weak_password")) {
            return {Kind::weakPassword, message};
        }
    }
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("already registered")) ||
        lower.contains(QLatin1String("already been registered"))) {
        return {Kind::alreadyRegistered, {}};
    }
    if (lower.contains(QLatin1String("confirm"))) {
        return {Kind::emailNotConfirmed, {}};
    }
    if (lower.contains(QLatin1String("password")) && lower.contains(QLatin1String("least"))) {
        return {Kind::weakPassword, message};
    }
    // This has to stay after the phrase tests, or it would claim every 400 before they were tried.
    if (status == 400 || status == 401) {
        return {Kind::badCredentials, {}};
    }
    return {Kind::server, message};
}

std::optional<QString> shownName(const std::optional<StewardAccount>& account) {
    return account ? pagetext::shownName(account->displayName, account->email) : std::nullopt;
}

} // namespace steward
