/*
 * Checks the still mark as pixels: painted directly, shown by the QML view in each protection
 * state, and produced as app icon and menu bar images. Mapping turns design points into pixel
 * positions, so samples land on strokes, on erased arcs or on empty ground whatever the size.
 * Images start transparent or have a known tile colour, which lets alpha or colour tell drawn from
 * undrawn places. The later tests cover writing the icon to disk, sizes that give no bitmap, the
 * gallery and the symbol outlines.
 */
#include "DesignSystem/Brand/MarkPainter.h"
#include "DesignSystem/Brand/ProtectionLook.h"
#include "DesignSystem/Brand/StewardMarkGeometry.h"
#include "DesignSystem/Brand/StewardMarkImage.h"
#include "DesignSystem/Brand/SymbolGlyph.h"
#include "DesignSystem/Tokens.h"
#include "Printers.h"
#include "Render.h"

#include <QColorSpace>
#include <QMetaEnum>
#include <QPainter>
#include <QPainterPathStroker>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace steward;
using namespace brandtest;
namespace G = StewardMarkGeometry;

namespace {

// Design coordinates to pixels for a mark drawn centred in a square of `side`
// at `scale` points per unit.
struct Mapping {
    double side;
    // Kept separate from the side because the app icon's mark scale is not G::scaleFor of the
    // icon's size.
    double scale;
    QPointF operator()(QPointF design) const {
        return QPointF(side / 2, side / 2) + (design - G::centre) * scale;
    }
};

QImage drawMarkView(double side, const QColor& color) {
    QImage image{int(side), int(side), QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MarkPainter::paintMarkView(painter, QRectF(0, 0, side, side), side, color);
    return image;
}

// Pixels whose centre lies inside the shield and further than `margin`
// design units from its outline.
template <typename F> void forDeepInsideShield(const Mapping& map, double margin, F f) {
    const QPainterPath shield = G::shield();
    QPainterPathStroker stroker;
    // A stroke reaches half its width to either side of the path, so a width of 2 × margin covers
    // everything within `margin` of the outline.
    stroker.setWidth(2 * margin);
    const QPainterPath band = stroker.createStroke(shield);
    const int side = int(map.side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The inverse of Mapping, applied to the pixel's centre, hence the 0.5.
            const QPointF design =
                G::centre +
                (QPointF(x + 0.5, y + 0.5) - QPointF(map.side / 2, map.side / 2)) / map.scale;
            if (shield.contains(design) && !band.contains(design))
                f(x, y);
        }
    }
}

TEST(MarkView, CirclesShowOnlyOutsideTheShield) {
    const double size = 256;
    const Mapping map{size, G::scaleFor(size)};
    const QImage image = drawMarkView(size, SD2::markGold());
    // In design units, like the margin it becomes part of below.
    const double halfStroke = G::strokeUnitsFor(size) / 2;

    // Every circle's outermost point is drawn in gold.
    for (const G::Circle& c : G::circles()) {
        // The direction away from the mark's centre leads to the point of the circle that is
        // farthest from the shield, where the stroke must survive the cut.
        const QPointF away = c.centre - G::centre;
        const QPointF outer = c.centre + away / std::hypot(away.x(), away.y()) * c.radius;
        EXPECT_TRUE(near(pixel(image, map(outer)), SD2::markGold(), 2))
            << outer.x() << "," << outer.y();
    }
    // The shield outline is drawn at its top and bottom points.
    EXPECT_TRUE(near(pixel(image, map({236, 120})), SD2::markGold(), 2));
    EXPECT_TRUE(near(pixel(image, map({236, 361})), SD2::markGold(), 2));
    // Circle 1's rightmost and circle 2's leftmost points lie inside the shield.
    EXPECT_EQ(pixel(image, map({181.29 + 144.93, 174.49})).alpha(), 0);
    EXPECT_EQ(pixel(image, map({290.71 - 144.93, 174.49})).alpha(), 0);
    // Nothing at all inside the shield, away from its outline.
    int inked = 0;
    // Half the stroke plus 1.5 pixels for antialiasing. Dividing by the scale turns pixels into
    // units: 1.5 / 0.572 is about 2.6, so the margin is about 8.6 units.
    forDeepInsideShield(map, halfStroke + 1.5 / map.scale, [&](int x, int y) {
        if (qAlpha(image.pixel(x, y)) != 0)
            ++inked;
    });
    EXPECT_EQ(inked, 0);
}

// What the view must show for one protection state. Badge colours are not listed here; the test
// takes them from protectionLook.
struct StateCase {
    ProtectionState::Value state;
    QColor mark;
    bool badge;
    const char* label;
};

class MarkStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(MarkStateTest, ViewShowsTheStateColourBadgeAndLabel) {
    const StateCase& c = GetParam();
    const double size = 120;
    // The root is 140 wide around a mark of 120 because the badge reaches 3 points past the mark's
    // corner and must stay within the grabbed picture. The mark sits at the origin, so Mapping
    // applies without an offset.
    Scene scene(QByteArray("import QtQuick\nimport Steward\nItem { width: 140; height: 140\n"
                           "  StewardMarkView { objectName: 'mark'; size: 120; state: "
                           "ProtectionState.") +
                QMetaEnum::fromType<ProtectionState::Value>().valueToKey(c.state) + " }\n}");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    const QImage image = scene.grab();
    const Mapping map{size, G::scaleFor(size)};
    const G::Circle& upperLeft = G::circles()[0];
    EXPECT_TRUE(
        near(pixel(image, map(upperLeft.centre - QPointF(upperLeft.radius, 0))), c.mark, 3));
    EXPECT_TRUE(near(pixel(image, map({236, 120})), c.mark, 3));

