/*
 * Converts the protection records to and from JSON. On reading, a Reader wraps one JSON object,
 * and a record's fromJson pulls its keys through required or optional, then checks ok() once
 * before handing the record out. Plain values and lists go through specializations of
 * Reader::read, while enums and nested records go back through fromJson, so a bad value deep
 * inside fails the outermost record too. Writing mirrors this with the toJson overloads, and the
 * text functions add parsing and compact output, including the removal state line. A key must be
 * spelled the same in both directions to survive a round trip.
 */
#include "StewardKit/ModelsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace steward {
namespace {

// Reads the keys of one JSON object; the first error sticks and makes every
// later read a no-op, so a record is either read whole or not at all.
class Reader {
public:
    // toObject() gives an empty object for a value of another type, so ok_ has to record the
    // difference: a real empty object is a valid start for a record whose keys are all optional.
    explicit Reader(const QJsonValue& value) : ok_(value.isObject()), object_(value.toObject()) {}

    bool ok() const { return ok_; }

    // On failure this returns a value-initialized T, which can pass for real data (0, false, an
    // empty text, the first enumerator). Use no result before ok() has been checked.
    template <typename T> T required(const char* key) {
        T out{};
        if (ok_) {
            const QJsonValue v = object_.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull() || !read(v, out)) {
                ok_ = false;
            }
        }
        return out;
    }

    // An empty result has two meanings: the key is absent or null, which is fine, or a read has
    // failed, which clears ok_. Only ok() tells them apart.
    template <typename T> std::optional<T> optional(const char* key) {
        if (!ok_) {
            return std::nullopt;
        }
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        T out{};
        if (!read(v, out)) {
            ok_ = false;
            return std::nullopt;
        }
        return out;
    }

    // Fallback for types without a specialization below, here the enums and UnlockState. A refusal
    // leaves `out` untouched. A new specialization must be declared before the first use that
    // would instantiate the template for its type, as the language requires.
    template <typename T> static bool read(const QJsonValue& v, T& out) {
        std::optional<T> parsed = fromJson<T>(v);
        if (!parsed) {
            return false;
        }
        out = std::move(*parsed);
        return true;
    }

private:
    bool ok_;
    QJsonObject object_;
};

template <> bool Reader::read(const QJsonValue& v, bool& out) {
    if (!v.isBool()) {
        return false;
    }
    out = v.toBool();
    return true;
}

// isDouble() holds for whole and fractional numbers alike, so wholeness needs its own test after
// it.
template <> bool Reader::read(const QJsonValue& v, qint64& out) {
    if (!v.isDouble()) {
        return false;
    }
    // toInteger answers its default unless the number is whole and fits qint64;
    // two different defaults tell a real value from a refusal.
    const qint64 a = v.toInteger(0);
    // For 2.5 the two calls give 0 and 1, so the number is refused; for 0 both give 0, and for 24
    // both give 24.
    const qint64 b = v.toInteger(1);
    if (a != b) {
        return false;
    }
    out = a;
    return true;
}

template <> bool Reader::read(const QJsonValue& v, QString& out) {
    if (!v.isString()) {
        return false;
    }
    out = v.toString();
    return true;
}

// Collects into a local list and moves it out only at the end, so a bad element never leaves `out`
// half filled. An empty array is accepted and gives an empty list.
template <typename T> bool readList(const QJsonValue& v, QList<T>& out) {
    if (!v.isArray()) {
        return false;
    }
    const QJsonArray array = v.toArray();
    QList<T> list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        T item{};
        if (!Reader::read(element, item)) {
            return false;
        }
        list.append(std::move(item));
    }
    out = std::move(list);
    return true;
}

template <> bool Reader::read(const QJsonValue& v, QList<QString>& out) {
    return readList(v, out);
}
template <> bool Reader::read(const QJsonValue& v, QList<BlockCategory>& out) {
    return readList(v, out);
}

