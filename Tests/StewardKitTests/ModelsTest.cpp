/*
 * Pins down the JSON form and the small derived answers of the model records. Reading is driven by
 * a table in which each row carries a text and a function that parses it as one record type and
 * may inspect the result. Writing is checked by turning records into JSON and back, so both
 * directions must agree on key names and on how absent values look. The remaining tests build
 * records directly and check status answers, time boundaries, raw enumeration texts, equality and
 * hashing.
 */
#include "StewardKit/ModelsJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace steward {
namespace {

QByteArray json(const char* text) {
    return QByteArray(text);
}

// One row per JSON rule: the record type is chosen by `read`, which answers
// whether the text reads and lets the row probe the result.
struct JsonCase {
    const char* name;
    // Not owned. The status rows point into std::string locals, which must outlive the table.
    const char* text;
    std::function<bool(const QByteArray&)> read;
};

// Without a probe, a successful read is enough. The checks run in this order so that the probe is
// called just when there is a value to look at.
template <typename T>
std::function<bool(const QByteArray&)> reads(std::function<bool(const T&)> probe = {}) {
    return [probe](const QByteArray& text) {
        const std::optional<T> value = fromJsonText<T>(text);
        return value.has_value() && (!probe || probe(*value));
    };
}

// Passes on whatever makes the read fail, be it broken JSON, a missing key or a wrong type. A row
// should therefore have a single fault, or it can pass for the wrong reason.
template <typename T> std::function<bool(const QByteArray&)> fails() {
    return [](const QByteArray& text) { return !fromJsonText<T>(text).has_value(); };
}

// A printf format whose one placeholder sits just before the closing brace. It leaves out version,
// installedBy and safeSearchEnabled so that a row can add them without making a duplicate key.
const char* kStatus =
    R"({"installed":true,"watchdogLoaded":true,"httpPageLoaded":false,"httpsPageLoaded":false,)"
    R"("hostsApplied":true,"blockedDomainCount":42,"caTrusted":false,"adBlockEnabled":true,)"
    R"("unlock":{"phase":"pending","minutesRemaining":30}%s})";

// The extra text must be empty or start with a comma, because it follows the unlock object
// directly. With an empty one the result is the plain status.
std::string status(const char* extra) {
    // snprintf cuts the text at 1023 characters plus the terminator, so a much longer extra would
    // yield broken JSON and not an overflow.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, kStatus, extra);
    return buffer;
}

TEST(ModelsJson, ReadingRules) {
    // These are named locals because the rows below keep only their c_str() pointers; a temporary
    // would be gone before the loop reads it.
    const std::string statusPlain = status("");
    const std::string statusSafeSearchOn = status(R"(,"safeSearchEnabled":"on")");
    const std::string statusNullVersion = status(R"(,"version":null,"installedBy":"ana")");
    const std::string statusBadUnlock = status("");
    // What the rows establish: a required key that is missing or null fails the whole record,
    // while an optional one that is missing or null reads as unset. The relay's members list is
    // lenient too and becomes empty in both cases. Unknown keys are ignored, and key names must
    // match exactly, so requestedAt does not stand in for requested_at. Types are not converted: 1
    // is no boolean and "2" no number, but 2.0 counts as the whole number 2 where 3.5 is refused.
    const std::vector<JsonCase> cases = {
        {"relay without members",
         R"({"enrolled":true,"partners":["a@x.test"],"verificationSentTo":[]})",
         reads<RelayState>([](const RelayState& r) { return r.members.isEmpty() && r.enrolled; })},
        {"relay members null",
         R"({"enrolled":false,"partners":[],"members":null,"verificationSentTo":["b@x.test"]})",
         reads<RelayState>([](const RelayState& r) {
             return r.members.isEmpty() && r.verificationSentTo == QList<QString>{"b@x.test"};
         })},
        {"relay without partners", R"({"enrolled":true,"verificationSentTo":[]})",
         fails<RelayState>()},
        {"relay members not strings",
         R"({"enrolled":true,"partners":[],"members":[1],"verificationSentTo":[]})",
         fails<RelayState>()},
        {"removal minimal", R"({"id":"r1","kind":"disable","requested_at":"t","immediate":false})",
         reads<RemovalRequest>([](const RemovalRequest& r) {
             // With no outcome key the request counts as open, and the missing reason stays unset
             // instead of becoming an empty string.
             return r.isOpen() && r.kind == RemovalRequest::Kind::disable && !r.reason;
         })},
        {"removal without immediate", R"({"id":"r1","kind":"remove","requested_at":"t"})",
         fails<RemovalRequest>()},
        {"removal kind pause", R"({"id":"r1","kind":"pause","requested_at":"t","immediate":true})",
         fails<RemovalRequest>()},
        {"removal requested_at null",
         R"({"id":"r1","kind":"remove","requested_at":null,"immediate":true})",
         fails<RemovalRequest>()},
        {"removal outcome null",
         R"({"id":"r1","kind":"remove","requested_at":"t","immediate":true,"outcome":null})",
         reads<RemovalRequest>([](const RemovalRequest& r) { return r.isOpen(); })},
        {"removal camelCase key",
         R"({"id":"r1","kind":"remove","requestedAt":"t","immediate":true})",
         fails<RemovalRequest>()},
        {"removal extra created_at",
         R"({"id":"r1","kind":"remove","requested_at":"t","immediate":true,"created_at":"x"})",
         reads<RemovalRequest>()},
        {"removal disable_hours 3.5",
         R"({"id":"r1","kind":"disable","requested_at":"t","immediate":true,"disable_hours":3.5})",
         fails<RemovalRequest>()},
        {"removal disable_hours 2.0 is whole",
         R"({"id":"r1","kind":"disable","requested_at":"t","immediate":true,"disable_hours":2.0})",
         reads<RemovalRequest>([](const RemovalRequest& r) { return r.disableHours == 2; })},
        {"removal disable_hours string",
         R"({"id":"r1","kind":"disable","requested_at":"t","immediate":true,"disable_hours":"2"})",
         fails<RemovalRequest>()},
        {"removal immediate as 1",
         R"({"id":"r1","kind":"remove","requested_at":"t","immediate":1})",
         fails<RemovalRequest>()},
        {"removal outcome of wrong type",
         R"({"id":"r1","kind":"remove","requested_at":"t","immediate":true,"outcome":true})",
         fails<RemovalRequest>()},
        {"status plain", statusPlain.c_str(), reads<StewardStatus>([](const StewardStatus& s) {
             // The first condition tests that the optional is unset. One holding false would fail
             // it, so "not reported" stays distinct from "off".
             return !s.safeSearchEnabled && s.blockedDomainCount == 42 &&
                    s.unlock.phase == UnlockState::Phase::pending &&
                    s.unlock.minutesRemaining == 30;
         })},
        {"status safeSearchEnabled on", statusSafeSearchOn.c_str(), fails<StewardStatus>()},
        {"status version null", statusNullVersion.c_str(),
         reads<StewardStatus>([](const StewardStatus& s) {
             // The null leaves version unset without harming the installedBy value beside it.
             return !s.version && s.installedBy == QStringLiteral("ana");
         })},
        {"status not an object", "[1,2]", fails<StewardStatus>()},
        {"status not json", "{", fails<StewardStatus>()},
        {"settings bad category",
         R"({"categories":["adult","Gambling"],"coolingOffHours":24,"configureFirefox":true,"enableHTTPSBlockPage":false})",
         fails<InstallSettings>()},
        {"settings empty categories",
         R"({"categories":[],"coolingOffHours":24,"configureFirefox":true,"enableHTTPSBlockPage":false})",
         reads<InstallSettings>([](const InstallSettings& s) { return s.categories.isEmpty(); })},
        {"settings hours above int64",
         R"({"categories":[],"coolingOffHours":9223372036854775808,"configureFirefox":true,"enableHTTPSBlockPage":false})",
         fails<InstallSettings>()},
        {"settings hours at int64 max",
         R"({"categories":[],"coolingOffHours":9223372036854775807,"configureFirefox":true,"enableHTTPSBlockPage":false})",
         reads<InstallSettings>([](const InstallSettings& s) {
             // The largest qint64 must arrive exactly. Going through a double would round
             // 9223372036854775807 up to 9223372036854775808, the value that the row above expects
             // to be refused.
             return s.coolingOffHours == std::numeric_limits<qint64>::max();
         })},
        {"settings negative hours",
         R"({"categories":["social"],"coolingOffHours":-5,"configureFirefox":false,"enableHTTPSBlockPage":true})",
         reads<InstallSettings>([](const InstallSettings& s) {
             // Reading checks the type of the hours and not their range, so code that uses the
             // record can meet a negative number.
             return s.coolingOffHours == -5 && s.categories == QList{BlockCategory::social};
         })},
        {"settings boolean as 0",
         R"({"categories":[],"coolingOffHours":1,"configureFirefox":0,"enableHTTPSBlockPage":false})",
         fails<InstallSettings>()},
        {"message detail null", R"({"id":"1","ts":"t","event":"e","detail":null,"status":"sent"})",
         fails<MessageEntry>()},
        {"message extra level",
         R"({"id":"1","ts":"t","event":"e","detail":"d","status":"sent","level":"x"})",
         reads<MessageEntry>(
             [](const MessageEntry& m) { return m.detail == QStringLiteral("d"); })},
        {"blocked app", R"({"id":"org.example.Chat.desktop","name":"Chat"})", reads<BlockedApp>()},
        {"blocked app name number", R"({"id":"a.b","name":5})", fails<BlockedApp>()},
        {"unlock unknown phase", R"({"phase":"Locked","minutesRemaining":0})",
         fails<UnlockState>()},
    };
    for (const JsonCase& c : cases) {
        // EXPECT keeps the loop going after a failure, and the name tells which row it was.
        EXPECT_TRUE(c.read(json(c.text))) << c.name;
    }
}

TEST(ModelsJson, WritingLeavesAbsentOptionalsOutAndRoundTrips) {
    // Filled by position, so inserting or moving a field in StewardStatus shifts the values here.
    // The two nullopt entries are installedBy and safeSearchEnabled, and the true just before the
    // unlock state is youtubeCommentsOn.
    StewardStatus s{true,
                    std::nullopt,
                    QStringLiteral("1.2"),
                    true,
                    false,
                    false,
                    true,
                    7,
                    false,
                    false,
                    std::nullopt,
                    true,
                    {UnlockState::Phase::locked, 0}};
    const QJsonObject o = toJson(s).toObject();
    // An unset optional must have no key at all; a null written in its place would make contains()
    // true.
    EXPECT_FALSE(o.contains(QStringLiteral("safeSearchEnabled")));
    EXPECT_FALSE(o.contains(QStringLiteral("installedBy")));
    // A missing key gives an undefined value, which differs from true, so this checks presence and
    // type together.
    EXPECT_EQ(o.value(QStringLiteral("youtubeCommentsOn")), QJsonValue(true));
    // Goes through text and not just the object, so that the writer and the parser are both part
    // of the round trip.
    const auto back = fromJsonText<StewardStatus>(toJsonText(o));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, QStringLiteral("1.2"));
    EXPECT_EQ(back->youtubeCommentsOn, true);

