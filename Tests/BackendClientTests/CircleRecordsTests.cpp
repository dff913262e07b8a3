/*
 * Checks the parsing beneath the circle's reads without any store or transport: internet dates,
 * rows decoded into records, and the test for a UUID. Decoding is all or nothing, so a single bad
 * row leaves an empty optional instead of a shorter list. Most tests are tables in which an absent
 * optional stands for input that must be refused, and each row is traced by its name or text.
 */
#include "CircleRig.h"

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

TEST(CircleRecords, DatesFollowTheInternetDateForm) {
    struct Case {
        const char* text;
        std::optional<qint64> msUtc;
    };
    const qint64 base = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toMSecsSinceEpoch();
    // Offsets are folded into UTC, so 04:04:05+01:00 equals base, and digits beyond milliseconds
    // are cut, so .123456 adds 123. Seconds, the T and an offset are required, and the offset
    // needs its colon; lower-case t and z pass.
    const std::vector<Case> cases = {
        {"2026-01-02T03:04:05.250Z", base + 250},
        {"2026-01-02T04:04:05+01:00", base},
        {"2026-01-02T03:04:05.123456+00:00", base + 123},
        {"2026-01-02t03:04:05z", base},
        {"2026-01-02", std::nullopt},
        {"2026-01-02T03:04:05", std::nullopt},
        {"2026-01-02T03:04Z", std::nullopt},
        {"2026-13-02T03:04:05Z", std::nullopt},
        {"2026-01-02 03:04:05Z", std::nullopt},
        {"2026-01-02T03:04:05+0100", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseInternetDate(QString::fromLatin1(c.text));
        // Stops the test on a mismatch, so *c.msUtc below is read only when it holds a value.
        ASSERT_EQ(parsed.has_value(), c.msUtc.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), *c.msUtc);
        }
    }
}

TEST(CircleRecords, OneBadRowFailsTheWholeAnswer) {
    struct Case {
        const char* name;
        QJsonObject row;
        bool ok;
    };
    // An owner may be null or missing, but a label is required, and a sharing value of another
    // type such as "yes" is an error, not a false.
    QJsonObject noLabel = deviceRow("d", kA);
    noLabel.remove("label");
    QJsonObject nullOwner = deviceRow("d", QJsonValue::Null);
    QJsonObject wrongShare = deviceRow("d", kA, "yes");
    const std::vector<Case> cases = {
        {"full", deviceRow("d", kA, true), true},
        {"no owner", deviceRow("d", QJsonValue::Undefined), true},
        {"null owner", nullOwner, true},
        {"no label", noLabel, false},
        {"share not a Boolean", wrongShare, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good row goes first, so a failure shows that one bad row also discards the good one.
        const QJsonArray rows{deviceRow("ok", kB), c.row};
        const auto decoded = decodeRows<CircleDevice>(QJsonDocument(rows).toJson());
        EXPECT_EQ(decoded.has_value(), c.ok);
    }
    EXPECT_FALSE(decodeRows<CircleDevice>("{}"));
    EXPECT_FALSE(decodeRows<CircleDevice>("[1]"));
    // An empty array is a good answer: the optional is set and holds no rows.
    EXPECT_TRUE(decodeRows<CircleDevice>("[]"));
}

TEST(CircleRecords, MembersCarryTheirPendingState) {
    struct Case {
        const char* name;
        QJsonObject row;
        std::optional<bool> pending; // absent: the whole answer fails
        std::optional<QString> memberID;
    };
    // An undefined value leaves its key out, which lets the table tell a missing key from an
    // explicit null.
    auto row = [](QJsonValue memberID, QJsonValue pending, const char* role = "steward") {
        QJsonObject r{{"owner_id", kA}, {"email", "pat@example.org"}, {"role", role}};
        if (!memberID.isUndefined())
            r.insert("member_id", memberID);
        if (!pending.isUndefined())
            r.insert("pending", pending);
        return r;
    };
    // A missing flag is derived from the id: no id reads as pending, an id as accepted. A flag of
    // false without an id contradicts itself and fails the answer.
    const std::vector<Case> cases = {
        {"invited, not accepted", row(QJsonValue::Null, true), true, std::nullopt},
        {"accepted", row(kB, false), false, kB},
        {"no flag and no id reads as pending", row(QJsonValue::Undefined, QJsonValue::Undefined),
         true, std::nullopt},
        {"no flag with an id reads as accepted", row(kB, QJsonValue::Undefined), false, kB},
        {"accepted without an id", row(QJsonValue::Null, false), std::nullopt, std::nullopt},
        {"flag not a Boolean", row(QJsonValue::Null, "no"), std::nullopt, std::nullopt},
        {"unknown role", row(kB, false, "owner"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeRows<CircleMember>(QJsonDocument(QJsonArray{c.row}).toJson());
        ASSERT_EQ(decoded.has_value(), c.pending.has_value());
        if (!decoded)
            continue;
        EXPECT_EQ(decoded->at(0).pending, *c.pending);
        EXPECT_EQ(decoded->at(0).memberID, c.memberID);
        EXPECT_EQ(decoded->at(0).toVariant().value("pending").toBool(), *c.pending);
    }
}

TEST(CircleRecords, OnlyUuidsPass) {
    EXPECT_TRUE(looksLikeUuid(kA));
    EXPECT_TRUE(looksLikeUuid(kA.toUpper()));
    // The third text is one digit short, the next has a valid id with more text behind it, and the
    // fifth ends in g, which is no hex digit. A pass needs the whole string to match.
    for (const char* bad : {"", "x", "aaaaaaaa-0000-4000-8000-00000000000",
                            "aaaaaaaa-0000-4000-8000-000000000001&x=1",
                            "aaaaaaaa-0000-4000-8000-00000000000g", "a,b)"}) {
        EXPECT_FALSE(looksLikeUuid(QString::fromLatin1(bad))) << bad;
    }
}

} // namespace