    // The badge's centre: d / 2 in from the bottom-right corner, moved 3 out.
    const double d = G::badgeDiameter(size);
    const QPointF badgeCentre(size - d / 2 + 3, size - d / 2 + 3);
    const QPointF badgeEdge(size + 3 - 0.75, size - d / 2 + 3); // on the ring
    // The ring point's y is exactly 110, on the border between two pixel rows; the small shift
    // places it clearly in the upper one.
    const QColor ring = pixel(image, badgeEdge + QPointF(0, -0.01));
    if (c.badge) {
        const auto look = protectionLook(c.state);
        // Between the ring and the symbol the disc shows its fill.
        const QColor fill = pixel(image, badgeCentre + QPointF(d * 0.4, d * 0.15));
        EXPECT_TRUE(near(fill, look.badgeFill, 3)) << fill.name(QColor::HexArgb).toStdString();
        EXPECT_GT(ring.alpha(), 0);
        // The symbol is drawn in its colour on the disc, inside the ring.
        int symbol = 0;
        // Staying 2 points inside the disc's edge keeps ring pixels from being counted as symbol.
        const double inner = d / 2 - 2;
        for (double y = -inner; y <= inner; y += 0.5)
            for (double x = -inner; x <= inner; x += 0.5)
                if (x * x + y * y < inner * inner &&
                    near(pixel(image, badgeCentre + QPointF(x, y)), look.symbolColor, 8))
                    ++symbol;
        EXPECT_GT(symbol, 20) << "symbol pixels";
    } else {
        EXPECT_EQ(pixel(image, badgeCentre + QPointF(d * 0.4, d * 0.15)).alpha(), 0);
        EXPECT_EQ(ring.alpha(), 0);
    }
    QObject* mark = scene.root()->findChild<QObject*>("mark");
    ASSERT_TRUE(mark);
    // The label is read from the first item found inside the view, not from the view itself.
    QObject* canvas = mark->findChild<QQuickItem*>();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->property("accessibleLabel").toString(), QString(c.label));
    EXPECT_EQ(mark->property("implicitWidth").toDouble(), size);
}

// Online is the only state without a badge; the same sample points must then be fully transparent.
INSTANTIATE_TEST_SUITE_P(States, MarkStateTest,
                         ::testing::Values(StateCase{ProtectionState::Online, SD2::markGold(),
                                                     false, "Protection active"},
                                           StateCase{ProtectionState::Problem, SD2::attention(),
                                                     true, "Protection needs attention"},
                                           StateCase{ProtectionState::Offline, SD2::text2(), true,
                                                     "Protection offline"}));

TEST(MarkImage, AppIconTileAndMarkSitWhereTheGeometryPutsThem) {
    const StewardMarkImage::Image icon = StewardMarkImage::appIcon(1024);
    ASSERT_FALSE(icon.bitmap.isNull());
    EXPECT_EQ(icon.bitmap.size(), QSize(1024, 1024));
    EXPECT_FALSE(icon.isTemplate);
    const QImage& image = icon.bitmap;
    const G::IconMetrics m = G::appIconMetrics(1024);
    // The icon has its own scale of about 1.17, against 2.29 from G::scaleFor(1024), because the
    // mark sits inside an inset tile.
    const Mapping map{1024, m.markScale};
    const QColor tile = MarkPainter::appIconTileColor();
    const QColor gold = MarkPainter::appIconMarkColor();

    // Outside the tile: transparent, including the rounded corner's cut.
    for (QPointF p : {QPointF(5, 5), QPointF(101, 512), QPointF(512, 923), QPointF(110, 110)})
        EXPECT_EQ(pixel(image, p).alpha(), 0) << p.x() << "," << p.y();
    // Inside the tile, away from the mark: the tile colour.
    EXPECT_TRUE(near(pixel(image, {104, 512}), tile, 1));
    // The shield's inside shows the tile, not a hole: the circles are cut away without cutting the
    // tile beneath them.
    EXPECT_TRUE(near(pixel(image, map(G::centre)), tile, 1));
    EXPECT_TRUE(near(pixel(image, map({181.29 + 144.93, 174.49})), tile, 1)); // erased arc
    // The mark in gold.
    EXPECT_TRUE(near(pixel(image, map({236, 120})), gold, 2));
    EXPECT_TRUE(near(pixel(image, map({181.29 - 144.93, 174.49})), gold, 2));
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(MarkImage, MenuBarIsABlackTemplate) {
    const StewardMarkImage::Image image = StewardMarkImage::menuBar(18);
    EXPECT_TRUE(image.isTemplate);
    EXPECT_EQ(image.bitmap.size(), QSize(18, 18));
    int inked = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const QColor c = image.bitmap.pixelColor(x, y);
            if (c.alpha() > 0) {
                ++inked;
                // Channels cannot be negative, so a sum of 0 means that each one is 0. The shape
                // is carried by alpha alone.
                EXPECT_EQ(c.red() + c.green() + c.blue(), 0);
            }
        }
    EXPECT_GT(inked, 20);
}

