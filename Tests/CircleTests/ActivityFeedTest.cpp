// The activity feed: every phrased event key, the tamper and fallback rules,
// attention levels, device names, the choice of source and the time label.
#include "Circle/ActivityFeed.h"

#include <gtest/gtest.h>

using namespace steward;

namespace {

// Ends in a curly possessive, so the expected sentences also show that a device name is taken over
// as it is.
const QString kAnna = QStringLiteral("Anna\u2019s Mac");

struct HeadlineCase {
    const char* name;
    QString key;
    QString headline;
    ActivityLevel level;
};

// GoogleTest finds this overload through the type's namespace and prints the case name in
// failures; without it the struct would appear as raw bytes.
void PrintTo(const HeadlineCase& c, std::ostream* os) {
    *os << c.name;
}

class Headline : public ::testing::TestWithParam<HeadlineCase> {};

// Each row checks two separate functions on the same key. The level is asked for without a
// severity, so it has to follow from the key alone.
TEST_P(Headline, PhrasesTheKeyAndGivesItsLevel) {
    const HeadlineCase& c = GetParam();
    EXPECT_EQ(ActivityPhrasing::headline(c.key, kAnna), c.headline);
    EXPECT_EQ(ActivityPhrasing::level(c.key, std::nullopt), c.level);
}

using L = ActivityLevel;
// Has to come after kAnna: globals in one file are initialised from top to bottom, and copying
// earlier would give an empty string.
const QString A = kAnna;

// Keys in mixed case: matching ignores case.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, Headline,
    ::testing::Values(
        HeadlineCase{"StewardArmed", "Steward-Armed", A + " is protected", L::routine},
        HeadlineCase{"StewardUpgraded", "steward-upgraded", A + " was updated", L::routine},
        HeadlineCase{"Silence", "SILENCE", A + " has gone quiet", L::attention},
        HeadlineCase{"Test", "test", "Test alert from " + A, L::routine},
        HeadlineCase{"SafeMode", "Safe-Mode", A + " started up in Safe Mode", L::attention},
        HeadlineCase{"GuestEnabled", "guest-enabled", "Guest login was switched on for " + A,
                     L::attention},
        // The certificate sentence keeps a straight apostrophe after the
        // device name's curly one.
        HeadlineCase{"CaUntrust", "ca-untrust",
                     "Anna\u2019s Mac's block-page certificate was untrusted", L::attention},
        HeadlineCase{"SafeSearchOn", "safesearch-on", "Safe search was switched on for " + A,
                     L::routine},
        HeadlineCase{"SafeSearchOff", "SafeSearch-Off", "Safe search was switched off for " + A,
                     L::attention},
        HeadlineCase{"YouTubeCommentsOn", "youtube-comments-on",
                     "YouTube comments were switched on for " + A, L::routine},
        HeadlineCase{"YouTubeCommentsOff", "YouTube-Comments-Off",
                     "YouTube comments were switched off for " + A, L::routine},
        HeadlineCase{"UnlockRequested", "unlock-requested",
                     "Someone asked to remove protection from " + A, L::attention},
        HeadlineCase{"PauseRequested", "pause-requested",
                     "Someone asked to pause protection on " + A, L::attention},
        HeadlineCase{"UninstallAuthorized", "uninstall-authorized",
                     "Removing protection from " + A + " was approved", L::attention},
        HeadlineCase{"ServiceStopped", "service-stopped", "Protection stopped running on " + A,
                     L::routine},
        HeadlineCase{"ProtectionPaused", "protection-paused", "Protection was paused on " + A,
                     L::attention},
        HeadlineCase{"ProtectionResumed", "Protection-Resumed", "Protection is back on for " + A,
                     L::routine},
        HeadlineCase{"ScreenTimeRevoked", "screen-time-revoked",
                     "Screen Time access for Steward was turned off on " + A, L::attention},
        HeadlineCase{"ScreenTimeRestored", "screen-time-restored",
                     "Screen Time access for Steward is back on for " + A, L::routine},
        HeadlineCase{"AndroidFilterOff", "android-filter-off",
                     "Steward\u2019s website filter was switched off on " + A, L::attention},
        HeadlineCase{"AndroidFilterOn", "Android-Filter-On",
                     "Steward\u2019s website filter is back on for " + A, L::routine},
        HeadlineCase{"AndroidAppBlockingOff", "android-app-blocking-off",
                     "App blocking lost a permission it needs on " + A, L::attention},
        HeadlineCase{"AndroidAppBlockingOn", "android-app-blocking-on",
                     "App blocking is working again on " + A, L::routine},
        HeadlineCase{"AppBlocked", "app-blocked", "A blocked app was stopped on " + A, L::routine}),
    [](const auto& info) { return std::string(info.param.name); });

