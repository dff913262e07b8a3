#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace steward::MarkPainter {

// The mark centred on `surface`, at `scale` points per design unit, with a
// stroke of `strokeUnits` design units. The circles are drawn in a layer of
// their own, from which the shield and its outline are then erased, so they
// show only outside the shield; the shield outline goes on top.
void paintMark(QPainter& painter, const QRectF& surface, double scale, double strokeUnits,
               const QColor& color);

// The mark as the mark view shows it at `size` points.
void paintMarkView(QPainter& painter, const QRectF& surface, double size, const QColor& color);

// The mark intro at `progress` (0 to 1) for a mark of `size` points, drawn
// centred on `surface` with each circle `travel` design units out at the start.
void paintIntro(QPainter& painter, const QRectF& surface, double size, double progress,
                double travel);

// The intro's stroke colour: white, turning gold from 0.6 to 1 on an
// ease-out cubic curve.
QColor introColor(double progress);
// How far, in design units, each circle is from its resting place.
double introOffset(double progress, double travel);
// How much of the shield is shown and cut out of the circles (0 to 1).
double introShieldAmount(double progress);

// One part of the progress mark: circle 0 to 3 (the part of it outside the
// shield), or the whole shield when `part` is `shieldPart`, optionally filled
// at 0.16 opacity.
constexpr int shieldPart = -1;
void paintPart(QPainter& painter, const QRectF& surface, double size, int part, const QColor& color,
               bool fill);

// The application icon (gold mark on a dark rounded tile) and the menu-bar
// image (a black mark), drawn into a `size` × `size` point area at the origin.
void paintAppIcon(QPainter& painter, double size);
void paintMenuBar(QPainter& painter, double size);
QColor appIconTileColor();
QColor appIconMarkColor();

// The mark view's status badge in a d × d `frame`: a filled disc, the symbol
// glyph centred on it, and a ring just inside its edge.
struct BadgeStyle {
    QPainterPath symbol; // the glyph outline at one unit per em, baseline at 0
    QColor symbolColor;
    QColor fill;
    QColor ring;
    bool dashed;
};
void paintBadge(QPainter& painter, const QRectF& frame, const BadgeStyle& style);

} // namespace steward::MarkPainter
