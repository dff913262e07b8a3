/*
 * Checks the mark's numbers without drawing anything: the symmetry of circles and shield, and the
 * sizes derived from a requested view, icon or menu bar size. Lengths come in two kinds, design
 * units and points, and a scale turns the first into the second. The drawing code depends on these
 * values, so a failure here can explain wrong pixels elsewhere.
 */
#include "DesignSystem/Brand/StewardMarkGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace steward;
namespace G = StewardMarkGeometry;

namespace {

TEST(MarkGeometry, CirclesMirrorInPairsAboutTheCentreLine) {
    const auto& c = G::circles();
    for (auto [left, right] : {std::pair{0, 1}, std::pair{2, 3}}) {
        // Two points mirrored about x = 236 have x values that add up to 472, as 181.29 + 290.71
        // do.
        EXPECT_NEAR(c[left].centre.x() + c[right].centre.x(), 2 * 236, 1e-9);
        EXPECT_DOUBLE_EQ(c[left].centre.y(), c[right].centre.y());
        EXPECT_DOUBLE_EQ(c[left].radius, c[right].radius);
    }
    // A circle is the ellipse inscribed in the square around its centre.
    EXPECT_EQ(c[0].bounds(), QRectF(181.29 - 144.93, 174.49 - 144.93, 289.86, 289.86));
}

// The outline has 34 cubics. Segment 16 ends at the bottom point and segment 33 returns to the
// start, so each half has 17.
TEST(MarkGeometry, ShieldIsClosedAndSymmetric) {
    const auto& seg = G::shieldSegments();
    EXPECT_EQ(seg[16].end, QPointF(236, 361));
    EXPECT_EQ(seg[33].end, G::shieldStart);
    auto mirror = [](QPointF p) { return QPointF(2 * 236 - p.x(), p.y()); };
    auto close = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
    };
    // Segment k of the left side runs backwards as segment 33 - k of the right.
    for (int k = 0; k < 17; ++k) {
        const G::Segment& left = seg[size_t(k)];
        const G::Segment& right = seg[size_t(33 - k)];
        // A segment stores only its end, so its start is the end of the one before, or shieldStart
        // for the first.
        const QPointF leftStart = k == 0 ? G::shieldStart : seg[size_t(k - 1)].end;
        EXPECT_TRUE(close(mirror(leftStart), right.end)) << k;
        EXPECT_TRUE(close(mirror(left.end), seg[size_t(32 - k)].end)) << k;
        // The mirrored segment is traversed the other way, so its control points swap roles. For k
        // = 0 the partner is segment 33, and its start is the end of segment 32.
        EXPECT_TRUE(close(mirror(left.control1), right.control2)) << k;
        EXPECT_TRUE(close(mirror(left.control2), right.control1)) << k;
    }
    const QPainterPath shield = G::shield();
    EXPECT_EQ(shield.elementCount(), 1 + 34 * 3); // the move and three points per cubic
    EXPECT_TRUE(shield.contains(G::centre));
    EXPECT_EQ(shield.boundingRect().center().x(), 236);
}

// Expected sizes for one mark size. `badge` and `symbol` are in points, like the stroke.
struct ScaleCase {
    double size;
    double strokePoints; // stroke in points at the view's own size
    double badge;
    double symbol;
};

class MarkScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(MarkScaleTest, StrokeAndBadgeFollowTheSize) {
    const ScaleCase& c = GetParam();
    // Points per design unit, needed because strokeUnitsFor answers in units.
    const double k = G::scaleFor(c.size);
    EXPECT_NEAR(G::strokeUnitsFor(c.size) * k, c.strokePoints, 0.005) << c.size;
    EXPECT_NEAR(G::badgeDiameter(c.size), c.badge, 1e-9) << c.size;
    EXPECT_NEAR(G::badgeSymbolSize(c.size), c.symbol, 1e-9) << c.size;
}

// The badge is 0.42 of the size, held between 12 and 26, and the symbol is 0.52 of the badge: size
// 44 gives 18.48 and 9.6096. The sizes 28.57 and 61.91 sit where the badge meets its two limits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MarkScaleTest,
    ::testing::Values(ScaleCase{20, 1.35, 12, 6.24},      // floor on stroke and badge
                      ScaleCase{28.57, 1.35, 12, 6.24},   // badge starts growing here
                      ScaleCase{44, 1.35, 18.48, 9.6096}, // the progress mark's floor case
                      ScaleCase{50, 1.35, 21, 10.92},     // 12 units would be 1.34 points
                      ScaleCase{50.31, 12 * 50.31 * 0.572487 / 256, 21.1302, 10.987704},
                      ScaleCase{61.91, 12 * 61.91 * 0.572487 / 256, 26, 13.52},
                      ScaleCase{256, 12 * 0.572487, 26, 13.52}));

// The stroke floor of 1.35 points ends where 12 units reach it. At 50 they give 1.342 points, so
// more units are needed; at 50.31 they give just over 1.35.
TEST(MarkGeometry, StrokeIsTwelveUnitsFromAboutFiftyPointThreeOne) {
    EXPECT_GT(G::strokeUnitsFor(50), 12);
    EXPECT_DOUBLE_EQ(G::strokeUnitsFor(50.31), 12);
    EXPECT_NEAR(G::scaleFor(50), 0.1118, 0.0001);
}

TEST(MarkGeometry, AppIconAndMenuBarMetrics) {
    const G::IconMetrics icon = G::appIconMetrics(1024);
    // The tile is inset by a tenth of the icon on each side, leaving 819.2 of 1024.
    EXPECT_DOUBLE_EQ(icon.tile.left(), 102.4);
    EXPECT_DOUBLE_EQ(icon.tile.right(), 921.6);
    EXPECT_NEAR(icon.cornerRadius, 183.26, 0.01);
    EXPECT_NEAR(icon.markScale, 1.1703, 0.0001);
    EXPECT_NEAR(icon.markScale * 12, 14.04, 0.01);
    EXPECT_NEAR(G::menuBarScale(18), 0.0363, 0.0001);
    EXPECT_NEAR(G::menuBarScale(18) * 12, 0.44, 0.005);
}

// The 18.5 row is the telling one: rounding halves to even would give 18, while 17.5 gives 18
// under both rules. A size of 0.4 yields 0 pixels.
TEST(MarkGeometry, PixelCountRoundsHalvesAwayFromZero) {
    for (auto [size, pixels] :
         {std::pair{18.4, 18}, {18.5, 19}, {17.5, 18}, {1024.0, 1024}, {0.4, 0}})
        EXPECT_EQ(G::pixelsFor(size), pixels) << size;
}

} // namespace
