/*
 * Checks the wordmark from its path text to its pixels. A table and random text pin down how
 * SVGPath reads a small set of commands, then the wordmark's own data is shown to stay within that
 * set, with the right count of numbers for each command. The last tests take the parsed outline,
 * paint it and compare pixels with the contours, and load the QML item to check its width.
 */
#include "DesignSystem/Brand/SVGPath.h"
#include "DesignSystem/Brand/StewardWordmark.h"
#include "PathTestSupport.h"
#include "Printers.h"
#include "Render.h"

#include <QPainter>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace steward;
using namespace brandtest;
using Elements = std::vector<std::string>;

namespace {

struct ParseCase {
    const char* name;
    const char16_t* text;
    Elements expected;
};

class SVGPathTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SVGPathTest, ReadsTheSubset) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(elements(SVGPath::parse(QStringView(c.text))), c.expected);
}

// Unlike NavIconPath, this parser drops a number it can't read: "L- . 4 5" draws to (4, 5) with no
// zeros put in. Numbers beyond a command's count are ignored and do not start implicit lines, and
// lower-case commands draw nothing. A quadratic becomes a cubic whose control points lie two
// thirds of the way towards its own: from (0,0) by (3,0) to (3,3) that gives (2,0) and (3,1).
INSTANTIATE_TEST_SUITE_P(
    Cases, SVGPathTest,
    ::testing::Values(
        ParseCase{"MinusEndsANumber", u"M10-5L20,5", {"M 10 -5", "L 20 5"}},
        ParseCase{"ExtraNumbersAreDiscarded", u"M1 2 3 4", {"M 1 2"}},
        ParseCase{"RelativeMoveDoesNothing", u"m1 2", {}},
        ParseCase{"LoneCloseDoesNothing", u"z", {}},
        // Z leaves the current point alone: H keeps the y of the last point.
        ParseCase{"CloseKeepsCurrentPoint",
                  u"M0 0 L10 10 Z H5",
                  {"M 0 0", "L 10 10", "L 0 0", "M 0 0", "L 5 10"}},
        ParseCase{"HorizontalAndVertical", u"M1 1 H4 V6", {"M 1 1", "L 4 1", "L 4 6"}},
        ParseCase{"Cubic", u"M0 0 C1 2 3 4 5 6", {"M 0 0", "C 1 2 3 4 5 6"}},
        ParseCase{"CommandLetterAfterANumber",
                  u"M0 0L5 5C1 2 3 4 5 6Z",
                  {"M 0 0", "L 5 5", "C 1 2 3 4 5 6", "L 0 0"}},
        // The exponent's e is a command letter: 1 alone is too few for L.
        ParseCase{"ExponentIsNotRead", u"M0 0 L1e3 5", {"M 0 0"}},
        ParseCase{"TabJoinsNumbersIntoOneUnreadableToken", u"M0 0 L5\t6 7 8", {"M 0 0", "L 7 8"}},
        ParseCase{"LineBreakJoinsToo", u"M0 0 L5\n6 7 8", {"M 0 0", "L 7 8"}},
        ParseCase{"TwoStopsDoNotRead", u"M0 0 L1.2.3 4 5", {"M 0 0", "L 4 5"}},
        ParseCase{"LoneSignOrStopDoesNotRead", u"M0 0 L- . 4 5", {"M 0 0", "L 4 5"}},
        ParseCase{"PlusSignReads", u"M+1 +2", {"M 1 2"}},
        ParseCase{"ShortCubicDrawsNothing", u"M0 0 C1 2 3 4 5", {"M 0 0"}},
        ParseCase{"QuadraticIsUnderstood", u"M0 0 Q3 0 3 3", {"M 0 0", "C 2 0 3 1 3 3"}},
        ParseCase{"LowerCaseCommandsDoNothing", u"M0 0 l5 5 h3 c1 2 3 4 5 6", {"M 0 0"}},
        // Without a current point there is nothing to draw from.
        ParseCase{"LineBeforeAnyMove", u"L5 5 M1 1 L2 2", {"M 1 1", "L 2 2"}},
        ParseCase{"StrayNumberAfterClose", u"M0 0 L1 1 Z 7", {"M 0 0", "L 1 1", "L 0 0"}},
        ParseCase{"NonAsciiLetterIsACommand", u"M0 0 L4 4 \u00e9 5 5", {"M 0 0", "L 4 4"}},
        ParseCase{"Empty", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SVGPath, RandomInputNeverHangsOrFails) {
    const QString alphabet = QStringLiteral("MLHVCQZmlzQe0123456789.-+ ,\t\n\u00e9");
    QRandomGenerator random(20261216);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random.bounded(120));
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(random.bounded(int(alphabet.size())))));
        const QPainterPath path = SVGPath::parse(text);
        // Ties the size of the path to the length of the text, so a parser that reads the same
        // input twice would show up here.
        EXPECT_LE(path.elementCount(), 2 * length + 2) << text.toStdString();
    }
}