    // Empty lists are written as [] and not left out, unlike unset optionals.
    RelayState relay{true, {QStringLiteral("p@x.test")}, {}, {}};
    const QJsonObject r = toJson(relay).toObject();
    EXPECT_TRUE(r.value(QStringLiteral("members")).isArray());
    EXPECT_TRUE(r.value(QStringLiteral("verificationSentTo")).isArray());

    RemovalRequest q{QStringLiteral("id"),
                     RemovalRequest::Kind::disable,
                     std::nullopt,
                     QStringLiteral("2026-01-01T00:00:00Z"),
                     QStringLiteral("approved"),
                     std::nullopt,
                     4,
                     true,
                     QStringLiteral("applied"),
                     std::nullopt};
    const QJsonObject qo = toJson(q).toObject();
    // keys() returns the names sorted, hence the alphabetical list. Of the ten values given above
    // three are unset, which leaves seven keys.
    EXPECT_EQ(qo.keys(), (QStringList{"device_result", "disable_hours", "id", "immediate", "kind",
                                      "outcome", "requested_at"}));
    // Compares an optional with a plain record, so a failed read shows up as unequal and needs no
    // separate check.
    EXPECT_EQ(fromJsonText<RemovalRequest>(toJsonText(qo)), q);

    InstallSettings settings{{BlockCategory::adult, BlockCategory::fakenews}, 48, true, false};
    const auto settingsBack = fromJsonText<InstallSettings>(toJsonText(toJson(settings)));
    ASSERT_TRUE(settingsBack);
    // List equality includes order, so the categories must come back in the order they were
    // written.
    EXPECT_EQ(settingsBack->categories, settings.categories);
    EXPECT_EQ(settingsBack->coolingOffHours, 48);
}