// Checks the JSON type before the lookup, because toString() would turn a number or null into an
// empty text and hide the wrong type.
template <typename Enum>
std::optional<Enum> enumFromJson(const QJsonValue& v,
                                 std::optional<Enum> (*fromRaw)(const QString&)) {
    if (!v.isString()) {
        return std::nullopt;
    }
    return fromRaw(v.toString());
}

// Leaves the key out instead of writing null. Reader::optional treats both alike, so an absent
// value reads back as absent.
template <typename T> void putOptional(QJsonObject& o, const char* key, const std::optional<T>& v) {
    if (v) {
        o.insert(QLatin1String(key), *v);
    }
}

QJsonArray stringArray(const QList<QString>& list) {
    QJsonArray array;
    for (const QString& s : list) {
        array.append(s);
    }
    return array;
}

} // namespace

template <> std::optional<BlockCategory> fromJson(const QJsonValue& v) {
    return enumFromJson(v, &blockCategoryFromRaw);
}
template <> std::optional<StewardMode> fromJson(const QJsonValue& v) {
    return enumFromJson(v, &stewardModeFromRaw);
}
template <> std::optional<UnlockState::Phase> fromJson(const QJsonValue& v) {
    return enumFromJson(v, &unlockPhaseFromRaw);
}
template <> std::optional<RemovalRequest::Kind> fromJson(const QJsonValue& v) {
    return enumFromJson(v, &removalKindFromRaw);
}

// Braced initializers run left to right and fill the fields by position, so these reads must
// follow the struct's declared order. Swapping the two bool lines would still compile and exchange
// their meanings. The same holds for the other records built this way below.
template <> std::optional<InstallSettings> fromJson(const QJsonValue& v) {
    Reader r(v);
    InstallSettings s{
        r.required<QList<BlockCategory>>("categories"),
        r.required<qint64>("coolingOffHours"),
        r.required<bool>("configureFirefox"),
        r.required<bool>("enableHTTPSBlockPage"),
    };
    return r.ok() ? std::optional(s) : std::nullopt;
}

template <> std::optional<UnlockState> fromJson(const QJsonValue& v) {
    Reader r(v);
    UnlockState s{r.required<UnlockState::Phase>("phase"), r.required<qint64>("minutesRemaining")};
    return r.ok() ? std::optional(s) : std::nullopt;
}

// Many neighbouring fields share a type, so a field added to StewardStatus needs its read at the
// same position here. The nested unlock object goes through its own fromJson, and if it is refused
// the whole status is refused.
template <> std::optional<StewardStatus> fromJson(const QJsonValue& v) {
    Reader r(v);
    StewardStatus s{
        r.required<bool>("installed"),         r.optional<QString>("installedBy"),
        r.optional<QString>("version"),        r.required<bool>("watchdogLoaded"),
        r.required<bool>("httpPageLoaded"),    r.required<bool>("httpsPageLoaded"),
        r.required<bool>("hostsApplied"),      r.required<qint64>("blockedDomainCount"),
        r.required<bool>("caTrusted"),         r.required<bool>("adBlockEnabled"),
        r.optional<bool>("safeSearchEnabled"), r.optional<bool>("youtubeCommentsOn"),
        r.required<UnlockState>("unlock"),
    };
    return r.ok() ? std::optional(s) : std::nullopt;
}

template <> std::optional<MessageEntry> fromJson(const QJsonValue& v) {
    Reader r(v);
    MessageEntry e{r.required<QString>("id"), r.required<QString>("ts"),
                   r.required<QString>("event"), r.required<QString>("detail"),
                   r.required<QString>("status")};
    return r.ok() ? std::optional(e) : std::nullopt;
}

template <> std::optional<BlockedApp> fromJson(const QJsonValue& v) {
    Reader r(v);
    BlockedApp a{r.required<QString>("id"), r.required<QString>("name")};
    return r.ok() ? std::optional(a) : std::nullopt;
}

