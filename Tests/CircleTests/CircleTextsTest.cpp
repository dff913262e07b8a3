// Avatar letters and the circle screens' time texts.
#include "Circle/CircleTexts.h"

#include <gtest/gtest.h>

using namespace steward;

namespace {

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

// Each locale's own short forms, and no seconds anywhere: the C locale's own
// short time carries them, so it reads numbers instead.
TEST(CircleTexts, MessageAndReportTimesFollowTheLocale) {
    const QTimeZone utc("UTC");
    const QDateTime at(QDate(2026, 12, 17), QTime(0, 48, 30), Qt::UTC);
    const struct {
        QLocale locale;
        const char* message;
        const char* report;
    } cases[] = {
        {QLocale::c(), "2026-12-17, 00:48", "2026-12-17 at 00:48"},
        {QLocale(QLocale::German, QLocale::Germany), "17.12.26, 00:48", "17.12.26 00:48"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "17/12/2026, 00:48",
         "Dec 17, 2026 at 12:48 AM"},
        {QLocale(QLocale::French, QLocale::France), "17/12/2026, 00:48", "17/12/2026 00:48"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(circletext::messageTime(at, utc, c.locale), c.message)
            << c.locale.name().toStdString();
        EXPECT_EQ(circletext::reportTime(at, utc, c.locale), c.report)
            << c.locale.name().toStdString();
    }
}

// What the app shows by default follows the process's locale settings, C included.
TEST(CircleTexts, TimesReadTheSystemLocale) {
    const QDateTime at(QDate(2026, 12, 17), QTime(0, 48, 30), Qt::UTC);
    const QString shown = circletext::messageTime(at);
    EXPECT_EQ(shown, circletext::messageTime(at, QTimeZone::systemTimeZone(), QLocale::system()));
    EXPECT_FALSE(shown.contains(QStringLiteral(":30")));
}

} // namespace