// Shows which field each answer rests on. isOpen looks at whether an outcome is present,
// wasRejected at the device result, and isApplied needs the exact pair "approved" and "applied",
// so "Approved" does not count. The answers are not exclusive: a request with no outcome but a
// "rejected" device result is both open and rejected. Nor do they cover everything, as an approved
// request without a device result gives false for all three.
TEST(Models, RemovalRequestDerivedAnswers) {
    struct Case {
        std::optional<QString> outcome;
        std::optional<QString> deviceResult;
        bool open, applied, rejected;
    } cases[] = {
        {std::nullopt, std::nullopt, true, false, false},
        {"approved", std::nullopt, false, false, false},
        {"approved", "applied", false, true, false},
        {"Approved", "applied", false, false, false},
        {"approved", "rejected", false, false, true},
        {std::nullopt, "rejected", true, false, true},
        {"denied", "applied", false, false, false},
    };
    for (const Case& c : cases) {
        RemovalRequest r{QStringLiteral("id"),
                         RemovalRequest::Kind::remove,
                         std::nullopt,
                         QStringLiteral("t"),
                         c.outcome,
                         std::nullopt,
                         std::nullopt,
                         false,
                         c.deviceResult,
                         std::nullopt};
        EXPECT_EQ(r.isOpen(), c.open);
        EXPECT_EQ(r.isApplied(), c.applied);
        EXPECT_EQ(r.wasRejected(), c.rejected);
    }
}