// Keys without a sentence of their own. "tamper" anywhere in the key, in either case, selects the
// tamper sentence. Other keys become the device name, a colon and the key with blanks:
// "Watchdog_Reset-Done" turns into "Watchdog Reset Done". The fallback wording says nothing about
// the level, since guest-disabled and a key containing "untrust" still ask for attention. An empty
// key leaves just the name, the colon and a blank.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheTable, Headline,
    ::testing::Values(HeadlineCase{"Tamper", "watchdog-tamper",
                                   "Something tried to change protection on " + A, L::attention},
                      HeadlineCase{"TamperInCapitals", "Hosts-TAMPERED",
                                   "Something tried to change protection on " + A, L::attention},
                      // The fallback keeps the key's own case: dashes, then underscores,
                      // become spaces.
                      HeadlineCase{"FallbackKeepsCase", "Watchdog_Reset-Done",
                                   A + ": Watchdog Reset Done", L::routine},
                      HeadlineCase{"GuestDisabled", "guest-disabled", A + ": guest disabled",
                                   L::attention},
                      HeadlineCase{"UntrustInside", "cert-untrusted-again",
                                   A + ": cert untrusted again", L::attention},
                      HeadlineCase{"EmptyKey", "", A + ": ", L::routine},
                      // Markup in a key is text like any other.
                      HeadlineCase{"MarkupKey", "<b>x</b>", A + ": <b>x</b>", L::routine}),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelCase {
    const char* name;
    QString key;
    // No value means that the event came without a severity, which is different from "info" only
    // in form: neither raises the level.
    std::optional<QString> severity;
    ActivityLevel level;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class Level : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Level, FollowsSeverityThenKey) {
    const LevelCase& c = GetParam();
    EXPECT_EQ(ActivityPhrasing::level(c.key, c.severity), c.level);
}

