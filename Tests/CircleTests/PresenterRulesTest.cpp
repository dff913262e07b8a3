// The circle screens' rules: who is shown, when the link offer appears, the
// report line, the badge and symbol disc, the account's name and letters, the
// devices list and check-in chips; and the texts as QML reads them.
#include "../SupportTests/QmlTexts.h"
#include "Circle/AccountPresenter.h"
#include "Circle/CirclePresenter.h"
#include "Circle/DevicesPresenter.h"
#include "Pages/SafeKeeperPresenter.h"
#include "Protection/Protection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

TEST(CircleTexts, EachScreenReadsItsOwnTexts) {
    CirclePresenter circle;
    DevicesPresenter devices;
    AccountPresenter account;
    expectTexts(circle, {{"title", "Support Circle"},
                         {"composerHint", "Return sends, Shift+Return starts a new line"}});
    expectTexts(devices, {{"title", "Devices"},
                          {"addDeviceSub", "Pair a phone or a second computer with a code"}});
    expectTexts(account, {{"title", "Account"}, {"chooseAccept", "Use Photo"}});
}

TEST(CircleRules, PeopleAreStewardsThenMembersOnceEach) {
    const RelayState relay{true,
                           {"sam@x.org", "Ana.Berg@x.org"},
                           {"alex@x.org", "ana.berg@x.org", "sam@x.org"},
                           {"Alex@x.org", "Ana.Berg@x.org"}};
    const auto people = CirclePresenter::peopleOf(relay);
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0], (CirclePresenter::Person{"sam@x.org", "S", false}));
    EXPECT_EQ(people[1], (CirclePresenter::Person{"Ana.Berg@x.org", "AB", true}));
    // An invitation listed in another letter case does not count.
    EXPECT_EQ(people[2], (CirclePresenter::Person{"alex@x.org", "A", false}));
    EXPECT_TRUE(CirclePresenter::peopleOf(RelayState{false, {}, {}, {}}).isEmpty());
}

TEST(CircleRules, LinkOfferNeedsEveryCondition) {
    for (int bits = 0; bits < 16; ++bits) {
        const bool dismissed = bits & 1, signedIn = bits & 2, marker = bits & 4, owns = bits & 8;
        EXPECT_EQ(CirclePresenter::linkOfferShown(dismissed, signedIn, marker, owns),
                  !dismissed && signedIn && marker && !owns)
            << bits;
    }
}

TEST(CircleRules, ReportLine) {
    SiteReport report{"r", "d", "x.org", std::nullopt, "user", {}};
    EXPECT_EQ(CirclePresenter::reportLine(report, QStringLiteral("Laptop"), "Mar 1"),
              QStringLiteral("Laptop \u00b7 Mar 1"));
    report.note = QString();
    EXPECT_EQ(CirclePresenter::reportLine(report, std::nullopt, "Mar 1"),
              QStringLiteral("A device \u00b7 Mar 1"));
    report.note = QStringLiteral(" for work <b>");
    EXPECT_EQ(CirclePresenter::reportLine(report, QStringLiteral("Laptop"), "Mar 1"),
              QStringLiteral("Laptop \u00b7 Mar 1\n\u201c for work <b>\u201d"));
}

TEST(CircleRules, BadgeAndSymbolDisc) {
    EXPECT_FALSE(CirclePresenter::showsBadge(true, "partner"));
    EXPECT_TRUE(CirclePresenter::showsBadge(false, "partner"));
    EXPECT_FALSE(CirclePresenter::showsBadge(false, "owner"));
    EXPECT_FALSE(CirclePresenter::showsBadge(false, "Partner"));

    struct Case {
        ActivityLevel level;
        ActivityOrigin origin;
        const char* symbol;
        ActivityTone::Tone tone;
    };
    const Case cases[] = {
        {ActivityLevel::attention, ActivityOrigin::mine, "exclamationmark.triangle.fill",
         ActivityTone::Tone::Attention},
        {ActivityLevel::attention, ActivityOrigin::circle, "exclamationmark.triangle.fill",
         ActivityTone::Tone::Attention},
        {ActivityLevel::routine, ActivityOrigin::mine, "laptopcomputer", ActivityTone::Tone::Mine},
        {ActivityLevel::routine, ActivityOrigin::circle, "person.2.fill",
         ActivityTone::Tone::Circle},
    };
    for (const Case& c : cases) {
        ActivityItem item;
        item.level = c.level;
        item.origin = c.origin;
        EXPECT_EQ(CirclePresenter::activitySymbol(item), c.symbol);
        EXPECT_EQ(CirclePresenter::activityTone(item), c.tone);
    }
}

