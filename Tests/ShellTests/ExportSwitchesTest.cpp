/*
 * Checks how the program's command line is searched for an export switch and the values after it.
 * The table hands scanExportSwitches a string list with the program's path in front and compares
 * the optional request it returns; the last test uses the overload that takes the raw argument
 * count and vector. A result without a value means that no switch was found with all the values it
 * needs.
 */
#include "Shell/ExportSwitches.h"

#include <gtest/gtest.h>

using steward::ExportRequest;
using steward::scanExportSwitches;
using Kind = ExportRequest::Kind;

namespace {

struct ScanCase {
    const char* name;
    QStringList arguments; // after the program's path
    std::optional<ExportRequest> expected;
};

class ExportScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ExportScan, FindsTheFirstSwitchOfTheOrderWithItsValues) {
    // The path goes in front because the scan takes the whole argument list, as a program receives
    // it.
    QStringList arguments{QStringLiteral("/opt/steward/bin/StewardApp")};
    arguments += GetParam().arguments;
    EXPECT_EQ(scanExportSwitches(arguments), GetParam().expected);
}

// Precedence is fixed and doesn't follow the command line: the icon wins over the photo and the
// navigation icons even when it comes last. A switch short of values is passed over, so
// "--square-photo a b --write-icon" still yields the photo. Values are taken by position without a
// look at their form, which lets "--square-photo" be the icon's path. With a repeated switch the
// first occurrence decides, so "first.png" is used.
INSTANTIATE_TEST_SUITE_P(
    Table, ExportScan,
    ::testing::Values(ScanCase{"NoSwitch", {"-platform", "xcb"}, std::nullopt},
                      ScanCase{"IconWithPath",
                               {"--write-icon", "icon.png"},
                               ExportRequest{Kind::writeIcon, {"icon.png"}}},
                      ScanCase{"IconAsLastArgumentIsIgnored", {"--write-icon"}, std::nullopt},
                      ScanCase{
                          "PhotoWithOneValueIsIgnored", {"--square-photo", "in.jpg"}, std::nullopt},
                      ScanCase{"PhotoWithBothValues",
                               {"--square-photo", "in.jpg", "out.jpg"},
                               ExportRequest{Kind::squarePhoto, {"in.jpg", "out.jpg"}}},
                      ScanCase{"IconBeatsPhoto",
                               {"--square-photo", "in.jpg", "out.jpg", "--write-icon", "i.png"},
                               ExportRequest{Kind::writeIcon, {"i.png"}}},
                      ScanCase{"IconBeatsNavIconsPlacedBefore",
                               {"--write-nav-icons", "n.png", "--write-icon", "i.png"},
                               ExportRequest{Kind::writeIcon, {"i.png"}}},
                      ScanCase{"IgnoredIconLetsThePhotoRun",
                               {"--square-photo", "a", "b", "--write-icon"},
                               ExportRequest{Kind::squarePhoto, {"a", "b"}}},
                      ScanCase{"NavIconsAlone",
                               {"--write-nav-icons", "n.png"},
                               ExportRequest{Kind::writeNavIcons, {"n.png"}}},
                      ScanCase{"ValueMayLookLikeASwitch",
                               {"--write-icon", "--square-photo"},
                               ExportRequest{Kind::writeIcon, {"--square-photo"}}},
                      ScanCase{"OnlyTheFirstOccurrenceCounts",
                               {"--write-icon", "first.png", "--write-icon", "second.png"},
                               ExportRequest{Kind::writeIcon, {"first.png"}}},
                      ScanCase{"FirstOccurrenceWithoutValueIgnoresALaterOne",
                               {"--write-nav-icons", "n.png", "--write-icon"},
                               ExportRequest{Kind::writeNavIcons, {"n.png"}}},
                      ScanCase{"MatchIsExactAndCaseSensitive",
                               {"--Write-Icon", "a", "--write-icon=a", "-write-icon", "b"},
                               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportScanRaw, ReadsTheArgumentVectorAsGiven) {
    // Qt would take the word after "-platform" as that option's value. The scan has no such
    // knowledge: it finds "--write-icon" there and takes "x.png" as its path.
    const char* argv[] = {"StewardApp", "-platform", "--write-icon", "x.png"};
    EXPECT_EQ(scanExportSwitches(4, argv), (ExportRequest{Kind::writeIcon, {"x.png"}}));
}

} // namespace