// The window includes its start and excludes its end. With bounds at 1000 s and 2000 s, it is
// scheduled at 999.999, running from 1000 through 1999.999 and ended at 2000.
TEST(Models, PauseWindowBoundaries) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    const PauseWindow w{start, end};
    EXPECT_TRUE(w.isScheduled(start.addMSecs(-1)));
    EXPECT_TRUE(w.isRunning(start));
    EXPECT_FALSE(w.isScheduled(start));
    EXPECT_TRUE(w.isRunning(end.addMSecs(-1)));
    EXPECT_FALSE(w.isRunning(end));
    EXPECT_TRUE(w.hasEnded(end));
    // Starts at 2000 and ends at 1000, so no moment is both at or after the start and before the
    // end. The times probe before, on, between and after the two bounds.
    const PauseWindow backwards{end, start};
    for (qint64 t : {500, 1000, 1500, 2000, 2500}) {
        EXPECT_FALSE(backwards.isRunning(QDateTime::fromSecsSinceEpoch(t, Qt::UTC))) << t;
    }
}

TEST(Models, EnumerationsAndEquality) {
    // The order is part of the check, so rearranging the categories fails here even if none is
    // lost.
    EXPECT_EQ(allBlockCategories(), (QList{BlockCategory::adult, BlockCategory::gambling,
                                           BlockCategory::social, BlockCategory::fakenews}));
    EXPECT_EQ(defaultBlockCategories(), QList{BlockCategory::adult});
    EXPECT_EQ(title(BlockCategory::fakenews), QStringLiteral("Fake news"));
    EXPECT_EQ(blockCategoryFromRaw(QStringLiteral("social")), BlockCategory::social);
    // Raw texts are matched exactly, without trimming or case folding.
    EXPECT_FALSE(blockCategoryFromRaw(QStringLiteral(" social")));
    EXPECT_FALSE(stewardModeFromRaw(QStringLiteral("Keeper")));
    // The raw text differs from the enumerator's name, and both directions must keep using
    // "keeper".
    EXPECT_EQ(stewardModeFromRaw(QStringLiteral("keeper")), StewardMode::honorKeeper);
    EXPECT_EQ(rawValue(StewardMode::honorKeeper), QStringLiteral("keeper"));

    const BlockedApp a{QStringLiteral("chat.desktop"), QStringLiteral("Chat")};
    const BlockedApp b{QStringLiteral("chat.desktop"), QStringLiteral("Chat 2")};
    // The same id with another name is a different app, so equality covers both fields.
    EXPECT_FALSE(a == b);
    // The same visible text in two encodings: one code point for the accented letter, or a plain e
    // followed by a combining accent. Equality must see through this.
    const BlockedApp composed{QStringLiteral("caf\u00e9.desktop"), QStringLiteral("Caf\u00e9")};
    const BlockedApp decomposed{QStringLiteral("cafe\u0301.desktop"), QStringLiteral("Cafe\u0301")};
    EXPECT_EQ(composed, decomposed);
    // Equal values need equal hashes, or QSet could store both forms as separate entries.
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    QSet<BlockedApp> set{composed, decomposed, a, b};
    // Four values go in, and the composed and decomposed ones collapse into one.
    EXPECT_EQ(set.size(), 3);
}

} // namespace
} // namespace steward