TEST(AccountRules, ShownNameAndInitials) {
    struct Case {
        const char* name;
        std::optional<StewardAccount> account;
        std::optional<QString> shown;
        const char* initials;
    };
    const Case cases[] = {
        {"SignedOut", std::nullopt, std::nullopt, "?"},
        {"BlankName", StewardAccount{"u", "anna.berg@x.org", QStringLiteral("  ")},
         QStringLiteral("Anna.berg"), "AB"},
        {"NameWithBlanks", StewardAccount{"u", "a@x.org", QStringLiteral(" \tjORDAN k ")},
         QStringLiteral("jORDAN k"), "JK"},
        {"ThreeWords", StewardAccount{"u", "a@x.org", QStringLiteral("Ana Maria Lopez")},
         QStringLiteral("Ana Maria Lopez"), "AM"},
        {"HyphenatedFirstName", StewardAccount{"u", "a@x.org", QStringLiteral("mary-ann smith")},
         QStringLiteral("mary-ann smith"), "MA"},
        {"NoName", StewardAccount{"u", "joe@x.org", std::nullopt}, QStringLiteral("Joe"), "J"},
        {"OnlyAtSigns", StewardAccount{"u", "@@", std::nullopt}, QStringLiteral("@@"), "@"},
        {"NoEmail", StewardAccount{"u", "", std::nullopt}, std::nullopt, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountPresenter::shownName(c.account), c.shown) << c.name;
        EXPECT_EQ(AccountPresenter::initialsFor(c.account), c.initials) << c.name;
    }
    EXPECT_EQ(AccountPresenter::stewardLineFor({}), "No steward invited yet");
    EXPECT_EQ(AccountPresenter::stewardLineFor({"sam@x.org"}), "sam@x.org");
    EXPECT_EQ(AccountPresenter::stewardLineFor({"sam@x.org", "kim@x.org"}), "sam@x.org, kim@x.org");
}

// Account and SafeKeeper case a name from an e-mail one way: words end at
// white space, so punctuation inside a local part starts no new word.
TEST(AccountRules, NameFromEmailIsCasedLikeSafeKeeperCasesTheSteward) {
    const struct {
        QString email;
        QString shown;
    } cases[] = {
        {"anna.berg@x.org", "Anna.berg"}, {"MARK@x.org", "Mark"},
        {"o'NEIL@x.org", "O'neil"},       {"jean-luc_p+tag@x.org", "Jean-luc_p+tag"},
        {"élodie@x.org", "Élodie"},       {"ana maria@x.org", "Ana Maria"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountPresenter::shownName(StewardAccount{"u", c.email, std::nullopt}), c.shown)
            << c.email.toStdString();
        SafeKeeperInput in;
        in.relay.enrolled = true;
        in.relay.partners = {c.email};
        EXPECT_EQ(safeKeeperView(in).stewardName, c.shown) << c.email.toStdString();
    }
}

