/*
 * Feeds fixed inputs to protection(), protectionHint() and headline() and checks that all three
 * tell a consistent story. The table rows start from a healthy or an empty ProtectionInput, change
 * a field or two, and carry the expected state, hint and headline. One parameterised test runs the
 * rows against a single fixed time, so nothing depends on the clock. Separate tests pin the edges
 * of a pause window and the wording of remaining and relative times.
 */
#include "Protection/Protection.h"
#include "Home/HomeRules.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <optional>

namespace steward::ProtectionState {
// Must stay in the enum's own namespace, because the test library finds PrintTo by
// argument-dependent lookup. Without it a failed comparison would show a bare number.
void PrintTo(Value s, std::ostream* os) {
    // valueToKey() returns null for a value that has no key, and streaming a null char pointer is
    // undefined, hence the "?" below.
    const char* key = QMetaEnum::fromType<Value>().valueToKey(s);
    *os << (key ? key : "?");
}
} // namespace steward::ProtectionState

using namespace steward;

namespace {

// Offsets in this file are counted from this one moment, so edges that are a second wide stay
// exact.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Both offsets are seconds from kNow, and negative ones lie in the past: pauseFrom(-60, 1800)
// began a minute ago and has 30 minutes left.
PauseWindow pauseFrom(qint64 startOffset, qint64 endOffset) {
    return {kNow.addSecs(startOffset), kNow.addSecs(endOffset)};
}

// Baseline that gives Online with no hint. A default ProtectionInput is no substitute, since it
// counts as not installed and gives Offline.
ProtectionInput healthy() {
    ProtectionInput in;
    in.installed = true;
    in.hostsApplied = true;
    in.watchdogLoaded = true;
    in.blockedDomainCount = 1234;
    return in;
}

// One input with everything expected from it. An empty hint optional means that no hint is given
// at all, which is not the same as an empty string.
struct Row {
    const char* name;
    ProtectionInput in;
    ProtectionState::Value state;
    std::optional<QString> hint;
    Headline home;
    // Goes to headline() alone. It stays last and has a default, so a row can leave it out. With
    // 2, the healthy detail changes to "This computer is checked in".
    int devices = 1;
};

// Puts the row's name in test output. Like the overload above, it has to sit in the namespace of
// its type to be found.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Works on its own copy and returns it, so a row can state its difference from the baseline in a
// single expression.
ProtectionInput with(ProtectionInput in, auto change) {
    change(in);
    return in;
}

// The table is built on the first call and then kept, so the returned reference stays valid for
// the whole run.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"Healthy",
         healthy(),
         ProtectionState::Online,
         std::nullopt,
         {"You're protected", "Protection is active on this computer"}},
        {"HealthyWithTwoDevices",
         healthy(),
         ProtectionState::Online,
         std::nullopt,
         {"You're protected", "This computer is checked in"},
         2},
        {"NotInstalled",
         ProtectionInput{},
         ProtectionState::Offline,
         QStringLiteral("Finish setting up protection"),
         {"Not protected yet", "Finish setting up protection on this computer"}},
        {"NotInstalledWithError",
         with(ProtectionInput{}, [](auto& in) { in.lastError = QStringLiteral("exit 3"); }),
         ProtectionState::Offline,
         QStringLiteral("exit 3"),
         {"Not protected yet", "Finish setting up protection on this computer"}},
        {"ErrorOnHealthyMac",
         with(healthy(), [](auto& in) { in.lastError = QStringLiteral("Couldn't reach it."); }),
         ProtectionState::Problem,
         QStringLiteral("Couldn't reach it."),
         {"Something needs you", "Couldn't reach it."}},
        {"FilterOff",
         with(healthy(), [](auto& in) { in.hostsApplied = false; }),
         ProtectionState::Problem,
         QStringLiteral("Filtering is not being enforced"),
         {"Something needs you", "Filtering is not being enforced"}},
        {"WatchdogQuiet",
         with(healthy(), [](auto& in) { in.watchdogLoaded = false; }),
         ProtectionState::Problem,
         QStringLiteral("Protection hasn't checked in recently"),
         {"Something needs you", "Protection hasn't checked in recently"}},
        {"FilterOffAndWatchdogQuietNamesTheFilter",
         with(healthy(),
              [](auto& in) {
                  // With both faults set, the hint names the filter. This fixes the order of the
                  // checks: hosts first, watchdog second.
                  in.hostsApplied = false;
                  in.watchdogLoaded = false;
              }),
         ProtectionState::Problem,
         QStringLiteral("Filtering is not being enforced"),
         {"Something needs you", "Filtering is not being enforced"}},
        {"RunningPause",
         with(healthy(), [](auto& in) { in.pause = pauseFrom(-60, 1800); }),
         ProtectionState::Problem,
         QStringLiteral("Paused, 30 minutes left"),
         {"Protection is paused", "30 minutes left on this computer"}},
        {"RunningPauseStartsNow",
         with(healthy(), [](auto& in) { in.pause = pauseFrom(0, 60); }),
         ProtectionState::Problem,
         QStringLiteral("Paused, 1 minute left"),
         {"Protection is paused", "1 minute left on this computer"}},
        {"RunningPauseWithFilterOff",
         with(healthy(),
              [](auto& in) {
                  // A running pause is reported ahead of the missing filter: 7200 seconds give "2
                  // hours left", while the state is Problem either way.
                  in.pause = pauseFrom(-60, 7200);
                  in.hostsApplied = false;
              }),
         ProtectionState::Problem,
         QStringLiteral("Paused, 2 hours left"),
         {"Protection is paused", "2 hours left on this computer"}},
        {"RunningPauseWithErrorShowsErrorAsHint",
         with(healthy(),
              [](auto& in) {
                  // Here hint and headline part ways: the hint shows the error, while the headline
                  // keeps to the pause and its 600 seconds, "10 minutes left".
                  in.pause = pauseFrom(-60, 600);
                  in.lastError =
                      QStringLiteral("Couldn't reach the protection service on this computer.");
              }),
         ProtectionState::Problem,
         QStringLiteral("Couldn't reach the protection service on this computer."),
         {"Protection is paused", "10 minutes left on this computer"}},
        {"ScheduledPause",
         with(healthy(), [](auto& in) { in.pause = pauseFrom(7200, 9000); }),
         ProtectionState::Online,
         std::nullopt,
         {"You're protected", "A pause your steward approved starts in 2 hours"},
         2},
        {"ScheduledPauseOnBrokenMac",
         with(healthy(),
              [](auto& in) {
                  // A pause that has yet to start must not hide a fault. The headline announces it
                  // on a healthy computer, but here the quiet watchdog wins.
                  in.pause = pauseFrom(300, 900);
                  in.watchdogLoaded = false;
              }),
         ProtectionState::Problem,
         QStringLiteral("Protection hasn't checked in recently"),
         {"Something needs you", "Protection hasn't checked in recently"}},
        {"EndedPauseChangesNothing",
         with(healthy(), [](auto& in) { in.pause = pauseFrom(-900, -1); }),
         ProtectionState::Online,
         std::nullopt,
         {"You're protected", "Protection is active on this computer"}},
        {"PauseEndingNowHasEnded",
         with(healthy(), [](auto& in) { in.pause = pauseFrom(-900, 0); }),
         ProtectionState::Online,
         std::nullopt,
         {"You're protected", "Protection is active on this computer"}},
        {"PausedWhileNotInstalled",
         with(ProtectionInput{}, [](auto& in) { in.pause = pauseFrom(-60, 600); }),
         ProtectionState::Offline,
         QStringLiteral("Finish setting up protection"),
         {"Protection is paused", "10 minutes left on this computer"}},
    };
    return table;
}