// Filled by field name, unlike the records above, so the order of the reads does not decide which
// field gets which value.
template <> std::optional<RelayState> fromJson(const QJsonValue& v) {
    Reader r(v);
    RelayState s;
    s.enrolled = r.required<bool>("enrolled");
    s.partners = r.required<QList<QString>>("partners");
    // A missing or null "members" becomes an empty list, while a missing "partners" fails the
    // record. A "members" value that is present but not a list of texts still fails it.
    s.members = r.optional<QList<QString>>("members").value_or(QList<QString>{});
    s.verificationSentTo = r.required<QList<QString>>("verificationSentTo");
    s.deviceID = r.optional<QString>("deviceID");
    s.deviceLabel = r.optional<QString>("deviceLabel");
    return r.ok() ? std::optional(s) : std::nullopt;
}

template <> std::optional<RemovalRequest> fromJson(const QJsonValue& v) {
    // Keys are visited in the record's declared key order.
    Reader r(v);
    // Value-initialized so that `kind` and `immediate` hold defined values before they are read.
    // The keys made of several words use underscores here, unlike the camel case of the other
    // records.
    RemovalRequest q{};
    q.id = r.required<QString>("id");
    q.kind = r.required<RemovalRequest::Kind>("kind");
    q.reason = r.optional<QString>("reason");
    q.outcome = r.optional<QString>("outcome");
    q.immediate = r.required<bool>("immediate");
    q.requestedAt = r.required<QString>("requested_at");
    q.decidedAt = r.optional<QString>("decided_at");
    q.disableHours = r.optional<qint64>("disable_hours");
    q.deviceResult = r.optional<QString>("device_result");
    q.deviceDetail = r.optional<QString>("device_detail");
    return r.ok() ? std::optional(q) : std::nullopt;
}

// Combines parsing and decoding into one answer: the caller gets nothing for broken text and for a
// well-formed but unfit record, with no way to tell which it was.
template <typename T> std::optional<T> fromJsonText(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    if (doc.isObject()) {
        return fromJson<T>(doc.object());
    }
    // A document that is not an object is passed on as an array. The record types instantiated
    // below all start with a Reader, which refuses it.
    return fromJson<T>(QJsonValue(doc.array()));
}

// The template body lives in this file, so other files can link only against the types listed
// here. A new record type needs its own line, or its callers fail at link time.
template std::optional<InstallSettings> fromJsonText(const QByteArray&);
template std::optional<UnlockState> fromJsonText(const QByteArray&);
template std::optional<StewardStatus> fromJsonText(const QByteArray&);
template std::optional<MessageEntry> fromJsonText(const QByteArray&);
template std::optional<BlockedApp> fromJsonText(const QByteArray&);
template std::optional<RelayState> fromJsonText(const QByteArray&);
template std::optional<RemovalRequest> fromJsonText(const QByteArray&);

QJsonValue toJson(BlockCategory value) {
    return rawValue(value);
}
QJsonValue toJson(StewardMode value) {
    return rawValue(value);
}
QJsonValue toJson(UnlockState::Phase value) {
    return rawValue(value);
}
QJsonValue toJson(RemovalRequest::Kind value) {
    return rawValue(value);
}

// The categories go out as an array of their raw texts in list order, the form that the
// QList<BlockCategory> read expects back.
QJsonValue toJson(const InstallSettings& s) {
    QJsonArray categories;
    for (BlockCategory c : s.categories) {
        categories.append(rawValue(c));
    }
    return QJsonObject{
        {QStringLiteral("categories"), categories},
        {QStringLiteral("coolingOffHours"), s.coolingOffHours},
        {QStringLiteral("configureFirefox"), s.configureFirefox},
        {QStringLiteral("enableHTTPSBlockPage"), s.enableHTTPSBlockPage},
    };
}

QJsonValue toJson(const UnlockState& s) {
    return QJsonObject{{QStringLiteral("phase"), rawValue(s.phase)},
                       {QStringLiteral("minutesRemaining"), s.minutesRemaining}};
}

