/*
 * Pins the text forms of category lists, the engine version and unit templates. A category choice
 * is refused whole for one unknown name, while a stored list just loses the names it doesn't know.
 * Two writers are checked by passing their output back to their parsers.
 */
#include "StewardState/Categories.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/Units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace steward::statefile {
namespace {

using Names = std::vector<std::string>;

TEST(Categories, TheChoiceBlocksAdultContentFirstAndRefusesAnUnknownName) {
    EXPECT_EQ(parseCategoryChoice("social,adult,social"), (Names{"adult", "social"}));
    EXPECT_EQ(parseCategoryChoice(""), Names{"adult"});
    // Empty items are skipped, but capitals and spaces in a choice are not forgiven.
    EXPECT_EQ(parseCategoryChoice(",gambling,,"), (Names{"adult", "gambling"}));
    EXPECT_EQ(parseCategoryChoice("adult,Gambling"), std::nullopt);
    EXPECT_EQ(parseCategoryChoice("adult, social"), std::nullopt);
}

TEST(Categories, WhatIsWrittenReadsBack) {
    const Names chosen{"adult", "fakenews", "social"};
    EXPECT_EQ(categoriesText(chosen), "adult,fakenews,social\n");
    EXPECT_EQ(parseCategories(categoriesText(chosen)), chosen);
    EXPECT_EQ(categoriesSentence(chosen), "adult, fakenews, social");
}

TEST(Categories, TheFileNamesKnownCategoriesSeparatedByCommasOrSpaces) {
    // news is unknown and dropped, the second gambling is a repeat, and the file's order stays.
    EXPECT_EQ(parseCategories(" gambling ,\tadult\nnews,gambling\n"), (Names{"gambling", "adult"}));
    EXPECT_EQ(parseCategories(""), Names{});
}

TEST(EngineVersion, AWholeNumberOfAtMostFifteenDigits) {
    EXPECT_EQ(parseEngineVersion("12\n"), 12);
    // Whitespace goes even between digits, so "1 2" is 12.
    EXPECT_EQ(parseEngineVersion(" 1 2\r\n"), 12);
    EXPECT_EQ(parseEngineVersion("999999999999999"), 999999999999999);
    EXPECT_EQ(parseEngineVersion("1000000000000000"), std::nullopt);
    EXPECT_EQ(parseEngineVersion("+7"), std::nullopt);
    EXPECT_EQ(parseEngineVersion("1.2"), std::nullopt);
    EXPECT_EQ(parseEngineVersion("\n"), std::nullopt);
    EXPECT_EQ(parseEngineVersion(engineVersionText(31)), 31);
}

TEST(Units, ThePlaceholdersAreFilledInWithSpecifiersEscaped) {
    // A % starts a specifier in a unit file, so /r%1 is written /r%%1.
    EXPECT_EQ(renderUnitText("ExecStart=\"@STATE@/tool\" --root \"@ROOT@\" --every @INTERVAL@\n\n",
                             "/r%1/var/lib/steward", "/r%1"),
              "ExecStart=\"/r%%1/var/lib/steward/tool\" --root \"/r%%1\" --every 5\n");
    EXPECT_EQ(renderUnitText("@ROOT@", "/var/lib/steward", ""), "/\n");
}

} // namespace
} // namespace steward::statefile
