// Avatar letters and the circle screens' time texts.
#include "Circle/CircleTexts.h"

#include <gtest/gtest.h>

using namespace steward;

namespace {

TEST(CircleTexts, EmailInitials) {
    struct Case {
        const char* address;
        const char* initials;
    };
    const Case cases[] = {
        {"anna.berg@example.org", "AB"},
        {"joe@example.org", "J"},
        {"mary-ann_lee@x.org", "MA"},
        {"._-+@x.org", "?"},
        {"no-at-sign", "NA"},
        {"@x.y", "XY"},
        {"", "?"},
        {"\u00e9lodie+news@x.org", "\u00c9N"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(circletext::emailInitials(QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.initials))
            << c.address;
    }
    // A letter with a combining accent is one letter.
    EXPECT_EQ(circletext::emailInitials(QStringLiteral("e\u0301mile@x.org")),
              QStringLiteral("E\u0301"));
}

TEST(CircleTexts, AccountInitials) {
    struct Case {
        std::optional<QString> name;
        const char* email;
        const char* initials;
    };
    const Case cases[] = {
        {QStringLiteral("Ana Maria Lopez"), "a@x.org", "AM"},
        {QStringLiteral("mary-ann smith"), "a@x.org", "MA"},
        {QStringLiteral("Jordan"), "a@x.org", "J"},
        {std::nullopt, "anna.berg@x.org", "AB"},
        {QStringLiteral(" - "), "a@x.org", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(circletext::accountInitials(c.name, c.email), c.initials) << c.email;
    }
}

TEST(CircleTexts, MessageAndReportTimesShowDateAndTime) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc("UTC");
    const QDateTime at(QDate(2026, 3, 1), QTime(15, 7), Qt::UTC);
    EXPECT_EQ(circletext::messageTime(at, utc, us), "3/1/26, 3:07 PM");
    EXPECT_EQ(circletext::reportTime(at, utc, us), "Mar 1, 2026 at 3:07 PM");
    // The user's zone decides the day.
    EXPECT_EQ(circletext::messageTime(at, QTimeZone("Pacific/Kiritimati"), us), "3/2/26, 5:07 AM");
}

} // namespace