TEST(WordmarkData, UsesOnlyTheDeclaredSubset) {
    const QString data = QString::fromLatin1(StewardWordmark::pathData());
    // The set leaves out lower-case letters, commas, plus signs, tabs and line breaks, which
    // SVGPath either ignores or reads differently from a space.
    EXPECT_FALSE(data.contains(QRegularExpression("[^MLHVCZ0-9. -]"))) << "unexpected character";
    EXPECT_EQ(data.count(u'M'), 10);
    EXPECT_EQ(data.count(u'Z'), 10);
    // Every command carries exactly its own number of arguments.
    const QHash<QChar, int> arity = {{u'M', 2}, {u'L', 2}, {u'H', 1},
                                     {u'V', 1}, {u'C', 6}, {u'Z', 0}};
    // Captures a command letter and everything up to the next one.
    static const QRegularExpression command("([MLHVCZ])([^MLHVCZ]*)");
    auto it = command.globalMatch(data);
    int commands = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        // Splits at blanks and also in front of a minus, which stays with its number: "10-5" gives
        // "10" and "-5". Empty parts come from a blank followed by a minus and are skipped.
        const QStringList numbers =
            m.captured(2).split(QRegularExpression("[ ]+|(?=-)"), Qt::SkipEmptyParts);
        // SVGPath drops surplus numbers and skips short commands without an error, so a slip in
        // the data would otherwise show only as a changed shape.
        EXPECT_EQ(numbers.size(), arity.value(m.captured(1).at(0))) << m.captured(0).toStdString();
        ++commands;
    }
    // Without this, a pattern that matches nothing would let the loop pass unnoticed.
    EXPECT_GT(commands, 100);
}

TEST(WordmarkData, OutlineLiesInsideTheBoxTouchingNoEdge) {
    const QPainterPath& outline = StewardWordmark::outline();
    EXPECT_EQ(elements(outline).front().substr(0, 1), "M");
    const QRectF box = outline.boundingRect();
    EXPECT_GT(box.left(), 0);
    EXPECT_GT(box.top(), 0);
    EXPECT_LT(box.right(), StewardWordmark::designWidth);
    EXPECT_LT(box.bottom(), StewardWordmark::designHeight);
    EXPECT_EQ(outline.fillRule(), Qt::OddEvenFill);
    // Ten closed sub-paths.
    int moves = 0;
    // Drawing on after a close without a new move makes Qt insert one, so exactly ten moves also
    // means that no contour runs on past its Z.
    for (int i = 0; i < outline.elementCount(); ++i)
        moves += outline.elementAt(i).isMoveTo();
    EXPECT_EQ(moves, 10);
}

TEST(Wordmark, CountersAreHolesAndLettersAreFilled) {
    const QPainterPath& outline = StewardWordmark::outline();
    const QList<QPolygonF> contours = outline.toSubpathPolygons();
    ASSERT_EQ(contours.size(), 10);
    const double height = 213; // half the design height: 0.5 points per unit
    const double k = height / StewardWordmark::designHeight;
    QImage image{int(std::ceil(StewardWordmark::designWidth * k)), int(height),
                 QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        StewardWordmark::paint(painter, height, Qt::white);
    }
    // How many contours enclose a design point: two means a letter's counter.
    auto enclosing = [&](QPointF p) {
        int n = 0;
        for (const QPolygonF& contour : contours)
            n += contour.containsPoint(p, Qt::OddEvenFill);
        return n;
    };
    // A pixel whose whole neighbourhood (6 units each way) is ink, or counter.
    auto solidly = [&](QPointF p, int count) {
        for (double dy = -6; dy <= 6; dy += 3)
            for (double dx = -6; dx <= 6; dx += 3)
                if (enclosing(p + QPointF(dx, dy)) != count)
                    return false;
        return true;
    };
    int counters = 0, inks = 0;
    for (int y = 2; y < image.height(); y += 3) {
        for (int x = 2; x < image.width(); x += 3) {
            // Maps the pixel's centre back to design units: pixel 2 has its centre at 2.5, which
            // is 5 units.
            const QPointF design = QPointF(x + 0.5, y + 0.5) / k;
            const int alpha = qAlpha(image.pixel(x, y));
            if (solidly(design, 2)) {
                ++counters;
                EXPECT_EQ(alpha, 0) << x << "," << y;
            } else if (solidly(design, 1)) {
                ++inks;
                EXPECT_EQ(alpha, 255) << x << "," << y;
            }
        }
    }
    // Makes sure the loop really compared pixels of both kinds.
    EXPECT_GT(counters, 20);
    EXPECT_GT(inks, 200);
}

TEST(Wordmark, WidthFollowsTheHeight) {
    // The snippet sets just the height, so the width has to come from the implicit width. The
    // second pair gives the ratio: 1928 / 426 × 30 is about 135.775, within 0.005 of the first.
    for (auto [height, width] : {std::pair{30.0, 135.77}, std::pair{426.0, 1928.0}}) {
        Scene scene(QByteArray("import QtQuick\nimport Steward\nStewardWordmark { height: ") +
                    QByteArray::number(height) + " }");
        ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
        EXPECT_NEAR(scene.root()->implicitWidth(), width, 0.005);
        EXPECT_NEAR(scene.root()->width(), width, 0.005);
    }
}

} // namespace