// Severity can raise a level but not lower it. "critical" in any of the spellings tried here makes
// a routine or unknown key an attention item, "warning" does not, and "info" leaves
// protection-paused at attention. That key has to match as a whole: with "-later" added it is
// routine again, unlike the tamper keys, where part of the key is enough.
INSTANTIATE_TEST_SUITE_P(
    Severities, Level,
    ::testing::Values(
        LevelCase{"CriticalArmed", "steward-armed", QStringLiteral("CRITICAL"), L::attention},
        LevelCase{"WarningArmed", "steward-armed", QStringLiteral("warning"), L::routine},
        LevelCase{"NoSeverity", "steward-armed", std::nullopt, L::routine},
        LevelCase{"InfoDoesNotCalmAttention", "protection-paused", QStringLiteral("info"),
                  L::attention},
        LevelCase{"EqualsOnlyNotContains", "protection-paused-later", std::nullopt, L::routine},
        LevelCase{"UnknownCritical", "something-new", QStringLiteral("Critical"), L::attention}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    QString label;
    // The owner may be absent or blank; both leave the label as it is.
    std::optional<QString> owner;
    QString expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceName, PutsTheOwnerInFront) {
    const NameCase& c = GetParam();
    EXPECT_EQ(ActivityPhrasing::deviceName(c.label, c.owner), c.expected);
}

// The owner is trimmed at both ends, tabs included, and put in front with a curly possessive. A
// possessive already in the label, straight or curly, is replaced if a blank and a device word
// follow, so "Anna's iMac" becomes "Ben’s iMac". With nothing after the blank the label is
// returned unchanged, without the new owner. With no blank at all it doesn't count as a
// possessive, and the owner goes in front of the whole label.
INSTANTIATE_TEST_SUITE_P(
    Labels, DeviceName,
    ::testing::Values(NameCase{"OwnerWithBlanks", "MacBook Pro", QStringLiteral(" Ben\t"),
                               QStringLiteral("Ben\u2019s MacBook Pro")},
                      NameCase{"BlankOwner", "MacBook Pro", QStringLiteral(" \t "), "MacBook Pro"},
                      NameCase{"NoOwner", "MacBook Pro", std::nullopt, "MacBook Pro"},
                      NameCase{"StraightPossessiveReplaced", "Anna's iMac", QStringLiteral("Ben"),
                               QStringLiteral("Ben\u2019s iMac")},
                      NameCase{"CurlyPossessiveReplaced", "Anna\u2019s MacBook Air",
                               QStringLiteral("Ben"), QStringLiteral("Ben\u2019s MacBook Air")},
                      NameCase{"PossessiveAlone", "Anna's ", QStringLiteral("Ben"), "Anna's "},
                      NameCase{"NoSpaceAfterPossessive", "Anna's", QStringLiteral("Ben"),
                               QStringLiteral("Ben\u2019s Anna's")},
                      NameCase{"OwnerKeepsInnerSpace", "Laptop", QStringLiteral("Mary Ann"),
                               QStringLiteral("Mary Ann\u2019s Laptop")}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds an event with a fixed category and a fixed time, noon UTC on 1 March 2026, so that tests
// spell out only what they are about. The default severity "info" leaves the level to the key, and
// there is no message unless one is given.
CircleEvent event(const QString& id, const QString& device, const QString& key,
                  const QString& severity = QStringLiteral("info"),
                  std::optional<QString> message = std::nullopt) {
    return {id,
            device,
            QStringLiteral("protection"),
            key,
            severity,
            message,
            QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
}

MessageEntry entry(const QString& id, const QString& ts, const QString& status,
                   const QString& key = QStringLiteral("steward-armed")) {
    // The fields are filled by position, and the key and detail come before the status, unlike in
    // the parameter list. Since they are strings alike, a swapped pair would still compile. The
    // detail contains the id, which lets a test tell entries apart.
    return {id, ts, key, QStringLiteral("detail ") + id, status};
}

TEST(ActivityFeedBuild, UsesTheCircleEventsOnlyOnceLoadedAndNotEmpty) {
    // The log and the snapshot each hold one item with a different id, so the id in the result
    // shows which source was used.
    const QList<MessageEntry> log{entry("m1", "2026-03-01T12:00:05Z", "sent")};
    CircleSnapshot snapshot;
    snapshot.devices = {{"d1", "Laptop", true, std::nullopt}};
    snapshot.events = {event("e1", "d1", "steward-armed")};

    snapshot.eventsLoaded = false; // fetched events not yet in: the log
    // The same list is built three times while just the snapshot changes: not loaded, loaded with
    // an event, loaded but empty. Only the middle state uses the circle's events.
    auto items = ActivityFeed::build(log, snapshot, "This Mac", QStringLiteral("Ben"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "m1");

    snapshot.eventsLoaded = true;
    items = ActivityFeed::build(log, snapshot, "This Mac", QStringLiteral("Ben"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "e1");

    snapshot.events.clear(); // fetched but empty: the log again
    items = ActivityFeed::build(log, snapshot, "This Mac", QStringLiteral("Ben"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, "m1");
    // Log entries carry no device, so their headline is made from the local device label and the
    // owner's name passed to build.
    EXPECT_EQ(items[0].headline, QStringLiteral("Ben\u2019s This Mac is protected"));
}

TEST(ActivityFeedBuild, TellsWhoseDeviceEachEventCameFrom) {
    CircleSnapshot snapshot;
    snapshot.eventsLoaded = true;
    // The third field marks the user's own device and the fourth holds the owner's name. The own
    // device has no name here, so its headline has to use the one passed to build. The id "theirs"
    // appears twice with different owners to show which entry is taken.
    snapshot.devices = {{"own", "Anna's iMac", true, std::nullopt},
                        {"theirs", "Laptop", false, QStringLiteral("Cleo")},
                        {"nameless", "Desktop", false, std::nullopt},
                        {"theirs", "Second copy", false, QStringLiteral("Dan")}};
    // The four events cover an own device, someone else's, an id that is in no device entry, and a
    // device whose owner has no name.
    snapshot.events = {event("e1", "own", "protection-paused", "info", QStringLiteral("30 min")),
                       event("e2", "theirs", "safesearch-on"), event("e3", "gone", "silence"),
                       event("e4", "nameless", "test")};
    const auto items = ActivityFeed::build({}, snapshot, "unused", QStringLiteral("Ben"));
    // Stops the test here if the count is wrong, because the checks below index into the list.
    ASSERT_EQ(items.size(), 4);

    // Compares a whole item at once: the time comes from createdAt, the detail from the message,
    // and an event from the circle is not pending. An own device gives no person name, although
    // its headline carries the owner.
    EXPECT_EQ(items[0],
              (ActivityItem{"e1", snapshot.events[0].createdAt,
                            QStringLiteral("Protection was paused on Ben\u2019s iMac"), "30 min",
                            std::nullopt, L::attention, ActivityOrigin::mine, false}));
    // The first device with the id names it.
    EXPECT_EQ(items[1].headline,
              QStringLiteral("Safe search was switched on for Cleo\u2019s Laptop"));
    EXPECT_EQ(items[1].personName, QStringLiteral("Cleo"));
    EXPECT_EQ(items[1].origin, ActivityOrigin::circle);
    // An event without a message gives an empty detail.
    EXPECT_EQ(items[1].detail, "");
    // A device the store does not list.
    EXPECT_EQ(items[2].headline, "A device in your circle has gone quiet");
    EXPECT_EQ(items[2].origin, ActivityOrigin::circle);
    EXPECT_EQ(items[2].personName, std::nullopt);
    // Someone else's device whose owner has no name yet.
    EXPECT_EQ(items[3].headline, "Test alert from Desktop");
    EXPECT_EQ(items[3].personName, std::nullopt);
    EXPECT_EQ(items[3].origin, ActivityOrigin::circle);
}

TEST(ActivityFeedBuild, ReadsTheLogInOrderWithTimesAndPendingState) {
    // One log entry's raw time and status, with the time and pending flag they should give.
    struct Row {
        const char* ts;
        const char* status;
        std::optional<QDateTime> at;
        bool pending;
    };
    const QDateTime base(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // A time needs date, seconds and a zone to be read. 04:04:05+01:00 is the same instant as
    // 03:04:05Z and so equals base, and a fraction is kept as 678 ms. Without seconds, without a
    // time or without a zone there is no value. Pending depends on the status alone: "sent" in
    // either case clears it, while queued, failed and empty leave it set.
    const Row rows[] = {
        {"2026-01-02T03:04:05.678Z", "SENT", base.addMSecs(678), false},
        {"2026-01-02T03:04:05Z", "sent", base, false},
        {"2026-01-02T04:04:05+01:00", "queued", base, true},
        {"2026-01-02 03:04", "", std::nullopt, true},
        {"2026-01-02", "failed", std::nullopt, true},
        {"2026-01-02T03:04:05", "sent", std::nullopt, false},
    };
    QList<MessageEntry> log;
    for (const Row& row : rows) {
        // The size is read before the entry is added, so it equals the row's index. It serves as
        // the id, and row 2 gets a key that needs attention.
        log.append(entry(QString::number(log.size()), row.ts, row.status,
                         log.size() == 2 ? "unlock-requested" : "steward-armed"));
    }
    // An empty snapshot makes build read the log, and with no owner the label stays plain.
    const auto items = ActivityFeed::build(log, {}, "Laptop", std::nullopt);
    ASSERT_EQ(items.size(), std::size(rows));
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Adds the row's time text to a failure message, since the loop would otherwise not show
        // which row failed.
        SCOPED_TRACE(rows[i].ts);
        // The ids are the row numbers, so this also proves that the log's order is kept.
        EXPECT_EQ(items[i].id, QString::number(i));
        EXPECT_EQ(items[i].at, rows[i].at);
        EXPECT_EQ(items[i].pending, rows[i].pending);
        EXPECT_EQ(items[i].origin, ActivityOrigin::mine);
        EXPECT_EQ(items[i].personName, std::nullopt);
        EXPECT_EQ(items[i].detail, log[i].detail);
    }
    EXPECT_EQ(items[0].headline, "Laptop is protected");
    // Row 2 is the one with unlock-requested, which shows that the level comes from the key for
    // log entries too.
    EXPECT_EQ(items[2].level, L::attention);
    // An entry whose time could not be read is still listed, with an empty time label.
    EXPECT_EQ(ActivityFeed::shortTime(items[3].at), "");
}

TEST(ActivityFeedShortTime, TodayShowsTheTimeAnyOtherDayTheDate) {
    const QTimeZone berlin("Europe/Berlin");
    // The zone comes from the system's time zone data; without it the expected labels would mean
    // nothing, so the test stops.
    ASSERT_TRUE(berlin.isValid());
    // Now, zone and locale are all passed in, so the result doesn't depend on the machine's clock
    // or settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // 23:30 UTC on 28 February is 00:30 on 1 March in Berlin.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    struct Case {
        QDateTime at;
        const char* expected;
    };
    // The day is compared in Berlin, one hour ahead of UTC on these dates, where now is 10:00 on 1
    // March. 22:59 UTC is 23:59 on 28 February there and shows the date. 14:07 UTC is 15:07, later
    // than now but on the same day, so it shows the time. 23:00 UTC is midnight and already 2
    // March. The time follows the US locale, while the date puts the day first even so.
    const Case cases[] = {
        {QDateTime(QDate(2026, 2, 28), QTime(23, 30), Qt::UTC), "12:30 AM"},
        {QDateTime(QDate(2026, 2, 28), QTime(22, 59), Qt::UTC), "28 Feb"},
        {QDateTime(QDate(2026, 3, 1), QTime(14, 7), Qt::UTC), "3:07 PM"},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 0), Qt::UTC), "2 Mar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActivityFeed::shortTime(c.at, now, berlin, us), c.expected)
            << c.at.toString(Qt::ISODate).toStdString();
    }
    // No time gives an empty label with the other arguments set as well.
    EXPECT_EQ(ActivityFeed::shortTime(std::nullopt, now, berlin, us), "");
}

} // namespace
