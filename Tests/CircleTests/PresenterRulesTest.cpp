// The circle screen's rules: who is shown, when the link offer appears, the
// report line, the badge and symbol disc; and the screens' texts as QML reads
// them.
#include "Account/AccountPresenter.h"
#include "Circle/CirclePresenter.h"
#include "Devices/DevicesPresenter.h"
#include "QmlTexts.h"
#include "SafeKeeper/SafeKeeperPresenter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

// The presenters are bare, with no engine or store set, so these texts have to be readable before
// anything is connected.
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

// Whoever reaches the circle signed out has had an account: its form opens on
// signing in, not on creating one.
TEST(CircleRules, TheFormOpensOnSigningIn) {
    CirclePresenter circle;
    ASSERT_NE(circle.signInForm(), nullptr);
    EXPECT_EQ(circle.signInForm()->mode(), SignInForm::Mode::signIn);
}

TEST(CircleRules, PeopleAreStewardsThenMembersOnceEach) {
    const RelayState relay{true,
                           {"sam@x.org", "Ana.Berg@x.org"},
                           {"alex@x.org", "ana.berg@x.org", "sam@x.org"},
                           {"Alex@x.org", "Ana.Berg@x.org"}};
    const auto people = CirclePresenter::peopleOf(relay);
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0], (CirclePresenter::Person{"sam@x.org", "S", false}));
    // The flag is true because the last list holds this exact spelling; the initials come from the
    // two parts around the dot.
    EXPECT_EQ(people[1], (CirclePresenter::Person{"Ana.Berg@x.org", "AB", true}));
    // An invitation listed in another letter case does not count.
    EXPECT_EQ(people[2], (CirclePresenter::Person{"alex@x.org", "A", false}));
    EXPECT_TRUE(CirclePresenter::peopleOf(RelayState{false, {}, {}, {}}).isEmpty());
}

TEST(CircleRules, LinkOfferNeedsEveryCondition) {
    // Each value of bits is one combination of the four conditions. Just one shows the offer: bits
    // = 6 sets signedIn (2) and marker (4) and leaves dismissed (1) and owns (8) clear.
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
    // The note is now present but empty, unlike the absent one above, and still adds no second
    // line. An absent device name falls back to "A device".
    report.note = QString();
    EXPECT_EQ(CirclePresenter::reportLine(report, std::nullopt, "Mar 1"),
              QStringLiteral("A device \u00b7 Mar 1"));
    // The note goes in as typed, neither trimmed nor escaped: the leading space and the "<b>" both
    // survive inside the quotes.
    report.note = QStringLiteral(" for work <b>");
    EXPECT_EQ(CirclePresenter::reportLine(report, QStringLiteral("Laptop"), "Mar 1"),
              QStringLiteral("Laptop \u00b7 Mar 1\n\u201c for work <b>\u201d"));
}

TEST(CircleRules, BadgeAndSymbolDisc) {
    // A true first argument hides the badge whatever the role says. The role is compared
    // case-sensitively, so "Partner" gets none.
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
    // Attention outranks origin: both attention rows share one symbol and tone, and origin decides
    // only between the routine rows.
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

} // namespace
