#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>

namespace steward {

// The one definition of the mark's shapes: four large circles and a shield
// outline, in a design space of abstract units with y growing downwards.
// Every drawing of the mark (the view, the images, the intro, the progress
// mark) maps the design centre to the centre of its target and scales
// uniformly.
namespace StewardMarkGeometry {

struct Circle {
    QPointF centre;
    double radius;
    // The square the circle is inscribed in.
    QRectF bounds() const {
        return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
    }
};

// Upper left, upper right, lower left, lower right.
const std::array<Circle, 4>& circles();

// The closed shield outline: a start point and 34 cubic segments, symmetric
// about x = 236. Built anew on each call.
QPainterPath shield();

struct Segment {
    QPointF end;
    QPointF control1;
    QPointF control2;
};
const std::array<Segment, 34>& shieldSegments();
constexpr QPointF shieldStart{236, 120};

constexpr QPointF centre{236, 233.165};

// The design stroke: 12 units.
constexpr double strokeUnits = 12;

// Points per design unit of a mark drawn `size` points wide.
constexpr double scaleFor(double size) {
    return size * 0.572487 / 256;
}

// The stroke in design units for a mark shown at `size` points: 12 units,
// never thinner than 1.35 points.
double strokeUnitsFor(double size);

// The status badge: its diameter clamped to 12..26 points and its symbol size.
double badgeDiameter(double size);
inline double badgeSymbolSize(double size) {
    return badgeDiameter(size) * 0.52;
}
// How far the badge overhangs the mark's square to the right and down.
constexpr double badgeOverhang = 3;
constexpr double badgeRingWidth = 1.5;

// The application icon's tile and mark scale, and the menu-bar image's scale,
// for an image `size` points wide.
struct IconMetrics {
    QRectF tile;
    double cornerRadius;
    double markScale;
};
IconMetrics appIconMetrics(double size);
inline double menuBarScale(double size) {
    return 0.96 * size / 476;
}

// Pixels on one side of a bitmap `size` points wide: rounded, halves away
// from zero.
int pixelsFor(double size);

} // namespace StewardMarkGeometry

} // namespace steward