TEST(AccountRules, PhotoActionsRunOneAtATimeAndKeepTheirFailure) {
    AccountPresenter account;
    QSignalSpy changes(&account, &AccountPresenter::photoChanged);
    EXPECT_EQ(account.firstPhotoLabel(), "Add a photo");
    EXPECT_FALSE(account.showsRemovePhoto());

    ASSERT_TRUE(account.beginSaving());
    EXPECT_EQ(account.firstPhotoLabel(), QStringLiteral("Saving\u2026"));
    EXPECT_FALSE(account.beginSaving()) << "a second action waits for the first";
    account.photoFinished("Couldn't open that picture. Try another one.");
    EXPECT_EQ(account.photoBusy(), "");
    EXPECT_EQ(account.caption(), "Couldn't open that picture. Try another one.");

    // The next action clears the failure at its start; a cancel leaves no text.
    ASSERT_TRUE(account.beginSaving());
    EXPECT_EQ(account.caption(), "Only you and your circle can see your photo.");
    account.photoFinished(QString());
    EXPECT_EQ(account.caption(), "Only you and your circle can see your photo.");
    EXPECT_EQ(changes.count(), 4);
}

CircleDevice device(const QString& id, const QString& label, const QString& platform,
                    std::optional<QString> owner) {
    return {id, label, platform, owner, std::nullopt, std::nullopt};
}

// This computer is left out of the account's list by what the protection
// service registered it as: its device id once the service has said so,
// before that by the label it registers with, among this platform's devices.
TEST(DevicesRules, OtherDevicesOfTheAccount) {
    const QString here = DevicesPresenter::thisComputer({false, {}, {}, {}}, {}, {}).platform;
    const QString elsewhere = here == QLatin1String("linux") ? "macos" : "linux";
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
    RelayState labelOnly{true, {}, {}, {}};
    labelOnly.deviceLabel = QStringLiteral("Ana's ThinkPad");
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
        EXPECT_TRUE(DevicesPresenter::otherDevices(devices, std::nullopt, self).isEmpty());
        QStringList ids;
        for (const auto& d : DevicesPresenter::otherDevices(devices, QStringLiteral("me"), self)) {
            ids << d.id;
        }
        EXPECT_EQ(ids, c.others) << c.name;
    }

    EXPECT_EQ(DevicesPresenter::symbolFor("ios"), "iphone");
    EXPECT_EQ(DevicesPresenter::symbolFor("android"), "iphone");
    EXPECT_EQ(DevicesPresenter::symbolFor("windows"), "pc");
    EXPECT_EQ(DevicesPresenter::symbolFor("iOS"), "laptopcomputer");
    EXPECT_EQ(DevicesPresenter::symbolFor("macos"), "laptopcomputer");
}

TEST(DevicesRules, CheckInAgeDecidesTheChip) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    using Chip = DevicesPresenter::Chip;
    EXPECT_EQ(DevicesPresenter::checkIn(std::nullopt, now),
              (Chip{"Not seen yet", "clock", "Hasn't checked in yet"}));
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(-216000), now),
              (Chip{"Checked in", "checkmark", "Checked in 2 days ago"}));
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(-216001), now),
              (Chip{"Not heard from", "exclamationmark.triangle", "Last checked in 2 days ago"}));
    EXPECT_EQ(DevicesPresenter::checkIn(now.addSecs(300), now),
              (Chip{"Checked in", "checkmark", "Checked in in 5 minutes"}));
}

TEST(DevicesRules, ThisMacAndRunningChips) {
    using Chip = DevicesPresenter::Chip;
    EXPECT_EQ(DevicesPresenter::thisMacChipFor(ProtectionState::Online, false),
              (Chip{"Protected", "checkmark", {}}));
    EXPECT_EQ(DevicesPresenter::thisMacChipFor(ProtectionState::Problem, true),
              (Chip{"Paused", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::thisMacChipFor(ProtectionState::Problem, false),
              (Chip{"Needs attention", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::thisMacChipFor(ProtectionState::Offline, false),
              (Chip{"Not set up", "circle.dashed", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("on"), (Chip{"Running", "checkmark", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("fallback"),
              (Chip{"Using backup", "exclamationmark.triangle", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("off"), (Chip{"Starting", "clock", {}}));
    EXPECT_EQ(DevicesPresenter::websiteFilterChip("ON"), (Chip{"Starting", "clock", {}}));
}

} // namespace
