// The Devices section's rules: which of the account's devices are this
// computer's others, and the chips of check-ins, this computer and its filter.
#include "Devices/DevicesPresenter.h"
#include "Protection/Protection.h"

#include <gtest/gtest.h>

using namespace steward;

namespace {

// Leaves the last two optional fields unset, so the expected lists can rest only on id, label,
// platform and owner.
CircleDevice device(const QString& id, const QString& label, const QString& platform,
                    std::optional<QString> owner) {
    return {id, label, platform, owner, std::nullopt, std::nullopt};
}

// This computer is left out of the account's list by what the protection
// service registered it as: its device id once the service has said so,
// before that by the label it registers with, among this platform's devices.
TEST(DevicesRules, OtherDevicesOfTheAccount) {
    // Asked of the presenter instead of written down, so that the rows marked as here fit
    // whichever system runs the test.
    const QString here = DevicesPresenter::thisComputer({false, {}, {}, {}}, {}, {}).platform;
    const QString elsewhere = here == QLatin1String("linux") ? "macos" : "linux";
    // Rows 4 and 5 must stay out of the results: one is Ben's, the other has no owner. Rows 1 and
    // 7 can both pass for this computer, and row 6 has row 1's label on another platform.
    const QList<CircleDevice> devices{
        device("1", "ana-thinkpad", here, QStringLiteral("me")),
        device("2", "Ana's Mac mini", elsewhere, QStringLiteral("me")),
        device("3", "Phone", "iOS", QStringLiteral("me")),
        device("4", "Ben's Laptop", here, QStringLiteral("ben")),
        device("5", "Unclaimed", here, std::nullopt),
        device("6", "ana-thinkpad", elsewhere, QStringLiteral("me")),
        device("7", "Ana's ThinkPad", here, QStringLiteral("me")),
    };
    RelayState registered{true, {}, {}, {}};
    registered.deviceID = QStringLiteral("7");
    registered.deviceLabel = QStringLiteral("Ana's ThinkPad");
    // Registered, but with no id yet, so the registered label has to decide.
    RelayState labelOnly{true, {}, {}, {}};
    labelOnly.deviceLabel = QStringLiteral("Ana's ThinkPad");
    // In HostNameBeforeRegistration the host name "ana-thinkpad" matches row 1, which is left out,
    // while row 6 stays because its platform differs. In RegisteredLabel the same host name is
    // passed over: the registered label picks row 7.
    const struct {
        const char* name;
        RelayState relay;
        QString deviceName;
        QString hostName;
        QStringList others;
    } cases[] = {
        // The id decides, whatever the labels say.
        {"RegisteredId", registered, "ana-thinkpad", "ana-thinkpad", {"1", "2", "3", "6"}},
        {"RegisteredLabel", labelOnly, "Ana", "ana-thinkpad", {"1", "2", "3", "6"}},
        {"HostNameBeforeRegistration",
         {false, {}, {}, {}},
         "Ana",
         "ana-thinkpad",
         {"2", "3", "6", "7"}},
        {"DeviceNameBeforeRegistration",
         {false, {}, {}, {}},
         "Ana's ThinkPad",
         "",
         {"1", "2", "3", "6"}},
        {"NothingMatches", {false, {}, {}, {}}, "Other", "other", {"1", "2", "3", "6", "7"}},
    };
    for (const auto& c : cases) {
        const auto self = DevicesPresenter::thisComputer(c.relay, c.deviceName, c.hostName);
        // With nobody's user id there are no devices of the account. Row 5 has no owner either,
        // and two absent values must not count as a match.
        EXPECT_TRUE(DevicesPresenter::otherDevices(devices, std::nullopt, self).isEmpty());
        QStringList ids;
        for (const auto& d : DevicesPresenter::otherDevices(devices, QStringLiteral("me"), self)) {
            ids << d.id;
        }
        // Compares order too: the ids come out in the order of the list passed in.
        EXPECT_EQ(ids, c.others) << c.name;
    }

    EXPECT_EQ(DevicesPresenter::symbolFor("ios"), "iphone");
    EXPECT_EQ(DevicesPresenter::symbolFor("android"), "iphone");
    EXPECT_EQ(DevicesPresenter::symbolFor("windows"), "pc");
    // Names are matched by case: "iOS" gets the same laptop symbol as "macos", not the phone that
    // "ios" gets.
    EXPECT_EQ(DevicesPresenter::symbolFor("iOS"), "laptopcomputer");
    EXPECT_EQ(DevicesPresenter::symbolFor("macos"), "laptopcomputer");
}

TEST(DevicesRules, CheckInAgeDecidesTheChip) {
    // A fixed time in UTC keeps the ages exact to the second.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    using Chip = DevicesPresenter::Chip;
    EXPECT_EQ(DevicesPresenter::checkIn(std::nullopt, now),
              (Chip{"Not seen yet", "clock", "Hasn't checked in yet"}));
    // 216000 seconds are 60 hours, the oldest age that still counts as checked in. The text rounds
    // two and a half days down to 2.
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(-216000), now),
              (Chip{"Checked in", "checkmark", "Checked in 2 days ago"}));
    // One second past the limit changes the chip and the wording, though the age still reads as 2
    // days.
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(-216001), now),
              (Chip{"Not heard from", "exclamationmark.triangle", "Last checked in 2 days ago"}));
    // A check-in 300 seconds ahead of now counts as recent.
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(300), now),
              (Chip{"Checked in", "checkmark", "Checked in in 5 minutes"}));
}

TEST(DevicesRules, ThisComputerAndFilterChips) {
    using Chip = DevicesPresenter::Chip;
    EXPECT_EQ(DevicesPresenter::thisComputerChipFor(ProtectionState::Online, false),
              (Chip{"Protected", "checkmark", {}}));
    // The flag alone separates this from the next case: the same Problem state reads as paused
    // with it and as needing attention without it.
    EXPECT_EQ(DevicesPresenter::thisComputerChipFor(ProtectionState::Problem, true),
              (Chip{"Paused", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::thisComputerChipFor(ProtectionState::Problem, false),
              (Chip{"Needs attention", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::thisComputerChipFor(ProtectionState::Offline, false),
              (Chip{"Not set up", "circle.dashed", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("on"), (Chip{"Running", "checkmark", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("fallback"),
              (Chip{"Using backup", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("off"), (Chip{"Starting", "clock", {}}));
    // The match is exact, so "ON" is not "on" and gets the chip that "off" gets.
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("ON"), (Chip{"Starting", "clock", {}}));
}

} // namespace