class ProtectionMatrix : public ::testing::TestWithParam<Row> {};

// All three functions get the same input and the same time. Title and detail are compared
// separately, so a failure shows which of them is off.
TEST_P(ProtectionMatrix, StateHintAndHeadline) {
    const Row& row = GetParam();
    EXPECT_EQ(protection(row.in, kNow), row.state);
    EXPECT_EQ(protectionHint(row.in, kNow), row.hint);
    const Headline h = headline(row.in, kNow, std::nullopt, row.devices);
    EXPECT_EQ(h.title, row.home.title);
    EXPECT_EQ(h.detail, row.home.detail);
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, ProtectionMatrix, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The window includes its start and excludes its end. With 0 to 10, it is running at kNow, over at
// second 10, and still scheduled one second before kNow.
TEST(ProtectionPause, PauseBoundariesTakeOneNow) {
    ProtectionInput in = healthy();
    in.pause = pauseFrom(0, 10);
    EXPECT_TRUE(in.pauseRunning(kNow));
    EXPECT_FALSE(in.pauseScheduled(kNow));
    EXPECT_FALSE(in.pauseRunning(kNow.addSecs(10)));
    EXPECT_TRUE(in.pauseScheduled(kNow.addSecs(-1)));
}

TEST(ProtectionRemainingText, UnitEdges) {
    // Time is cut down to whole minutes, and negative values count as zero. Hours never roll over
    // into days, so 90000 seconds are "25 hours", and a zero minute part is left out after hours.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {-30, "0 minutes"},         {0, "0 minutes"},
        {59, "0 minutes"},          {60, "1 minute"},
        {119, "1 minute"},          {120, "2 minutes"},
        {3599, "59 minutes"},       {3600, "1 hour"},
        {3660, "1 hour, 1 minute"}, {7199, "1 hour, 59 minutes"},
        {7200, "2 hours"},          {90000, "25 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(remainingText(c.seconds), QString::fromUtf8(c.text));
    }
}

// The window starts one second before kNow so that it is already running. 3599 seconds must not
// round up to an hour.
TEST(ProtectionRemainingText, HintAtTheHourEdge) {
    ProtectionInput in = healthy();
    in.pause = pauseFrom(-1, 3599);
    EXPECT_EQ(protectionHint(in, kNow), QStringLiteral("Paused, 59 minutes left"));
    in.pause = pauseFrom(-1, 3600);
    EXPECT_EQ(protectionHint(in, kNow), QStringLiteral("Paused, 1 hour left"));
}

TEST(ProtectionRelativeText, FutureAndPast) {
    // Only the largest whole unit is named and the rest is dropped: 86399 seconds are "in 23
    // hours", one second more is "in 1 day". A time before kNow turns into "ago".
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {1, "in 1 second"},          {59, "in 59 seconds"},      {60, "in 1 minute"},
        {3599, "in 59 minutes"},     {3600, "in 1 hour"},        {86399, "in 23 hours"},
        {86400, "in 1 day"},         {6 * 86400, "in 6 days"},   {14 * 86400, "in 2 weeks"},
        {60 * 86400, "in 2 months"}, {400 * 86400, "in 1 year"}, {-120, "2 minutes ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(relativeText(kNow.addSecs(c.seconds), kNow), QString::fromUtf8(c.text));
    }
}

} // namespace
