#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace steward {

// Row ids the backend issues are UUIDs. Any id put into a REST filter or a
// storage path must look like one: the ids come from other people's rows and
// are inserted unencoded, so anything else could rewrite the query.
bool looksLikeUuid(const QString& id);

// An RFC 3339 internet date-time: full date, "T", time with seconds,
// optional fraction, and "Z" or an offset. Nothing else is accepted.
std::optional<QDateTime> parseInternetDate(const QString& text);

struct CircleDevice {
    QString id;
    QString label;
    QString platform;
    std::optional<QString> ownerID;
    std::optional<QDateTime> lastHeartbeatAt;
    std::optional<bool> shareReports;

    bool operator==(const CircleDevice&) const = default;
    static std::optional<CircleDevice> fromJson(const QJsonObject& row);
    QVariantMap toVariant() const;
};

struct CircleMessage {
    QString id;
    std::optional<QString> deviceID;
    std::optional<QString> ownerID;
    QString authorID;
    QString authorRole;
    QString body;
    QDateTime createdAt;

    bool operator==(const CircleMessage&) const = default;
    static std::optional<CircleMessage> fromJson(const QJsonObject& row);
    QVariantMap toVariant() const;
};

struct CircleEvent {
    QString id;
    QString deviceID;
    QString category;
    QString eventKey;
    QString severity;
    std::optional<QString> message;
    QDateTime createdAt;

    bool operator==(const CircleEvent&) const = default;
    static std::optional<CircleEvent> fromJson(const QJsonObject& row);
    QVariantMap toVariant() const;
};

struct SiteReport {
    QString id;
    QString deviceID;
    QString domain;
    std::optional<QString> note;
    QString source;
    QDateTime createdAt;

    bool operator==(const SiteReport&) const = default;
    static std::optional<SiteReport> fromJson(const QJsonObject& row);
    QVariantMap toVariant() const;
};

struct CircleProfile {
    QString id;
    std::optional<QString> displayName;
    std::optional<QString> email;

    bool operator==(const CircleProfile&) const = default;
    static std::optional<CircleProfile> fromJson(const QJsonObject& row);
};

// Someone an owner named as steward or member. A person who has not accepted
// yet is pending: the owner knows only the address typed (no member id), and
// the person sees nothing of the owner but this invitation.
struct CircleMember {
    QString ownerID;
    QString email;
    QString role; // "steward" or "member"
    std::optional<QString> memberID;
    bool pending = true;

    bool operator==(const CircleMember&) const = default;
    static std::optional<CircleMember> fromJson(const QJsonObject& row);
    QVariantMap toVariant() const;
};

// The read of circle_members: the owner's own people, invitations naming the
// user, and the accepted people of the circles the user supports.
inline constexpr const char* kCircleMembersQuery =
    "/circle_members?select=owner_id,email,role,member_id,pending&order=created_at.asc";

// An address one of the user's own devices named after the user approved
// it: it invites nobody until the user approves it, in this role, or removes it.
struct WaitingAddress {
    QString deviceID;
    QString label; // the naming device's
    QString email;
    QString role; // "steward" or "member"

    bool operator==(const WaitingAddress&) const = default;
    static std::optional<WaitingAddress> fromJson(const QJsonObject& row);
};

inline constexpr const char* kWaitingAddressesQuery =
    "/waiting_addresses?select=device_id,label,email,role&order=created_at.asc";

struct PhotoProfile {
    QString id;
    std::optional<QString> email;
    std::optional<QString> avatarPath;

    static std::optional<PhotoProfile> fromJson(const QJsonObject& row);
};

struct SignedLink {
    std::optional<QString> path;
    std::optional<QString> signedURL;
    std::optional<QString> error;

    static std::optional<SignedLink> fromJson(const QJsonObject& row);
};

// A whole answer: a JSON array of rows, every one of which decodes.
template <typename Row> std::optional<QList<Row>> decodeRows(const QByteArray& body);

} // namespace steward
