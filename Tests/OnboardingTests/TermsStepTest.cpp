// The terms step: the stored version decides whether the box starts ticked.
#include "Onboarding/TermsStepPresenter.h"

#include "QmlTexts.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

class TermsStep : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings settings{dir.filePath("defaults.ini"), QSettings::IniFormat};
};

TEST_F(TermsStep, TheBoxStartsTickedOnlyForTheCurrentVersion) {
    struct Row {
        const char* name;
        std::optional<QVariant> stored;
        bool ticked;
    };
    for (const Row& row : std::vector<Row>{
             {"nothing stored", std::nullopt, false},
             {"current version", QStringLiteral("2026-10-22"), true},
             {"earlier version", QStringLiteral("2026-10-21"), false},
             {"same day written differently", QStringLiteral("2026-10-22 "), false},
             {"same day in another form", QStringLiteral("22.10.2026"), false},
         }) {
        SCOPED_TRACE(row.name);
        settings.remove(TermsStepPresenter::kVersionKey);
        if (row.stored) {
            settings.setValue(TermsStepPresenter::kVersionKey, *row.stored);
        }
        TermsStepPresenter step(&settings);
        EXPECT_EQ(step.agreed(), row.ticked);
        EXPECT_EQ(TermsStepPresenter::accepted(settings), row.ticked);
    }
}

TEST_F(TermsStep, AgreeingStoresTheVersionAndTheNextStepStartsTicked) {
    settings.setValue(TermsStepPresenter::kVersionKey, QStringLiteral("2025-01-01"));
    {
        TermsStepPresenter step(&settings);
        EXPECT_FALSE(step.agree()); // the box is not ticked: nothing happens
        EXPECT_EQ(settings.value(TermsStepPresenter::kVersionKey), QStringLiteral("2025-01-01"));
        step.toggle();
        EXPECT_TRUE(step.agreed());
        EXPECT_TRUE(step.agree());
        EXPECT_EQ(settings.value(TermsStepPresenter::kVersionKey), QStringLiteral("2026-10-22"));
        // Unticking later does not take the agreement back.
        step.toggle();
        EXPECT_EQ(settings.value(TermsStepPresenter::kVersionKey), QStringLiteral("2026-10-22"));
    }
    TermsStepPresenter again(&settings);
    EXPECT_TRUE(again.agreed());
}

TEST_F(TermsStep, TheAppsOwnSettingsAreUsedWithoutOne) {
    QSettings().remove(TermsStepPresenter::kVersionKey);
    TermsStepPresenter first;
    EXPECT_FALSE(first.agreed());
    first.toggle();
    ASSERT_TRUE(first.agree());
    TermsStepPresenter second;
    EXPECT_TRUE(second.agreed());
    QSettings().remove(TermsStepPresenter::kVersionKey);
}

TEST(TermsPages, AddressesUnderTheSite) {
    struct Row {
        const char* base;
        const char* path;
        const char* expected;
    };
    for (const Row& row : std::vector<Row>{
             {"https://steward.example", "/terms", "https://steward.example/terms"},
             {"https://steward.example", "/privacy", "https://steward.example/privacy"},
             {"", "/terms", ""},
             {"not a site", "/terms", ""},
             {"https://", "/terms", ""},
         }) {
        SCOPED_TRACE(row.base);
        EXPECT_EQ(
            TermsStepPresenter::pageUrl(QString::fromUtf8(row.base), QString::fromUtf8(row.path)),
            QString::fromUtf8(row.expected));
    }
    EXPECT_TRUE(TermsStepPresenter::termsUrl().endsWith(QStringLiteral("/terms")));
    EXPECT_TRUE(TermsStepPresenter::privacyUrl().endsWith(QStringLiteral("/privacy")));
}

// What the page says protection changes, byte for byte and in order: only
// what this build does (no browser extension; the service checks in hourly).
TEST(TermsPages, SevenChangesInOrder) {
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"globe", "Blocks websites for the whole computer, in every browser."},
        {"lock.shield",
         "Installs a local security certificate, so blocked secure sites show Steward's page."},
        {"safari", "Sets browser policies: switches off private DNS, which gets around blocking."},
        {"app.badge", "Stops blocked apps from opening."},
        {"arrow.triangle.2.circlepath",
         "Runs background services that keep protection on and restore it if it's tampered "
         "with."},
        {"antenna.radiowaves.left.and.right",
         "Downloads Steward's blocklists and checks in about once an hour, so your steward knows "
         "it's running."},
        {"person.badge.shield.checkmark",
         "Applies choices your steward makes, such as the waiting period and whether to block AI "
         "agents."},
    };
    const TermsStepPresenter terms;
    const RecordListModel& changes = *terms.changes();
    ASSERT_EQ(changes.count(), int(expected.size()));
    for (int i = 0; i < changes.count(); ++i) {
        SCOPED_TRACE(i);
        const auto row = changes.record<TermsChangeRow>(i);
        EXPECT_EQ(row.symbol, QString::fromUtf8(expected[i].first));
        EXPECT_EQ(row.sentence, QString::fromUtf8(expected[i].second));
    }
}

// The terms page's fixed texts, byte for byte, through the texts value the view reads.
TEST(TermsStepTexts, EveryFixedTextAsTheViewReadsIt) {
    TermsStepPresenter terms;
    expectTexts(
        terms,
        {
            {"title", "What Steward changes on this computer"},
            {"subtitle", "Steward works at the system level, so it can't be got around in one "
                         "browser. Here's everything it does."},
            {"sharedNote", "What's shared: your steward sees alerts, the conversation, and sites "
                           "you report as blocked by mistake. Steward's team sees only the names "
                           "of reported sites. The websites you visit are never sent anywhere."},
            {"removalNote",
             "Removing or pausing Steward needs your steward's password and a waiting period."},
            {"termsTitle", "Terms of Service"},
            {"privacyTitle", "Privacy Policy"},
            {"agreement", "I've read this and agree to the Terms of Service and Privacy Policy"},
            {"backTitle", "Back"},
            {"agreeTitle", "Agree and continue"},
        });
}

} // namespace
