/*
 * Checks how the boundaries page turns what is known about the computer into the words and rows it
 * shows. Most tests fill a BoundariesInput by hand, pass it to boundariesView and compare the
 * returned view state, so they need no engine, files or clock. The last two work on the
 * presenters: one asks whether a field's text is worth submitting, the other reads the fixed texts
 * through their QML properties. Expected texts are written out in full, so a change of wording has
 * to be made here as well.
 */
#include "Boundaries/BoundariesPresenter.h"
#include "QmlTexts.h"

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

// One combination of the two settings and what the page makes of it. An empty optional stands for
// a setting that couldn't be read, which is not the same as one that is off.
struct SafeSearchCase {
    const char* name;
    std::optional<bool> safeSearch;
    std::optional<bool> youtube;
    SafeSearch::Form form;
    const char* sub;
    bool youTubeRow;
    const char* youTubeSub;
};

class SafeSearchRows : public ::testing::TestWithParam<SafeSearchCase> {};

// The input is otherwise left at its defaults, so the differences between the rows come from the
// two settings alone.
TEST_P(SafeSearchRows, FormAndYouTubeRow) {
    const SafeSearchCase& c = GetParam();
    BoundariesInput in;
    in.safeSearchEnabled = c.safeSearch;
    in.youtubeCommentsOn = c.youtube;
    const BoundariesViewState v = boundariesView(in);
    EXPECT_EQ(v.safeSearchForm, c.form);
    EXPECT_EQ(v.safeSearchSub, QString::fromUtf8(c.sub));
    EXPECT_EQ(v.showYouTube, c.youTubeRow);
    EXPECT_EQ(v.youTubeSub, QString::fromUtf8(c.youTubeSub));
    // The switch position counts only while its row is shown. The condition also guards the
    // dereference: a case that expects the row has to give a YouTube value, and the cases without
    // one expect no row.
    if (c.youTubeRow) {
        EXPECT_EQ(v.youTubeOn, *c.youtube);
    }
}

// Shared by the three unread cases, whose text is the same whatever the YouTube setting says.
const char* const kUnread = "Couldn't read it. Update Steward to check.";

