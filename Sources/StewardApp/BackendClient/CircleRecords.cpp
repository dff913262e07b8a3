/*
 * Turns the backend's JSON answers into typed rows, and several of those rows into QVariantMaps
 * for display. decodeRows parses a body and hands each array element to the row type's fromJson,
 * which pulls its fields through a RowReader. The reader remembers a failure instead of stopping
 * at it, and finish turns that memory into an empty result. One bad row therefore rejects the
 * whole answer, so callers get a complete list or nothing.
 */
#include "BackendClient/CircleRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace steward {
namespace {

// Reads the fields of one row; any required field that is missing, null or
// of the wrong type marks the whole row as bad.
class RowReader {
public:
    explicit RowReader(const QJsonObject& row) : row_(row) {}
    bool ok() const { return ok_; }

    QString text(const char* key) {
        // A missing key yields an undefined value, which fails the string test just like null or a
        // number. The empty string returned then is a filler that finish discards.
        const QJsonValue v = row_.value(QLatin1String(key));
        if (!v.isString()) {
            ok_ = false;
        }
        return v.toString();
    }
    std::optional<QString> optionalText(const char* key) {
        const QJsonValue v = row_.value(QLatin1String(key));
        // Absent and null both mean "no value" and leave the row good. A value of another type,
        // such as a number, still spoils it.
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        if (!v.isString()) {
            ok_ = false;
        }
        return v.toString();
    }
    QDateTime date(const char* key) {
        const QJsonValue v = row_.value(QLatin1String(key));
        const auto parsed = v.isString() ? parseInternetDate(v.toString()) : std::nullopt;
        if (!parsed) {
            ok_ = false;
            return {};
        }
        return *parsed;
    }
    std::optional<QDateTime> optionalDate(const char* key) {
        const QJsonValue v = row_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        // Once a value is present it must parse, so a malformed optional date fails the row rather
        // than reading as absent.
        return date(key);
    }
    std::optional<bool> optionalBool(const char* key) {
        const QJsonValue v = row_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        // No conversion is attempted: the number 1 or the string "true" fails the row.
        if (!v.isBool()) {
            ok_ = false;
        }
        return v.toBool();
    }

private:
    // Held by reference, so the row must outlive the reader.
    const QJsonObject& row_;
    // Goes from true to false and never back, so the order of the reads doesn't affect the
    // verdict.
    bool ok_ = true;
};

// Call this after the last read, because it looks at the reader's verdict at that moment.
template <typename T> std::optional<T> finish(const RowReader& reader, T value) {
    if (!reader.ok()) {
        return std::nullopt;
    }
    return value;
}

// An empty optional becomes an invalid QVariant, which QML sees as undefined rather than as an
// empty string.
QVariant variant(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// Checks the shape alone: hex digits in groups of 8-4-4-4-12, in either case. Version and variant
// digits are not examined.
bool looksLikeUuid(const QString& id) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                       "[0-9A-Fa-f]{12}$"));
    return pattern.match(id).hasMatch();
}

