// The terms step: the stored version decides whether the box starts ticked.
#include "Onboarding/TermsStepPresenter.h"

#include "QmlTexts.h"

#include <QSet>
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

// What the page says protection changes, as the view reads it: one row per
// change by the roles it binds, each row kept (the list is keyed by symbol,
// so two changes with one symbol would show as one), each a plain sentence the
// view can wrap, and none a promise this build does not keep (it ships no
// browser extension).
TEST(TermsPages, TheChangesAsTheViewReadsThem) {
    const TermsStepPresenter terms;
    const RecordListModel& changes = *terms.changes();
    ASSERT_GT(changes.rowCount(), 0);
    const QHash<int, QByteArray> names = changes.roleNames();
    const int symbolRole = names.key("symbol", -1);
    const int sentenceRole = names.key("sentence", -1);
    ASSERT_NE(symbolRole, -1);
    ASSERT_NE(sentenceRole, -1);
    QSet<QString> symbols;
    for (int i = 0; i < changes.rowCount(); ++i) {
        SCOPED_TRACE(i);
        const QModelIndex row = changes.index(i);
        const QString symbol = changes.data(row, symbolRole).toString();
        const QString sentence = changes.data(row, sentenceRole).toString();
        EXPECT_FALSE(symbol.isEmpty());
        symbols.insert(symbol);
        ASSERT_FALSE(sentence.isEmpty());
        EXPECT_TRUE(sentence.front().isUpper()) << sentence.toStdString();
        EXPECT_TRUE(sentence.endsWith(QLatin1Char('.'))) << sentence.toStdString();
        EXPECT_EQ(sentence, sentence.simplified()) << "one line, no stray spaces";
        EXPECT_FALSE(sentence.contains(QStringLiteral("extension"), Qt::CaseInsensitive));
    }
    EXPECT_EQ(symbols.size(), changes.rowCount());
    // The first change is the one the page leads with: blocking in every browser.
    EXPECT_TRUE(changes.data(changes.index(0), sentenceRole)
                    .toString()
                    .startsWith(QStringLiteral("Blocks websites for the whole computer")));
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
