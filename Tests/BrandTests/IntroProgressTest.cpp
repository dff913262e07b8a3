/*
 * Checks the animated brand mark and the four-step progress mark, both as numbers from MarkPainter
 * and as pixels from rendered images. The direct painting tests draw into transparent QImages,
 * while the others load small QML snippets into a Scene and then read properties or grab the
 * picture. Expected points are computed in the mark's design coordinates from StewardMarkGeometry
 * and carried to pixels by onSurface, so a change of geometry moves drawing and expectation
 * together. Where animation matters, a MotionFlag is created before the Scene, because the QML has
 * to load with the flag already set.
 */
#include "DesignSystem/Brand/MarkPainter.h"
#include "DesignSystem/Brand/StewardMarkGeometry.h"
#include "DesignSystem/Tokens.h"
#include "Printers.h"
#include "Render.h"

#include <QFile>
#include <QPainter>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace steward;
using namespace brandtest;
namespace G = StewardMarkGeometry;

namespace {

// Reduce motion is one process-wide flag; each test sets what it needs.
class MotionFlag {
public:
    // The initializer list reads the old value before the body overwrites the flag; reading it
    // later would save the new value and leak it into later tests.
    explicit MotionFlag(bool reduce) : was_(SD3Motion::reduceMotion()) {
        SD3Motion::setReduceMotionFlag(reduce);
    }
    // Runs at the end of the test's scope, even after a failed ASSERT returns early. Locals die in
    // reverse order, so a Scene declared after the flag is gone before the old value returns.
    ~MotionFlag() { SD3Motion::setReduceMotionFlag(was_); }

private:
    bool was_;
};

// One sample of the intro timeline. Progress is passed on unclamped, so values below 0 and above 1
// are valid rows.
struct IntroCase {
    double progress;
    QColor color;
    // Share of the full travel still left: 1 is fully displaced, 0 is at rest. The test multiplies
    // it by a travel of 170.
    double offsetFraction;
    // How far the shield has come in, from 0 for absent to 1 for complete.
    double shield;
};

class IntroTimelineTest : public ::testing::TestWithParam<IntroCase> {};

TEST_P(IntroTimelineTest, ColourTravelAndShieldFollowProgress) {
    const IntroCase& c = GetParam();
    // Channels are compared on a 0 to 255 scale with a tolerance of 0.51, which lets a colour
    // rounded to 8 bits pass: 192.875 stored as 193 is off by only 0.125.
    const QColor color = MarkPainter::introColor(c.progress);
    EXPECT_NEAR(color.redF() * 255, c.color.redF() * 255, 0.51) << c.progress;
    EXPECT_NEAR(color.greenF() * 255, c.color.greenF() * 255, 0.51) << c.progress;
    EXPECT_NEAR(color.blueF() * 255, c.color.blueF() * 255, 0.51) << c.progress;
    EXPECT_NEAR(MarkPainter::introOffset(c.progress, 170), 170 * c.offsetFraction, 1e-9);
    EXPECT_NEAR(MarkPainter::introShieldAmount(c.progress), c.shield, 1e-9);
}

// The rows cover two phases that meet at 0.6. Travel eases out first: at 0.3 half the phase is
// over, so (1 − 0.5)³ = 0.125 of the distance is left. Colour and shield follow: 0.8 is half way
// from 0.6 to 1, giving 1 − 0.5³ = 0.875. The rows at -0.5 and 1.5 expect the same values as 0 and
// 1, so progress is held to that range.
INSTANTIATE_TEST_SUITE_P(
    Progress, IntroTimelineTest,
    ::testing::Values(
        IntroCase{-0.5, QColor(255, 255, 255), 1, 0}, IntroCase{0, QColor(255, 255, 255), 1, 0},
        IntroCase{0.3, QColor(255, 255, 255), 0.125, 0},
        IntroCase{0.6, QColor(255, 255, 255), 0, 0},
        // 1 − 0.5³ of the way to gold: (213, 192.9, 144.8).
        IntroCase{0.8, QColor::fromRgbF(213 / 255.f, 192.875f / 255, 144.75f / 255), 0, 0.875},
        IntroCase{1, QColor(207, 184, 129), 0, 1}, IntroCase{1.5, QColor(207, 184, 129), 0, 1}));

// Paints the intro into a square of spread × size pixels, so circles pushed outwards have room:
// size 132 with spread 2 gives 264. The mark itself keeps the scale of `size`. The transparent
// fill matters because the tests read alpha 0 as "nothing drawn here".
QImage drawIntro(double size, double progress, double travel, double spread) {
    const int side = int(spread * size);
    QImage image{side, side, QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MarkPainter::paintIntro(painter, QRectF(0, 0, side, side), size, progress, travel);
    return image;
}

// The still mark in a square of exactly its own size, used as the reference for the finished
// intro.
QImage drawMarkView(double size) {
    QImage image{int(size), int(size), QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MarkPainter::paintMarkView(painter, QRectF(0, 0, size, size), size, SD2::markGold());
    return image;
}

// Maps a design point to a pixel position. G::centre lands in the middle of the surface, and the
// scale comes from the mark's size, not from the surface's side, which may be larger.
QPointF onSurface(QPointF design, double side, double size) {
    return QPointF(side / 2, side / 2) + (design - G::centre) * G::scaleFor(size);
}

TEST(MarkIntro, FinishedIntroIsTheMark) {
    const double size = 200;
    const QImage intro = drawIntro(size, 1, 170, 2);
    const QImage mark = drawMarkView(size);
    // The surface is 400 wide and the mark 200, so the mark's own square starts at (400 − 200) / 2
    // = 100 on both axes. One level of difference is allowed for rounding.
    EXPECT_LE(maxDifference(intro.copy(100, 100, 200, 200), mark), 1);
    // Nothing is drawn outside the mark's own square.
    EXPECT_EQ(pixel(intro, {20, 20}).alpha(), 0);
}

TEST(MarkIntro, CirclesStartDisplacedAndWhiteWithoutShield) {
    const double size = 132, side = 264, travel = 170;
    const QImage image = drawIntro(size, 0, travel, 2);
    // Half the stroke width in design units, the same units as the circle centres, radii and
    // travel below.
    const double half = G::strokeUnitsFor(size) / 2;
    for (const G::Circle& c : G::circles()) {
        const QPointF away = c.centre - G::centre;
        // Unit vector from the mark's centre through the circle's centre. Each circle travels
        // along its own such line, so the distance of 170 is in design units, about 50 pixels at
        // this size.
        const QPointF unit = away / std::hypot(away.x(), away.y());
        const QPointF moved = c.centre + unit * travel;
        // The moved circle's outermost point is white.
        EXPECT_TRUE(
            near(pixel(image, onSurface(moved + unit * c.radius, side, size)), Qt::white, 2));
        // The resting circle's outermost point is on no moved circle: clear.
        const QPointF rest = c.centre + unit * c.radius;
        // Guards the sample point itself. A point is on a circle's stroke when its distance from
        // the centre differs from the radius by less than half the stroke; 4 more units, a little
        // over one pixel here, keep antialiased edges away.
        bool onSomeCircle = false;
        for (const G::Circle& o : G::circles()) {
            const QPointF ov = o.centre - G::centre;
            const QPointF oc = o.centre + ov / std::hypot(ov.x(), ov.y()) * travel;
            onSomeCircle |=
                std::abs(std::hypot(rest.x() - oc.x(), rest.y() - oc.y()) - o.radius) < half + 4;
        }
        // If a moved circle did cross this point, the alpha check below would say nothing about
        // the resting circle, so the test stops here.
        ASSERT_FALSE(onSomeCircle);
        EXPECT_EQ(pixel(image, onSurface(rest, side, size)).alpha(), 0);
    }
    // (236, 120) is the top of the shield's outline, a point the finished mark draws in gold.
    EXPECT_EQ(pixel(image, onSurface({236, 120}, side, size)).alpha(), 0); // no shield
}

// Progress 0.6 is the seam between the phases: travel has reached 0 and the shield amount is still
// 0. Circles must therefore be complete at their final places, including the arcs that the shield
// later clears.
TEST(MarkIntro, AtSixTenthsCirclesRestWhiteAndUncut) {
    const double size = 132, side = 264;
    const QImage image = drawIntro(size, 0.6, 170, 2);
    // Circle 1's rightmost point lies inside the shield; not cut yet.
    EXPECT_TRUE(near(pixel(image, onSurface({181.29 + 144.93, 174.49}, side, size)), Qt::white, 2));
    EXPECT_EQ(pixel(image, onSurface({236, 120}, side, size)).alpha(), 0);
}

// Only the layout size depends on reservesTravelRoom: 100 × 2 = 200 when reserving, 100 when not.
// The item sits at (100, 100), so its centre moves from 200 to 150 between the cases, and the
// drawing must move with it.
TEST(MarkIntro, ViewReservesRoomOnlyWhenAsked) {
    for (auto [reserves, width] : {std::pair{true, 200.0}, std::pair{false, 100.0}}) {
        Scene scene(
            QByteArray("import QtQuick\nimport Steward\nItem { width: 300; height: 300\n"
                       "StewardMarkIntro { objectName: 'intro'; x: 100; y: 100; progress: 1;"
                       " size: 100; spread: 2; reservesTravelRoom: ") +
            (reserves ? "true" : "false") + " } }");
        ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
        auto* intro = scene.root()->findChild<QQuickItem*>("intro");
        ASSERT_TRUE(intro);
        EXPECT_EQ(intro->implicitWidth(), width);
        EXPECT_EQ(intro->implicitHeight(), width);
        // The drawing is 200 wide either way, centred on the item.
        const QImage image = scene.grab();
        // Half the implicit width past the item's position. Without reserved room the 200 wide
        // drawing spills 50 beyond the item on each side, from 50 to 250, which still fits the 300
        // wide root.
        const QPointF centre(100 + width / 2, 100 + width / 2);
        const QPointF top = centre + (QPointF(236, 120) - G::centre) * G::scaleFor(100);
        EXPECT_TRUE(near(pixel(image, top), SD2::markGold(), 3));
    }
}

// With motion reduced the player must already be at progress 1 after loading, without waiting for
// the delay of 0.15. It still takes 132 × 2 = 264 of width, so the layout is the same as with
// motion.
TEST(MarkIntroPlayer, ReduceMotionShowsTheFinishedMarkAtOnce) {
    MotionFlag flag(true);
    Scene scene(
        "import QtQuick\nimport Steward\nStewardMarkIntroPlayer { size: 132; delay: 0.15 }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    EXPECT_EQ(scene.root()->property("progress").toDouble(), 1);
    EXPECT_EQ(scene.root()->implicitWidth(), 264);
}

TEST(MarkIntroPlayer, PlaysOnceFromTheStart) {
    MotionFlag flag(false);
    Scene scene(
        "import QtQuick\nimport Steward\nStewardMarkIntroPlayer { size: 132; delay: 0.15 }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    EXPECT_EQ(scene.root()->property("progress").toDouble(), 0);
    auto* run = scene.root()->findChild<QObject*>();
    (void)run;
    // The animation has no name to look up, so it is found by its class among the root's direct
    // children; a nested one would be missed.
    QObject* animation = nullptr;
    for (QObject* child : scene.root()->children())
        if (child->inherits("QQuickSequentialAnimation"))
            animation = child;
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->property("running").toBool());
    // Shown again after it has run, it stays finished.
    animation->setProperty("running", false);
    // Puts the player by hand into the state after a full run instead of waiting for it. Hiding
    // and showing it must then neither restart the animation nor reset progress to 0.
    scene.root()->setProperty("progress", 1.0);
    scene.root()->setVisible(false);
    scene.root()->setVisible(true);
    EXPECT_FALSE(animation->property("running").toBool());
    EXPECT_EQ(scene.root()->property("progress").toDouble(), 1);
}

TEST(IntroVideo, WithoutAMovieTheAnimatedMarkStandsIn) {
    MotionFlag flag(true);
    Scene scene("import QtQuick\nimport Steward\nStewardIntroVideo { height: 180; movie: '' }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    EXPECT_FALSE(scene.root()->property("showsMovie").toBool());
    QObject* player = nullptr;
    for (QQuickItem* child : scene.root()->childItems())
        if (child->property("delay").isValid())
            player = child;
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->property("visible").toBool());
    EXPECT_EQ(player->property("size").toDouble(), 132);
    EXPECT_DOUBLE_EQ(player->property("delay").toDouble(), 0.15);
}

// The file exists and has content, but 4096 letters x are no movie. The failure therefore comes
// from reading the media and not from a missing path.
TEST(IntroVideo, AMovieThePlayerCannotReadFallsBackToTheMark) {
    MotionFlag flag(true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("steward-intro.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before the player opens the path.
    file.close();
    Scene scene(
        QByteArray("import QtQuick\nimport Steward\nStewardIntroVideo { height: 180; movie: '") +
        QUrl::fromLocalFile(path).toEncoded() + "' }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    QQuickItem* root = scene.root();
    // The player may report its error only after loading has returned, so the test waits for
    // `failed` instead of reading it once.
    const bool failed = waitFor([&] { return root->property("failed").toBool(); });
    EXPECT_TRUE(failed);
    EXPECT_FALSE(root->property("showsMovie").toBool());
}

} // namespace

namespace {

// `gold` lists the expected circles in the order of G::circles(). It is given separately from
// `stamped`, because the stamp changes the shield and the label but not the circles.
struct ProgressCase {
    int done;
    bool stamped;
    std::array<bool, 4> gold;
    const char* label;
};

class ProgressMarkTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressMarkTest, CirclesTurnGoldStepByStep) {
    // Reduced motion brings colours and opacity to their end values at once; otherwise the grab
    // could catch a blend between track and gold.
    MotionFlag flag(true);
    const ProgressCase& c = GetParam();
    const double size = 160;
    Scene scene(QByteArray("import QtQuick\nimport Steward\nSD3ProgressMark { size: 160; done: ") +
                QByteArray::number(c.done) + "; stamped: " + (c.stamped ? "true" : "false") + " }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    const QImage image = scene.grab();
    ASSERT_EQ(image.size(), QSize(160, 160));
    const QColor track = SD3::ringStrong();
    for (int i = 0; i < 4; ++i) {
        const G::Circle& circle = G::circles()[size_t(i)];
        const QPointF away = circle.centre - G::centre;
        // The circle's point farthest from the mark's centre, in the middle of the stroke and
        // clear of the shield.
        const QPointF outer = circle.centre + away / std::hypot(away.x(), away.y()) * circle.radius;
        const QColor seen = pixel(image, onSurface(outer, size, size));
        if (c.gold[size_t(i)])
            EXPECT_TRUE(near(seen, SD3::markGold(), 3))
                << i << " " << seen.name(QColor::HexArgb).toStdString();
        else
            EXPECT_TRUE(near(seen, track, 3))
                << i << " " << seen.name(QColor::HexArgb).toStdString();
    }
    // The shield: gold outline and a faint gold fill once stamped, otherwise
    // the faint white outline and nothing inside.
    const QColor top = pixel(image, onSurface({236, 120}, size, size));
    const QColor inside = pixel(image, onSurface(G::centre, size, size));
    if (c.stamped) {
        EXPECT_TRUE(near(top, SD3::markGold(), 3)) << top.name(QColor::HexArgb).toStdString();
        // A fill of 0.16 opacity gives alpha 0.16 × 255 = 40.8.
        EXPECT_NEAR(inside.alpha(), 0.16 * 255, 2);
        // The colour is rebuilt without its alpha so that only the hue is compared. The tolerance
        // is wider than for the strokes because at alpha 41 one step of a premultiplied channel is
        // worth about 6 levels.
        EXPECT_TRUE(near(QColor(inside.red(), inside.green(), inside.blue()), SD3::markGold(), 6));
    } else {
        EXPECT_TRUE(near(top, track, 3)) << top.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(inside.alpha(), 0);
    }
    // Accessible is an attached property, so QQmlProperty needs the root's QML context to resolve
    // the name; a plain property() call would not find it.
    const QVariant name =
        QQmlProperty(scene.root(), "Accessible.name", qmlContext(scene.root())).read();
    EXPECT_EQ(name.toString(), QString(c.label));
}

// Counts outside 0 to 4 are held to that range for the circles but appear unchanged in the label:
// 7 colours four circles and reads "7 of 4 steps done". A stamped mark reads "All four steps done"
// even when only 2 circles are gold.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProgressMarkTest,
    ::testing::Values(ProgressCase{0, false, {false, false, false, false}, "0 of 4 steps done"},
                      ProgressCase{2, false, {true, true, false, false}, "2 of 4 steps done"},
                      ProgressCase{3, false, {true, true, true, false}, "3 of 4 steps done"},
                      ProgressCase{4, false, {true, true, true, true}, "4 of 4 steps done"},
                      ProgressCase{7, false, {true, true, true, true}, "7 of 4 steps done"},
                      ProgressCase{-1, false, {false, false, false, false}, "-1 of 4 steps done"},
                      ProgressCase{2, true, {true, true, false, false}, "All four steps done"},
                      ProgressCase{4, true, {true, true, true, true}, "All four steps done"}));

// Returns the first sequential animation among the root's direct children, or null, which the
// caller must check.
QObject* stampAnimation(QQuickItem* root) {
    for (QObject* child : root->children())
        if (child->inherits("QQuickSequentialAnimation"))
            return child;
    return nullptr;
}

TEST(ProgressMark, StampPressesOnlyWhenMotionIsAllowed) {
    for (bool reduce : {true, false}) {
        MotionFlag flag(reduce);
        Scene scene("import QtQuick\nimport Steward\nSD3ProgressMark { size: 120; done: 4 }");
        ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
        QObject* stamp = stampAnimation(scene.root());
        ASSERT_TRUE(stamp);
        scene.root()->setProperty("stamped", true);
        EXPECT_EQ(stamp->property("running").toBool(), !reduce) << reduce;
        // Stopping may leave `press` part way, so it is put back to 1 before un-stamping; the last
        // check can then tell that nothing touched it.
        stamp->setProperty("running", false);
        scene.root()->setProperty("press", 1.0);
        // Un-stamping never presses.
        scene.root()->setProperty("stamped", false);
        EXPECT_FALSE(stamp->property("running").toBool());
        EXPECT_EQ(scene.root()->property("press").toDouble(), 1);
    }
}

// The opacity is read straight after `stamped` changes, without waiting. An animated change cannot
// be complete yet, while a reduced one must be.
TEST(ProgressMark, OpacityAnimatesUnlessMotionIsReduced) {
    for (bool reduce : {true, false}) {
        MotionFlag flag(reduce);
        Scene scene("import QtQuick\nimport Steward\nSD3ProgressMark { size: 120; done: 0 }");
        ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
        auto* shield = scene.root()->findChild<QQuickItem*>("goldShield");
        ASSERT_TRUE(shield);
        scene.root()->setProperty("stamped", true);
        // Reduced: at its end at once. Otherwise it starts from 0.
        if (reduce)
            EXPECT_EQ(shield->opacity(), 1);
        else
            EXPECT_LT(shield->opacity(), 1);
    }
}

TEST(ProgressMark, StrokeFloorAtSmallSizes) {
    // At 44 points 12 units would be about 1.18 points: the stroke stays 1.35.
    EXPECT_NEAR(G::scaleFor(44) * 12, 1.18, 0.01);
    // Dividing 1.35 by the scale of about 0.0984 gives some 13.7 units, more than the usual 12, so
    // the product comes back to 1.35.
    EXPECT_NEAR(G::strokeUnitsFor(44) * G::scaleFor(44), 1.35, 1e-9);
}

} // namespace

namespace {

// The fade zones are 0.12 × 400 = 48 pixels wide and 0.12 × 225 = 27 high. The point (60, 40) lies
// past both.
TEST(IntroVideo, FeatherFadesEachEdgeOverTwelvePercent) {
    Scene scene("import QtQuick\nimport Steward\nStewardFeatherMask { width: 400; height: 225 }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    const QImage mask = scene.grab();
    ASSERT_EQ(mask.size(), QSize(400, 225));
    EXPECT_EQ(qAlpha(mask.pixel(200, 112)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(60, 40)), 255); // just inside both fades
    EXPECT_LE(qAlpha(mask.pixel(0, 112)), 3);
    EXPECT_LE(qAlpha(mask.pixel(399, 0)), 3);
    // Half way through the left fade (6 % of the width), and in a corner
    // where both fades multiply.
    EXPECT_NEAR(qAlpha(mask.pixel(24, 112)), 128, 6);
    // Row 13 is about half way through the top fade and column 24 half way through the left one:
    // 0.5 × 0.5 × 255 is about 64.
    EXPECT_NEAR(qAlpha(mask.pixel(24, 13)), 64, 8);
}

} // namespace