// The bitmap needs whole pixels, so 18.4 is rounded to 18, while logicalSize keeps the requested
// value for layout.
TEST(MarkImage, FractionalSizeKeepsItsLogicalSize) {
    const StewardMarkImage::Image image = StewardMarkImage::menuBar(18.4);
    EXPECT_EQ(image.bitmap.size(), QSize(18, 18));
    EXPECT_EQ(image.logicalSize, QSizeF(18.4, 18.4));
}

TEST(MarkImage, SizesNoBitmapCanHoldGiveAnEmptyImage) {
    // Zero, negative, not a number, infinite and huge sizes all have to be refused. 0.3 is
    // positive but rounds to 0 pixels.
    for (double size : {0.0, -4.0, double(NAN), double(INFINITY), 1e12, 0.3}) {
        const StewardMarkImage::Image icon = StewardMarkImage::appIcon(size);
        EXPECT_TRUE(icon.bitmap.isNull()) << size;
        const StewardMarkImage::Image bar = StewardMarkImage::menuBar(size);
        EXPECT_TRUE(bar.bitmap.isNull()) << size;
        // The template flag is kept even on an empty image, so callers can read it without
        // checking the bitmap first.
        EXPECT_TRUE(bar.isTemplate);
    }
}

// Compares two routes to the same icon, the QML item on screen and the PNG read back from disk. A
// difference of 1 is allowed for rounding.
TEST(MarkImage, WrittenIconEqualsTheOnScreenItem) {
    const double size = 256;
    Scene scene("import QtQuick\nimport Steward\n"
                "StewardMarkImageItem { kind: StewardMarkImageItem.AppIcon; size: 256;"
                " width: 256; height: 256 }");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    const QImage onScreen = scene.grab();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("icon.png");
    ASSERT_TRUE(StewardMarkImage::writeAppIcon(path, size));
    const QImage written(path);
    ASSERT_EQ(written.size(), QSize(256, 256));
    ASSERT_EQ(onScreen.size(), QSize(256, 256));
    EXPECT_LE(maxDifference(written, onScreen), 1);
}

TEST(MarkImage, WritingIntoAMissingFolderFails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The subfolder is never created, and writeAppIcon must report that by returning false rather
    // than making the folder itself.
    EXPECT_FALSE(StewardMarkImage::writeAppIcon(dir.filePath("missing/icon.png")));
}

} // namespace

namespace {

// A loading check only: an error in any component the gallery uses leaves no root, and the errors
// are printed. It does not look at the drawings' pixels.
TEST(BrandGallery, LoadsEveryBrandDrawing) {
    Scene scene("import QtQuick\nimport Steward\nBrandGallery {}");
    ASSERT_TRUE(scene.root()) << scene.errors().toStdString();
    EXPECT_GT(scene.root()->implicitWidth(), 400);
    EXPECT_GT(scene.root()->implicitHeight(), 400);
    const QImage image = scene.grab();
    EXPECT_FALSE(image.isNull());
}

} // namespace

namespace {

// symbolGlyph takes no size, and its outlines measure about one unit, so the bounds are checked
// between 0.5 and 1.2. An unknown name must give an empty path and no substitute shape.
TEST(SymbolGlyph, BadgeSymbolsHaveOutlinesAndUnknownNamesNone) {
    for (const char* name : {"exclamationmark.triangle.fill", "wifi.slash"}) {
        const QRectF box = symbolGlyph(name).boundingRect();
        EXPECT_GT(box.width(), 0.5) << name;
        EXPECT_LT(box.width(), 1.2) << name;
        EXPECT_GT(box.height(), 0.5) << name;
    }
    EXPECT_TRUE(symbolGlyph("no.such.symbol").isEmpty());
}

} // namespace
