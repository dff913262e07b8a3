/*
 * Checks how the state behind the Boundaries page becomes the texts and flags it shows. Most tests
 * fill a BoundariesInput, pass it to boundariesView and compare fields of the BoundariesView that
 * comes back, so they need neither an engine nor a presenter. The rest call the static canAdd and
 * canSend checks, or read the presenters' fixed texts by name through qmlText. Texts are compared
 * exactly, so a change of wording in a presenter has to be repeated here.
 */
#include "Pages/BoundariesPresenter.h"
#include "../SupportTests/QmlTexts.h"

#include <gtest/gtest.h>

using namespace steward;
using steward::test::qmlText;

namespace {

// One combination of the two settings with what the page shows for it. An empty optional stands
// for a setting that could not be read, which is not the same as false: an empty safeSearch
// expects Form::Unknown, a false one Form::Off.
struct SafeSearchCase {
    const char* name;
    std::optional<bool> safeSearch;
    std::optional<bool> youtube;
    SafeSearch::Form form;
    const char* sub;
    // May be true only in a row where youtube holds a value, because the test then dereferences
    // it.
    bool youTubeRow;
    const char* youTubeSub;
};

class SafeSearchRows : public ::testing::TestWithParam<SafeSearchCase> {};

// The sub line under YouTube is compared in each case, even with the row hidden, where it has to
// be empty.
TEST_P(SafeSearchRows, FormAndYouTubeRow) {
    const SafeSearchCase& c = GetParam();
    BoundariesInput in;
    in.safeSearchEnabled = c.safeSearch;
    in.youtubeCommentsOn = c.youtube;
    const BoundariesView v = boundariesView(in);
    EXPECT_EQ(v.safeSearchForm, c.form);
    EXPECT_EQ(v.safeSearchSub, QString::fromUtf8(c.sub));
    EXPECT_EQ(v.showYouTube, c.youTubeRow);
    EXPECT_EQ(v.youTubeSub, QString::fromUtf8(c.youTubeSub));
    // The switch position counts only while its row is shown. The guard also keeps the test from
    // dereferencing an empty optional, as in OnYouTubeUnknown.
    if (c.youTubeRow) {
        EXPECT_EQ(v.youTubeOn, *c.youtube);
    }
}

// Shared by the three unread rows. The case struct keeps only the pointer, which works because a
// string literal lives as long as the program.
const char* const kUnread = "Couldn't read it. Update Steward to check.";

// The nine rows are the full product of three safe search states and three YouTube states. The
// YouTube row appears only when safe search is on and the comments setting is known. With safe
// search on and YouTube unknown, the sub line itself names YouTube; once the row is shown, the
// line shortens to "Google and Bing". The lambda turns each name into a part of the test's name,
// so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    States, SafeSearchRows,
    ::testing::Values(SafeSearchCase{"UnreadWithoutYouTube", std::nullopt, std::nullopt,
                                     SafeSearch::Form::Unknown, kUnread, false, ""},
                      SafeSearchCase{"UnreadHidesYouTubeShown", std::nullopt, true,
                                     SafeSearch::Form::Unknown, kUnread, false, ""},
                      SafeSearchCase{"UnreadHidesYouTubeHidden", std::nullopt, false,
                                     SafeSearch::Form::Unknown, kUnread, false, ""},
                      SafeSearchCase{"OnYouTubeUnknown", true, std::nullopt, SafeSearch::Form::On,
                                     "Google, Bing and YouTube", false, ""},
                      SafeSearchCase{"OnCommentsShown", true, true, SafeSearch::Form::On,
                                     "Google and Bing", true, "Shown. YouTube isn't restricted."},
                      SafeSearchCase{"OnCommentsHidden", true, false, SafeSearch::Form::On,
                                     "Google and Bing", true,
                                     "Hidden. YouTube's Restricted Mode is on."},
                      SafeSearchCase{"OffYouTubeUnknown", false, std::nullopt,
                                     SafeSearch::Form::Off, "Off on this Mac", false, ""},
                      SafeSearchCase{"OffCommentsShown", false, true, SafeSearch::Form::Off,
                                     "Off on this Mac", false, ""},
                      SafeSearchCase{"OffCommentsHidden", false, false, SafeSearch::Form::Off,
                                     "Off on this Mac", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes n from 0 to 5: there are five names, and a larger n would index past the end of the list.
QList<BlockedApp> apps(int n) {
    const QStringList names{QStringLiteral("App One"), QStringLiteral("App Two"),
                            QStringLiteral("App Three"), QStringLiteral("App Four"),
                            QStringLiteral("App Five")};
    QList<BlockedApp> list;
    for (int i = 0; i < n; ++i) {
        list.append({QStringLiteral("id%1").arg(i), names[i]});
    }
    return list;
}

TEST(BoundariesYours, SitesAndApps) {
    // One site is the only singular form, and zero has wording of its own instead of "0 sites".
    const std::vector<std::pair<int, const char*>> siteCases{
        {0, "None yet"}, {1, "1 site"}, {2, "2 sites"}, {12, "12 sites"}};
    for (const auto& [count, text] : siteCases) {
        BoundariesInput in;
        for (int i = 0; i < count; ++i) {
            // Each address differs, so the expected count does not depend on how repeated ones are
            // treated.
            in.sites.append(QStringLiteral("s%1.test").arg(i));
        }
        EXPECT_EQ(boundariesView(in).sitesSub, QString::fromUtf8(text)) << count;
    }
    // At most three names are listed and the rest become a number: five apps give three names and
    // 5 - 3 = "+2". Three apps sit right on the limit and get no suffix.
    const std::vector<std::pair<int, const char*>> appCases{{0, "None yet"},
                                                            {1, "App One"},
                                                            {3, "App One, App Two, App Three"},
                                                            {4, "App One, App Two, App Three +1"},
                                                            {5, "App One, App Two, App Three +2"}};
    for (const auto& [count, text] : appCases) {
        BoundariesInput in;
        in.blockedApps = apps(count);
        EXPECT_EQ(boundariesView(in).appsSub, QString::fromUtf8(text)) << count;
    }
}

// One input is built up in three steps. Left at its defaults it shows no AI agents row, whereas an
// explicit false further down reads "Allowed".
TEST(BoundariesBlocked, CategoriesAiAgentsAndAds) {
    BoundariesInput in;
    BoundariesView v = boundariesView(in);
    EXPECT_EQ(v.categoriesText, QStringLiteral("Nothing chosen yet"));
    EXPECT_FALSE(v.categoriesLocked);
    EXPECT_FALSE(v.showAiAgents);
    EXPECT_FALSE(v.adBlockOn);

    // A single choice of categories changes both the text and the lock: names are joined with a
    // comma and a space, and the empty list's "Nothing chosen yet" goes away.
    in.categories = {BlockCategory::adult, BlockCategory::gambling};
    in.aiAgentsBlocked = true;
    in.adBlockEnabled = true;
    v = boundariesView(in);
    EXPECT_EQ(v.categoriesText, QStringLiteral("Adult content, Gambling"));
    EXPECT_TRUE(v.categoriesLocked);
    EXPECT_TRUE(v.showAiAgents);
    EXPECT_EQ(v.aiAgentsState, QStringLiteral("Blocked"));
    EXPECT_EQ(v.aiAgentsSymbol, QStringLiteral("checkmark"));
    EXPECT_TRUE(v.adBlockOn);

    // Everything else keeps its value from the step before, so the new text and the missing
    // checkmark come from this flag alone.
    in.aiAgentsBlocked = false;
    v = boundariesView(in);
    EXPECT_EQ(v.aiAgentsState, QStringLiteral("Allowed"));
    EXPECT_EQ(v.aiAgentsSymbol, QString());
}

// The checks ask only whether there is text, not whether it is an address: " a" passes canAdd
// although it is no website.
TEST(BoundariesFields, BlankTextAddsAndSendsNothing) {
    EXPECT_FALSE(BoundariesPresenter::canAdd(QStringLiteral(" \t")));
    EXPECT_TRUE(BoundariesPresenter::canAdd(QStringLiteral(" a")));
    EXPECT_FALSE(ReportPanelPresenter::canSend(QString()));
    EXPECT_TRUE(ReportPanelPresenter::canSend(QStringLiteral("x.test")));
}

// Each presenter's fixed texts read as QML reads them, through the property's
// declared type, byte for byte.
TEST(BoundariesPageTexts, EachPresenterReadsItsOwnTexts) {
    BoundariesPresenter boundaries;
    ReportPanelPresenter report;
    struct Row {
        const char* name;
        // Held as a reference to the base class so that both presenter types fit one table. The
        // presenters are declared before the rows and therefore outlive them.
        const QObject& presenter;
        const char* field;
        const char* text;
    };
    // The two presenters share field names with different texts: "title" is "Boundaries" on one
    // and "Site blocked by mistake?" on the other. Each row therefore names its presenter too.
    const Row rows[] = {
        {"boundaries", boundaries, "title", "Boundaries"},
        {"boundaries", boundaries, "sub", "What stays out, on this Mac"},
        {"boundaries", boundaries, "blockedTitle", "What's blocked"},
        {"boundaries", boundaries, "yoursTitle", "Yours"},
        {"boundaries", boundaries, "yoursCaption",
         "Adding is immediate. Removing one needs your steward. That's what keeps it a boundary."},
        {"boundaries", boundaries, "privacyCaption",
         "Steward never sends anyone which sites you visit."},
        {"boundaries", boundaries, "sitesPanelSub",
         "Adding is immediate. Removing one needs your steward."},
        {"boundaries", boundaries, "sitePlaceholder", "example.com"},
        {"boundaries", boundaries, "nothingAdded", "Nothing added yet."},
        {"boundaries", boundaries, "adultTitle", "Adult sites"},
        {"boundaries", boundaries, "adultSub", "Always blocked"},
        {"boundaries", boundaries, "alwaysOn", "Always on"},
        {"boundaries", boundaries, "safeSearchTitle", "Safe search"},
        {"boundaries", boundaries, "youTubeTitle", "YouTube comments"},
        {"boundaries", boundaries, "adsTitle", "Ads and trackers"},
        {"boundaries", boundaries, "adsSub", "Across every app"},
        {"boundaries", boundaries, "setupTitle", "Chosen at setup"},
        {"boundaries", boundaries, "lockedLabel", "Locked"},
        {"boundaries", boundaries, "aiTitle", "AI agents"},
        {"boundaries", boundaries, "aiSub", "Set by your steward"},
        {"boundaries", boundaries, "sitesTitle", "Your websites"},
        {"boundaries", boundaries, "appsTitle", "Your apps"},
        {"boundaries", boundaries, "addAppTitle", "Add an app"},
        {"boundaries", boundaries, "reportTitle", "Site blocked by mistake?"},
        {"boundaries", boundaries, "reportSub", "Tell your steward and our team"},
        {"boundaries", boundaries, "addSiteTitle", "Add"},
        {"report", report, "title", "Site blocked by mistake?"},
        {"report", report, "sub",
         "Your steward sees the site and your note. Steward's team sees only the site's name."},
        {"report", report, "inviteFirst", "Invite a steward first. Reports go to them."},
        {"report", report, "sitePlaceholder", "example.com"},
        {"report", report, "notePlaceholder", "Why it should be open (optional)"},
        {"report", report, "sendTitle", "Send report"},
        {"report", report, "doneTitle", "Done"},
    };
    for (const Row& row : rows) {
        // Field names repeat between presenters, so a failure is labelled with both parts, such as
        // "report.title".
        SCOPED_TRACE(std::string(row.name) + "." + row.field);
        EXPECT_EQ(qmlText(row.presenter, row.field), QString::fromUtf8(row.text));
    }
}

} // namespace