// All nine pairs of unread, on and off. The YouTube row appears only when safe search is on and
// the YouTube setting is known. Its state then also decides the safe search line: with the setting
// unknown it names "Google, Bing and YouTube", while with a known one it names "Google and Bing"
// and leaves YouTube to its own row.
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
                                     SafeSearch::Form::Off, "Off on this computer", false, ""},
                      SafeSearchCase{"OffCommentsShown", false, true, SafeSearch::Form::Off,
                                     "Off on this computer", false, ""},
                      SafeSearchCase{"OffCommentsHidden", false, false, SafeSearch::Form::Off,
                                     "Off on this computer", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives the first n of five fixed names, with the ids id0, id1 and so on. n must not be above
// five, since names is indexed without a check.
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
    // Zero has a phrase of its own and one takes the singular; from two on it is the number with
    // "sites". Twelve shows that the count isn't capped.
    const std::vector<std::pair<int, const char*>> siteCases{
        {0, "None yet"}, {1, "1 site"}, {2, "2 sites"}, {12, "12 sites"}};
    for (const auto& [count, text] : siteCases) {
        BoundariesInput in;
        for (int i = 0; i < count; ++i) {
            in.sites.append(QStringLiteral("s%1.test").arg(i));
        }
        // The count is streamed into the failure message, because the loop carries on after a
        // failed check and the text alone wouldn't say which case it was.
        EXPECT_EQ(boundariesView(in).sitesSub, QString::fromUtf8(text)) << count;
    }
    // Up to three names are listed and the rest become a number: five apps give three names and
    // "+2". Three is the edge, where the list is full but no "+0" may follow.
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

TEST(BoundariesBlocked, CategoriesAiAgentsAndAds) {
    // An untouched input is the state before anything is known or chosen: the list has its
    // placeholder phrase, nothing is locked and the AI agents row is hidden.
    BoundariesInput in;
    BoundariesViewState v = boundariesView(in);
    EXPECT_EQ(v.categoriesText, QStringLiteral("Nothing chosen yet"));
    EXPECT_FALSE(v.categoriesLocked);
    EXPECT_FALSE(v.showAiAgents);
    EXPECT_FALSE(v.adBlockOn);

    // Titles are joined by a comma and a space, in the order of the list. Having categories chosen
    // is also what turns the lock on.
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

    // Only this value changes. The view state is a plain result and doesn't follow the input, so
    // it has to be computed again. The checkmark belongs to "Blocked" alone; "Allowed" has no
    // symbol.
    in.aiAgentsBlocked = false;
    v = boundariesView(in);
    EXPECT_EQ(v.aiAgentsState, QStringLiteral("Allowed"));
    EXPECT_EQ(v.aiAgentsSymbol, QString());
}

// These checks are static and look only for text that isn't blank. " a" passes although it is no
// domain; whether text is a usable site is decided later, by addSite and send.
TEST(BoundariesFields, BlankTextAddsAndSendsNothing) {
    EXPECT_FALSE(BoundariesPresenter::canAdd(QStringLiteral(" \t")));
    EXPECT_TRUE(BoundariesPresenter::canAdd(QStringLiteral(" a")));
    EXPECT_FALSE(ReportPanelPresenter::canSend(QString()));
    EXPECT_TRUE(ReportPanelPresenter::canSend(QStringLiteral("x.test")));
}

// Each presenter's fixed texts read as QML reads them, through the property's
// declared type, byte for byte.
TEST(BoundariesPageTexts, EachPresenterReadsItsOwnTexts) {
    // Neither presenter is given an engine, so the fixed texts have to be readable without one.
    BoundariesPresenter boundaries;
    ReportPanelPresenter report;
    // Each pair is a property name and its exact text. The apostrophes here are straight ones,
    // unlike the curly ones in the typo message of addSite, and a swap would fail the comparison.
    expectTexts(boundaries,
                {{"title", "Boundaries"},
                 {"sub", "What stays out, on this computer"},
                 {"blockedTitle", "What's blocked"},
                 {"yoursTitle", "Yours"},
                 {"yoursCaption", "Adding is immediate. Removing one needs your steward. That's "
                                  "what keeps it a boundary."},
                 {"privacyCaption", "Steward never sends anyone which sites you visit."},
                 {"sitesPanelSub", "Adding is immediate. Removing one needs your steward."},
                 {"sitePlaceholder", "example.com"},
                 {"nothingAdded", "Nothing added yet."},
                 {"adultTitle", "Adult sites"},
                 {"adultSub", "Always blocked"},
                 {"alwaysOn", "Always on"},
                 {"safeSearchTitle", "Safe search"},
                 {"youTubeTitle", "YouTube comments"},
                 {"adsTitle", "Ads and trackers"},
                 {"adsSub", "Across every app"},
                 {"setupTitle", "Chosen at setup"},
                 {"lockedLabel", "Locked"},
                 {"aiTitle", "AI agents"},
                 {"aiSub", "Set by your steward"},
                 {"sitesTitle", "Your websites"},
                 {"appsTitle", "Your apps"},
                 {"addAppTitle", "Add an app"},
                 {"reportTitle", "Site blocked by mistake?"},
                 {"reportSub", "Tell your steward and our team"},
                 {"addSiteTitle", "Add"}});
    // Some property names, such as title and sub, occur on both presenters with different texts,
    // so each presenter is checked against its own list.
    expectTexts(
        report,
        {
            {"title", "Site blocked by mistake?"},
            {"sub",
             "Your steward sees the site and your note. Steward's team sees only the site's name."},
            {"inviteFirst", "Invite a steward first. Reports go to them."},
            {"sitePlaceholder", "example.com"},
            {"notePlaceholder", "Why it should be open (optional)"},
            {"sendTitle", "Send report"},
            {"doneTitle", "Done"},
        });
}

} // namespace
