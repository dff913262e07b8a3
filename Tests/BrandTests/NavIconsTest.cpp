/*
 * Checks icon path reading, the glyph list, the stroke rule and the rendered sheet against worked
 * values. The token and parse tables push short strings through NavIconPath, and elements() turns
 * each resulting path into text that compares as a list; arcs are compared by bounding box
 * instead. The glyph tests then run the same parser over the path data of each glyph. The sheet
 * tests look at pixels, first in the image from render() and then in a written PNG, which must
 * match a live QML scene grabbed through Scene.
 */
#include "DesignSystem/Brand/NavIcons.h"
#include "PathTestSupport.h"
#include "Printers.h"
#include "Render.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;
using namespace brandtest;
using Elements = std::vector<std::string>;

namespace {

struct TokenCase {
    const char* name;
    // Zero-terminated, since the QStringView built from it finds its length by looking for the
    // terminator.
    const char16_t* text;
    QStringList tokens;
};

class NavTokenizeTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NavTokenizeTest, SplitsCompactNumbers) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(NavIconPath::tokenize(QStringView(c.text)), c.tokens);
}

// A token ends at a space, comma or line break, but also where a number can't go on: at a second
// minus or a second stop. A minus directly after a lower-case e belongs to the exponent, so "1e-3"
// stays whole, while an upper-case E is split off as a command. A tab is no separator, and "1\t2"
// comes back as one token.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavTokenizeTest,
    ::testing::Values(TokenCase{"MinusStartsANumber", u"-1.5-.5", {"-1.5", "-.5"}},
                      TokenCase{"ExponentKeepsItsMinus", u"1e-3 2", {"1e-3", "2"}},
                      TokenCase{"SecondStopStartsANumber", u".5.5", {".5", ".5"}},
                      TokenCase{"UpperCaseEIsACommand", u"M1E2", {"M", "1", "E", "2"}},
                      TokenCase{
                          "SeparatorsEndTokens", u"a3.4,3.4\n0 1", {"a", "3.4", "3.4", "0", "1"}},
                      TokenCase{"TabStaysInsideAToken", u"1\t2", {"1\t2"}},
                      TokenCase{"ArcFlagsRunTogether",
                                u"a3 3 0 1 0 0-6.8",
                                {"a", "3", "3", "0", "1", "0", "0", "-6.8"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NavParseCase {
    const char* name;
    const char16_t* text;
    Elements expected;
};

class NavParseTest : public ::testing::TestWithParam<NavParseCase> {};

TEST_P(NavParseTest, BuildsThePath) {
    const NavParseCase& c = GetParam();
    EXPECT_EQ(elements(NavIconPath::parse(QStringView(c.text))), c.expected);
}

// Relative numbers add to the current point: "m1 1 2 2 1 0" moves to (1,1), then draws to (3,3)
// and (4,3). In SmoothAfterCubic the current point is (3,3) and the last control point (2,2), so
// the reflected one is (4,4). QPainterPath adds a line back to the start on close, and a fresh
// move once something is drawn afterwards; that is where the second "M" comes from. A command
// short of numbers draws nothing, whereas a number that can't be read counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavParseTest,
    ::testing::Values(
        NavParseCase{"RelativeMoveThenImplicitLines", u"m1 1 2 2 1 0", {"M 1 1", "L 3 3", "L 4 3"}},
        NavParseCase{"AbsoluteMoveThenImplicitLines", u"M1 1 2 2", {"M 1 1", "L 2 2"}},
        NavParseCase{"HorizontalVerticalRelative",
                     u"M1 1h4v2H0V0",
                     {"M 1 1", "L 5 1", "L 5 3", "L 0 3", "L 0 0"}},
        // s after c reflects c's second control point about the current point.
        NavParseCase{"SmoothAfterCubic",
                     u"M0 0c1 1 2 2 3 3s4 4 5 5",
                     {"M 0 0", "C 1 1 2 2 3 3", "C 4 4 7 7 8 8"}},
        NavParseCase{
            "SmoothWithoutCubicStartsAtCurrentPoint", u"M1 1S2 2 3 3", {"M 1 1", "C 1 1 2 2 3 3"}},
        NavParseCase{"SmoothAfterLineDoesNotReflect",
                     u"M0 0C1 1 2 2 3 3L4 4S5 5 6 6",
                     {"M 0 0", "C 1 1 2 2 3 3", "L 4 4", "C 4 4 5 5 6 6"}},
        // After Z a number makes the command absolute L, from the sub-path's start.
        NavParseCase{"NumberAfterCloseIsAbsoluteLine",
                     u"M1 1l4 0z3 3",
                     {"M 1 1", "L 5 1", "L 1 1", "M 1 1", "L 3 3"}},
        NavParseCase{"UnknownCommandSkipsItsTokens", u"M0 0Q1 2 3 4L5 5", {"M 0 0", "L 5 5"}},
        NavParseCase{"UnreadableNumberCountsAsZero", u"M1 1L- 5", {"M 1 1", "L 0 5"}},
        NavParseCase{"StrayTokenAfterClose",
                     u"M0 0L1 1Z-L2 2",
                     {"M 0 0", "L 1 1", "L 0 0", "M 0 0", "L 2 2"}},
        NavParseCase{"StrayStopAfterClose", u"M0 0L1 1z.", {"M 0 0", "L 1 1", "L 0 0"}},
        NavParseCase{"CommandShortOfNumbers", u"M0 0L1", {"M 0 0"}},
        NavParseCase{"CubicShortOfNumbers", u"M0 0C1 2 3", {"M 0 0"}},
        NavParseCase{"ArcShortOfNumbers", u"M0 0A1 1 0 0 1 5", {"M 0 0"}},
        NavParseCase{"ZeroChordArcDrawsNothing", u"M1 1A5 5 0 0 1 1 1L2 2", {"M 1 1", "L 2 2"}},
        NavParseCase{"LetterAloneIsHarmless", u"Z", {}}, NavParseCase{"Empty", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArcCase {
    const char* name;
    const char16_t* text;
    QRectF bounds;
};

class NavArcTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(NavArcTest, ArcsAreCircular) {
    const ArcCase& c = GetParam();
    // boundingRect measures the curve itself and not its control points, which lie outside the
    // arc. The 0.02 tolerance leaves room for the small error of drawing a circle with cubics.
    const QRectF box = NavIconPath::parse(QStringView(c.text)).boundingRect();
    EXPECT_NEAR(box.left(), c.bounds.left(), 0.02);
    EXPECT_NEAR(box.top(), c.bounds.top(), 0.02);
    EXPECT_NEAR(box.right(), c.bounds.right(), 0.02);
    EXPECT_NEAR(box.bottom(), c.bounds.bottom(), 0.02);
}

// The full circle starts at (12, 10.4) and its first half ends 6.8 higher at (12, 3.6), which puts
// the centre at (12, 7) and the left edge at 12 - 3.4 = 8.6. In the short radius cases the chord
// is 10, so the radius of 1 grows to 5 around (5, 0), and the sweep flag alone decides between the
// upper and the lower half.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavArcTest,
    ::testing::Values(
        // Two half arcs over a chord equal to the diameter: a full circle.
        ArcCase{"FullCircleFromTwoHalves", u"M12 10.4a3.4 3.4 0 1 0 0-6.8 3.4 3.4 0 0 0 0 6.8z",
                QRectF(8.6, 3.6, 6.8, 6.8)},
        // rx below half the chord: a half circle over the chord. Sweep on
        // turns clockwise on screen, through the upper half here.
        ArcCase{"ShortRadiusSweepOn", u"M0 0A1 1 0 0 1 10 0", QRectF(0, -5, 10, 5)},
        ArcCase{"ShortRadiusSweepOff", u"M0 0A1 1 0 0 0 10 0", QRectF(0, 0, 10, 5)},
        // A quarter of a circle of radius 5 around (5, 5), the small arc.
        ArcCase{"SmallArc", u"M0 5A5 5 0 0 1 5 0", QRectF(0, 0, 5, 5)},
        // The large arc between the same points takes the other three quarters.
        ArcCase{"LargeArc", u"M0 5A5 5 0 1 0 5 0", QRectF(0, 0, 10, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavIconPath, RandomInputNeverHangsOrReadsPast) {
    const QString alphabet = QStringLiteral("MLHVCSAQZTmlhvcsaqzE0123456789.-+ ,e\t\n");
    // The fixed seed repeats the same 3000 texts on each run, so a failure can be reproduced.
    QRandomGenerator random(1216);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Lengths run from 0 to 99, so empty text can come up too.
        const int length = int(random.bounded(100));
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(random.bounded(int(alphabet.size())))));
        // There is no expectation here: the test passes when parse returns and the bounds of its
        // path can be computed.
        const QPainterPath path = NavIconPath::parse(text);
        (void)path.boundingRect();
    }
}

// Each value must survive the trip to its raw string and back. Raw strings match exactly: another
// case, a plural, a leading blank or the empty string gives no glyph.
TEST(NavGlyph, RawValuesAreExact) {
    for (NavGlyph::Value glyph : NavGlyph::all())
        EXPECT_EQ(NavGlyph::fromRawValue(NavGlyph::rawValue(glyph)), glyph);
    EXPECT_EQ(NavGlyph::rawValue(NavGlyph::Overview), "overview");
    for (const char* raw : {"Overview", "", "circles", " circle"})
        EXPECT_FALSE(NavGlyph::fromRawValue(raw).has_value()) << raw;
}

TEST(NavGlyph, EveryGlyphStaysInItsBox) {
    for (NavGlyph::Value glyph : NavGlyph::all()) {
        for (const QString& data : NavGlyph::paths(glyph)) {
            const QRectF box = NavIconPath::parse(data).boundingRect();
            EXPECT_GE(box.left(), 0) << data.toStdString();
            EXPECT_GE(box.top(), 0) << data.toStdString();
            EXPECT_LE(box.right(), 24) << data.toStdString();
            EXPECT_LE(box.bottom(), 24) << data.toStdString();
            // An empty path has a zero rectangle and would pass the four edge checks, so the area
            // check is what catches data that parses to nothing. The bounds are those of the bare
            // path, without its stroke.
            EXPECT_GT(box.width() * box.height(), 1) << data.toStdString();
        }
    }
}

// The width is 0.075 of the size but at least 1.1: 24 gives 1.8 and 16 gives 1.2, while 14 would
// give 1.05 and is raised to 1.1.
TEST(NavIcon, StrokeHasAFloor) {
    for (auto [size, width] :
         {std::pair{24.0, 1.8}, {12.0, 1.1}, {96.0, 7.2}, {14.0, 1.1}, {16.0, 1.2}})
        EXPECT_NEAR(NavIconPainter::strokeWidth(size), width, 1e-9) << size;
}

TEST(NavIconSheet, LaysOutFourIconsOnTheBackground) {
    const QImage sheet = NavIconSheet::render();
    // The width is four icons of 96, three gaps of 40 and a margin of 40 on each side: 384 + 120 +
    // 80 = 584. The height is 40 + 96 + 40 = 176.
    ASSERT_EQ(sheet.size(), QSize(584, 176));
    EXPECT_TRUE(near(sheet.pixelColor(5, 5), QColor(13, 14, 16), 1));
    // The boundaries shield's top point, (12, 3) in its box.
    EXPECT_TRUE(near(sheet.pixelColor(224, 52), QColor(217, 179, 107), 2))
        << sheet.pixelColor(224, 52).name().toStdString();
    // Each icon's ink stays within its own cell (with the stroke's half width).
    const QColor background = sheet.pixelColor(0, 0);
    // Cells start 136 apart, an icon plus a gap. The scan reaches 20 pixels to either side, half a
    // gap, so neighbouring scans meet without overlapping. At size 96 the stroke is 7.2 wide, and
    // its half of 3.6 fits in the 4 pixels allowed outside the cell.
    for (int i = 0; i < 4; ++i) {
        const int left = 40 + i * 136;
        // Starts as a null rectangle, which leaves a union unchanged, so the result is the tight
        // box around the ink pixels.
        QRect ink;
        for (int y = 0; y < sheet.height(); ++y)
            for (int x = left - 20; x < left + 96 + 20; ++x)
                if (!near(sheet.pixelColor(x, y), background, 1))
                    ink |= QRect(x, y, 1, 1);
        EXPECT_FALSE(ink.isEmpty()) << i;
        EXPECT_GE(ink.left(), left - 4) << i;
        EXPECT_LE(ink.right(), left + 96 + 4) << i;
        EXPECT_GE(ink.top(), 40 - 4) << i;
        EXPECT_LE(ink.bottom(), 40 + 96 + 4) << i;
    }
}

TEST(NavIconSheet, WritesAPngThatMatchesTheIconsOnScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("nav-icons.png");
    ASSERT_TRUE(NavIconSheet::write(path));
    const QImage written(path);
    ASSERT_EQ(written.size(), QSize(584, 176));

    // Repeats the sheet's layout in QML: the same size, margins, spacing, glyph order and colours.
    // A change to the sheet has to be made here as well.
    Scene scene(
        "import QtQuick\nimport Steward\n"
        "Rectangle { width: 584; height: 176; color: Qt.rgba(0.05, 0.055, 0.063, 1)\n"
        "  Row { x: 40; y: 40; spacing: 40\n"
        "    Repeater { model: [NavGlyph.Overview, NavGlyph.Boundaries, NavGlyph.Guidance,"
        " NavGlyph.Circle]\n"
        "      NavIcon { glyph: modelData; size: 96; color: Qt.rgba(0.85, 0.7, 0.42, 1) } } } }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    // Images of different sizes count as 255 apart, so an empty grab fails here too.
    EXPECT_LE(maxDifference(written, scene.grab()), 1);
}

// A folder that doesn't exist must be reported as false.
TEST(NavIconSheet, MissingFolderFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(NavIconSheet::write(dir.filePath("no/such/folder/nav.png")));
}

} // namespace