// The result is in UTC whatever offset was written. For example, "2024-03-01T12:30:45.5+02:00"
// gives 500 ms and an offset of 7200 seconds, so it returns 10:30:45.500 UTC.
std::optional<QDateTime> parseInternetDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?"
                       "(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Pads or cuts the fraction to three digits: "5" becomes 500, "05" becomes 050, and "123456"
    // is truncated to 123.
    const int ms =
        m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, '0').left(3).toInt();
    // QTime rejects second 60, so it is held at 59 here and the missing second is added back
    // below. The clamp would also hide 61 to 99, hence the separate test on second.
    const QTime time(hour, minute, std::min(second, 59), ms);
    if (!date.isValid() || !time.isValid() || second > 60) {
        return std::nullopt;
    }
    int offset = 0;
    // Group 8 holds the "Z". When it is empty the pattern guarantees a sign, hours and minutes:
    // "-05:30" gives (18000 + 1800) * -1 = -19800 seconds.
    if (m.captured(8).isEmpty()) {
        const int oh = m.captured(10).toInt();
        const int om = m.captured(11).toInt();
        if (oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = (oh * 3600 + om * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offset);
    // 23:59:60 was built as 23:59:59, so this step carries it into 00:00:00 of the following day.
    if (second == 60) {
        result = result.addSecs(1); // a leap second reads as the next second
    }
    return result.toUTC();
}

std::optional<CircleDevice> CircleDevice::fromJson(const QJsonObject& row) {
    RowReader r(row);
    // The values fill the struct by position, so they must follow its field order. Swapping two
    // strings would still compile and silently mix up the fields.
    CircleDevice d{r.text("id"),
                   r.text("label"),
                   r.text("platform"),
                   r.optionalText("owner_id"),
                   r.optionalDate("last_heartbeat_at"),
                   r.optionalBool("share_reports_with_circle")};
    return finish(r, d);
}

QVariantMap CircleDevice::toVariant() const {
    // These keys are the names display code looks up, and they differ from the column names:
    // share_reports_with_circle becomes shareReports.
    return {{"id", id},
            {"label", label},
            {"platform", platform},
            {"ownerID", variant(ownerID)},
            {"lastHeartbeatAt", lastHeartbeatAt ? QVariant(*lastHeartbeatAt) : QVariant()},
            {"shareReports", shareReports ? QVariant(*shareReports) : QVariant()}};
}

std::optional<CircleMessage> CircleMessage::fromJson(const QJsonObject& row) {
    RowReader r(row);
    // A message may lack a device and an owner, but an author, a role, a body and a time are
    // required.
    CircleMessage m{r.text("id"),        r.optionalText("device_id"), r.optionalText("owner_id"),
                    r.text("author_id"), r.text("author_role"),       r.text("body"),
                    r.date("created_at")};
    return finish(r, m);
}

QVariantMap CircleMessage::toVariant() const {
    return {{"id", id},
            {"deviceID", variant(deviceID)},
            {"ownerID", variant(ownerID)},
            {"authorID", authorID},
            {"authorRole", authorRole},
            {"body", body},
            {"createdAt", createdAt}};
}

std::optional<CircleEvent> CircleEvent::fromJson(const QJsonObject& row) {
    RowReader r(row);
    // Unlike a message, an event must name its device; just its message text may be absent.
    CircleEvent e{r.text("id"),        r.text("device_id"), r.text("category"),
                  r.text("event_key"), r.text("severity"),  r.optionalText("message"),
                  r.date("created_at")};
    return finish(r, e);
}

QVariantMap CircleEvent::toVariant() const {
    return {{"id", id},
            {"deviceID", deviceID},
            {"category", category},
            {"eventKey", eventKey},
            {"severity", severity},
            {"message", variant(message)},
            {"createdAt", createdAt}};
}

std::optional<SiteReport> SiteReport::fromJson(const QJsonObject& row) {
    RowReader r(row);
    SiteReport s{r.text("id"),           r.text("device_id"), r.text("domain"),
                 r.optionalText("note"), r.text("source"),    r.date("created_at")};
    return finish(r, s);
}

QVariantMap SiteReport::toVariant() const {
    return {{"id", id},         {"deviceID", deviceID},
            {"domain", domain}, {"note", variant(note)},
            {"source", source}, {"createdAt", createdAt}};
}

std::optional<CircleProfile> CircleProfile::fromJson(const QJsonObject& row) {
    RowReader r(row);
    CircleProfile p{r.text("id"), r.optionalText("display_name"), r.optionalText("email")};
    return finish(r, p);
}

std::optional<WaitingAddress> WaitingAddress::fromJson(const QJsonObject& row) {
    RowReader r(row);
    WaitingAddress w{r.text("device_id"), r.text("label"), r.text("email"), r.text("role")};
    // A missing role was read as an empty string, so it is refused here already, before finish
    // sees the reader's failure.
    if (w.role != QLatin1String("steward") && w.role != QLatin1String("member")) {
        return std::nullopt;
    }
    return finish(r, w);
}

std::optional<CircleMember> CircleMember::fromJson(const QJsonObject& row) {
    RowReader r(row);
    // The fifth field, pending, is left at its default because its value depends on memberID,
    // which has to be read first.
    CircleMember m{r.text("owner_id"), r.text("email"), r.text("role"),
                   r.optionalText("member_id")};
    // Without the flag, someone with no member id has not accepted.
    m.pending = r.optionalBool("pending").value_or(!m.memberID);
    if (m.role != QLatin1String("steward") && m.role != QLatin1String("member")) {
        return std::nullopt;
    }
    // An accepted person always has an id; a row claiming otherwise is not trusted.
    if (!m.pending && !m.memberID) {
        return std::nullopt;
    }
    return finish(r, m);
}

QVariantMap CircleMember::toVariant() const {
    return {{"ownerID", ownerID},
            {"email", email},
            {"role", role},
            {"memberID", variant(memberID)},
            {"pending", pending}};
}

std::optional<PhotoProfile> PhotoProfile::fromJson(const QJsonObject& row) {
    RowReader r(row);
    PhotoProfile p{r.text("id"), r.optionalText("email"), r.optionalText("avatar_path")};
    return finish(r, p);
}

std::optional<SignedLink> SignedLink::fromJson(const QJsonObject& row) {
    RowReader r(row);
    // With every field optional, even an empty object decodes. Whoever uses the link has to check
    // which fields are present.
    SignedLink l{r.optionalText("path"), r.optionalText("signedURL"), r.optionalText("error")};
    return finish(r, l);
}

// An empty array gives an empty list, while an unreadable body gives nullopt, so callers can tell
// "no rows" from "no usable answer".
template <typename Row> std::optional<QList<Row>> decodeRows(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON that isn't an array, such as a single error object, is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return std::nullopt;
    }
    QList<Row> rows;
    for (const QJsonValue& value : doc.array()) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        auto row = Row::fromJson(value.toObject());
        if (!row) {
            return std::nullopt;
        }
        rows.append(std::move(*row));
    }
    return rows;
}

// The template's body lives in this file and not in the header, so each row type needs an
// instantiation here. Without one, a new type compiles at the call but fails to link.
template std::optional<QList<CircleDevice>> decodeRows(const QByteArray&);
template std::optional<QList<CircleMessage>> decodeRows(const QByteArray&);
template std::optional<QList<CircleEvent>> decodeRows(const QByteArray&);
template std::optional<QList<SiteReport>> decodeRows(const QByteArray&);
template std::optional<QList<CircleProfile>> decodeRows(const QByteArray&);
template std::optional<QList<PhotoProfile>> decodeRows(const QByteArray&);
template std::optional<QList<CircleMember>> decodeRows(const QByteArray&);
template std::optional<QList<SignedLink>> decodeRows(const QByteArray&);
template std::optional<QList<WaitingAddress>> decodeRows(const QByteArray&);

} // namespace steward