// Required keys are always written; the four optional ones are added afterwards only when they
// hold a value. QJsonObject keeps its keys sorted, so the order of insertion does not affect the
// text.
QJsonValue toJson(const StewardStatus& s) {
    QJsonObject o{
        {QStringLiteral("installed"), s.installed},
        {QStringLiteral("watchdogLoaded"), s.watchdogLoaded},
        {QStringLiteral("httpPageLoaded"), s.httpPageLoaded},
        {QStringLiteral("httpsPageLoaded"), s.httpsPageLoaded},
        {QStringLiteral("hostsApplied"), s.hostsApplied},
        {QStringLiteral("blockedDomainCount"), s.blockedDomainCount},
        {QStringLiteral("caTrusted"), s.caTrusted},
        {QStringLiteral("adBlockEnabled"), s.adBlockEnabled},
        {QStringLiteral("unlock"), toJson(s.unlock)},
    };
    putOptional(o, "installedBy", s.installedBy);
    putOptional(o, "version", s.version);
    putOptional(o, "safeSearchEnabled", s.safeSearchEnabled);
    putOptional(o, "youtubeCommentsOn", s.youtubeCommentsOn);
    return o;
}

QJsonValue toJson(const MessageEntry& e) {
    return QJsonObject{{QStringLiteral("id"), e.id},
                       {QStringLiteral("ts"), e.ts},
                       {QStringLiteral("event"), e.event},
                       {QStringLiteral("detail"), e.detail},
                       {QStringLiteral("status"), e.status}};
}

QJsonValue toJson(const BlockedApp& a) {
    return QJsonObject{{QStringLiteral("id"), a.id}, {QStringLiteral("name"), a.name}};
}

// "members" is written even when the list is empty, although reading would also accept its
// absence.
QJsonValue toJson(const RelayState& s) {
    QJsonObject o{{QStringLiteral("enrolled"), s.enrolled},
                  {QStringLiteral("partners"), stringArray(s.partners)},
                  {QStringLiteral("members"), stringArray(s.members)},
                  {QStringLiteral("verificationSentTo"), stringArray(s.verificationSentTo)}};
    putOptional(o, "deviceID", s.deviceID);
    putOptional(o, "deviceLabel", s.deviceLabel);
    return o;
}

// These key names must stay identical to those in fromJson<RemovalRequest>. A misspelled optional
// key would be ignored on reading and its value lost without an error, while a misspelled required
// one would fail the record.
QJsonValue toJson(const RemovalRequest& q) {
    QJsonObject o{{QStringLiteral("id"), q.id},
                  {QStringLiteral("kind"), rawValue(q.kind)},
                  {QStringLiteral("immediate"), q.immediate},
                  {QStringLiteral("requested_at"), q.requestedAt}};
    putOptional(o, "reason", q.reason);
    putOptional(o, "outcome", q.outcome);
    putOptional(o, "decided_at", q.decidedAt);
    putOptional(o, "disable_hours", q.disableHours);
    putOptional(o, "device_result", q.deviceResult);
    putOptional(o, "device_detail", q.deviceDetail);
    return o;
}

// QJsonDocument holds only an object or an array at its top level, so these two go straight in and
// other values take the detour below.
QByteArray toJsonText(const QJsonValue& value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    // A bare value: wrap it in an array and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text "keeper" becomes ["keeper"], 10 bytes long; taking 8 bytes from position 1 leaves
    // "keeper" with its quotes.
    return text.mid(1, text.size() - 2);
}

// Broken text, a top level that is not an object, a missing or null request and an undecodable
// request all give nothing, so an empty answer does not prove that the service wrote null.
std::optional<RemovalRequest> removalFromStateText(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue request = doc.object().value(QLatin1String("request"));
    if (request.isUndefined() || request.isNull()) {
        return std::nullopt;
    }
    return fromJson<RemovalRequest>(request);
}

// Without a request the key is still written, as {"request":null}. Compact output escapes line
// breaks inside texts, so the newline added at the end is the only one.
QByteArray removalStateText(const std::optional<RemovalRequest>& request) {
    QJsonObject top;
    top.insert(QStringLiteral("request"),
               request ? toJson(*request) : QJsonValue(QJsonValue::Null));
    return toJsonText(top) + '\n';
}

} // namespace steward
