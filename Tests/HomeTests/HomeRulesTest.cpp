/*
 * Checks the rules behind the home view as plain functions: text, counts and buttons worked out
 * from values handed in. The hour and the current time are arguments, so no clock, engine or
 * presenter is needed. Most tests are tables whose rows sit on the edges of a rule, and a failing
 * row is named by its trace. Recording a win is the exception, as it changes stored settings.
 */
#include "Home/HomeRules.h"

#include "StewardKit/Models.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::home;

namespace {

// A fixed instant, so pause windows built around it stay open or closed whenever the tests run.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The id is always "user-1", which the device count test relies on to tell owned devices from
// others. Leaving out the name means the account has no display name.
AccountInput account(const char* email, std::optional<QString> name = std::nullopt) {
    return {QStringLiteral("user-1"), QString::fromUtf8(email), std::move(name)};
}

TEST(HomeGreeting, PartOfDayByHour) {
    // The rows stand on both sides of each change: 11 to 12 for the afternoon and 17 to 18 for the
    // evening, plus the first and last hour of the day.
    const struct {
        int hour;
        const char* text;
    } cases[] = {
        {0, "Good morning, Ana"},    {11, "Good morning, Ana"}, {12, "Good afternoon, Ana"},
        {17, "Good afternoon, Ana"}, {18, "Good evening, Ana"}, {23, "Good evening, Ana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        EXPECT_EQ(greeting(c.hour, account("x@y.z", QStringLiteral("Ana")), QString()),
                  QString::fromUtf8(c.text));
    }
}

TEST(HomeGreeting, NameCandidates) {
    // The order of choice is the account's display name, then its email, then the system name if
    // signed out. Spaces are trimmed and the first word is kept, so "  Ana Lima \t" gives "Ana".
    // An email gives the part before the @, but "@y.z" has nothing there and gives "y.z". With no
    // name at all the comma goes too.
    const struct {
        const char* name;
        std::optional<AccountInput> account;
        const char* fullUserName;
        const char* text;
    } cases[] = {
        {"DisplayNameFirstWord", account("x@y.z", QStringLiteral("  Ana Lima \t")), "Sys User",
         "Good evening, Ana"},
        {"NoDisplayNameUsesEmail", account("jo@y.z"), "Sys User", "Good evening, jo"},
        {"EmptyDisplayNameEmailFromAt", account("@y.z", QString()), "Sys", "Good evening, y.z"},
        {"BlankDisplayNameUsesEmail", account("jo@y.z", QStringLiteral("   ")), "Sys",
         "Good evening, jo"},
        {"SignedOutUsesSystemName", std::nullopt, "Sam Roe", "Good evening, Sam"},
        {"NothingAtAll", std::nullopt, "", "Good evening"},
        {"LeadingSpacesInSystemName", std::nullopt, "  Sam", "Good evening, Sam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(greeting(20, c.account, QString::fromUtf8(c.fullUserName)),
                  QString::fromUtf8(c.text));
    }
}

TEST(HomeDeviceCount, OwnedDevicesOnly) {
    const auto me = account("a@b.c");
    // Four devices, two of them owned by "user-1". The one of another user and the one without an
    // owner are left out, which gives 2; signed out, the list is ignored and the answer is 1.
    const QList<std::optional<QString>> two = {QStringLiteral("user-1"), QStringLiteral("user-2"),
                                               std::nullopt, QStringLiteral("user-1")};
    EXPECT_EQ(deviceCount(std::nullopt, two), 1);
    EXPECT_EQ(deviceCount(me, two), 2);
    EXPECT_EQ(deviceCount(me, {QStringLiteral("USER-1"), std::nullopt}), 1);
    // An empty list still gives 1, as this computer counts even before the list knows it.
    EXPECT_EQ(deviceCount(me, {}), 1);
}

TEST(HomeNotes, DevicesAndBlocked) {
    // Without an installed service the count of 3 does not matter; the note follows the missing
    // setup.
    EXPECT_EQ(deviceNote(false, 3), "not set up yet");
    EXPECT_EQ(deviceNote(true, 1), "this computer");
    EXPECT_EQ(deviceNote(true, 2), "on your account");
    EXPECT_EQ(blockedNote(true), "blocking is paused");
    EXPECT_EQ(blockedNote(false), "sites on the blocklist");
}

TEST(HomeStatusButton, ByStateAndMode) {
    // The healthy base. Each variant below copies it and changes one field, so a different button
    // can only come from that field.
    ProtectionInput ok{true, true, true, 10, std::nullopt, std::nullopt};
    ProtectionInput paused = ok;
    paused.pause = PauseWindow{kNow.addSecs(-5), kNow.addSecs(600)};
    ProtectionInput broken = ok;
    broken.hostsApplied = false;
    ProtectionInput offline{};
    const struct {
        const char* name;
        ProtectionInput in;
        // During the exercise no button is offered, even for a paused or broken computer that
        // would have one at home.
        bool cycle;
        StatusButton::Kind kind;
        const char* title;
        bool primary;
    } cases[] = {
        {"Healthy", ok, false, StatusButton::Kind::none, "", false},
        {"Paused", paused, false, StatusButton::Kind::switchBackOn, "Switch back on", true},
        {"Problem", broken, false, StatusButton::Kind::checkAgain, "Check again", false},
        {"Offline", offline, false, StatusButton::Kind::none, "", false},
        {"PausedInCycle", paused, true, StatusButton::Kind::none, "", false},
        {"ProblemInCycle", broken, true, StatusButton::Kind::none, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusButton b = statusButton(c.in, kNow, c.cycle);
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.title, QString::fromUtf8(c.title));
        EXPECT_EQ(b.primary, c.primary);
    }
}

TEST(HomeMembers, DedupedInOrderWithPendingExact) {
    RelayState relay{true,
                     {QStringLiteral("Ana.Lima@x.org"), QStringLiteral("bo@x.org")},
                     {QStringLiteral("ana.lima@x.org"), QStringLiteral("cy+work@x.org")},
                     {QStringLiteral("bo@x.org"), QStringLiteral("CY+WORK@x.org")}};
    const QList<Member> list = members(relay);
    ASSERT_EQ(list.size(), 3);
    // The initials come from the part before the @, split at a dot or a plus: "Ana.Lima" gives AL,
    // "cy+work" gives CW, and a single word gives one letter.
    EXPECT_EQ(list[0], (Member{QStringLiteral("Ana.Lima@x.org"), QStringLiteral("AL"), false}));
    EXPECT_EQ(list[1], (Member{QStringLiteral("bo@x.org"), QStringLiteral("B"), true}));
    EXPECT_EQ(list[2], (Member{QStringLiteral("cy+work@x.org"), QStringLiteral("CW"), false}));
    EXPECT_TRUE(members(RelayState{false, {}, {}, {}}).isEmpty());
}

TEST(HomeRecordWin, CountsBothAndKeepsUnsentApart) {
    QTemporaryDir dir;
    // A file in a temporary directory keeps the test away from the real settings of the person
    // running it.
    QSettings settings(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    EXPECT_EQ(recordWin(settings), 1);
    EXPECT_EQ(settings.value(kWinsKey).toLongLong(), 1);
    EXPECT_EQ(settings.value(kUnsentWinsKey).toLongLong(), 1);
    // The upload lowered the unsent count in between: the total keeps rising.
    settings.setValue(kUnsentWinsKey, 0);
    // The result is the total, 2, while the unsent count starts again from 0 and reaches 1.
    EXPECT_EQ(recordWin(settings), 2);
    EXPECT_EQ(settings.value(kUnsentWinsKey).toLongLong(), 1);
}

TEST(HomeHeadline, CycleProgressWinsOverProtection) {
    // Steps outside the range still get a text: -1 reads as the first step and 7 as the win. The
    // round is named from 2 on, but not after the win, so step 7 in round 2 shows the plain text.
    const struct {
        int step;
        int round;
        const char* title;
        const char* detail;
    } cases[] = {
        {0, 1, "Name it", "Step 1 of 4"},
        {1, 1, "Truth", "Step 2 of 4"},
        {2, 3, "Move", "Step 3 of 4 \u00B7 round 3"},
        {3, 2, "Reach out", "Step 4 of 4 \u00B7 round 2"},
        {4, 1, "That\u2019s a win", "All four steps done"},
        {7, 2, "That\u2019s a win", "All four steps done"},
        {-1, 1, "Name it", "Step 1 of 4"},
    };
    // A broken, paused computer: the exercise's progress still leads.
    ProtectionInput in;
    in.pause = PauseWindow{kNow.addSecs(-60), kNow.addSecs(600)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Headline h = steward::headline(in, kNow, CycleProgress{c.step, c.round}, 1);
        EXPECT_EQ(h.title, QString::fromUtf8(c.title));
        EXPECT_EQ(h.detail, QString::fromUtf8(c.detail));
    }
}

TEST(HomeCompactCount, RangeEdges) {
    // Below 1000 the number stays as it is, negatives included. Under ten units one decimal is
    // rounded and a zero is dropped: 9949 gives 9.9K, 9999 gives 10K. From ten units on the rest
    // is cut off, so 999999 gives 999K and not 1000K.
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {
        {-5, "-5"},      {0, "0"},          {999, "999"},      {1000, "1K"},   {1500, "1.5K"},
        {9949, "9.9K"},  {9999, "10K"},     {10000, "10K"},    {12345, "12K"}, {999999, "999K"},
        {1000000, "1M"}, {2340000, "2.3M"}, {10000000, "10M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(compactCount(c.n), QString::fromUtf8(c.text));
    }
}

} // namespace
