/*
 * Draws rounded glass panels, inset outlines and radial glows as Qt Quick items that paint
 * themselves with QPainter. A setter stores its value and, only when it changed, emits the notify
 * signal and calls update(), which schedules a later paint() that reads the stored fields. Each
 * paint() returns early on an empty item, before any arithmetic that needs a positive size. Lines
 * are inset by half their width, because a QPainter pen is centred on its path and its outer half
 * would otherwise be cut off at the item's edge.
 */
#include "Surfaces.h"

#include "Support/AssignIfChanged.h"
#include "Tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using steward::assignIfChanged;

// SD3GlassBackground ------------------------------------------------------------------

SD3GlassBackground::SD3GlassBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// Only the bottom-right value moves the centre, so any other value gives the top-left corner. The
// divisor here matches the factor paint() multiplies by, which keeps the round trip exact: a width
// of 0.5 gives unit x 0.5 / 1, then 0.5 * 1.
QPointF SD3GlassBackground::sheenCenter(QSizeF size, int sheen) {
    const qreal w = size.width(), h = size.height();
    const QPointF corner = sheen == SD3Sheen::BottomRight ? QPointF(w, h) : QPointF(0, 0);
    return {corner.x() / std::max<qreal>(1, w), corner.y() / std::max<qreal>(1, h)};
}

qreal SD3GlassBackground::sheenRadius(QSizeF size) {
    return 0.85 * std::max(size.width(), size.height());
}

// A 200 by 40 item with radius 26 gets 20, which makes its short ends half circles; a negative
// radius becomes 0. The size must not be negative, since std::clamp needs its upper bound to be at
// least the lower one.
qreal SD3GlassBackground::effectiveRadius(QSizeF size, qreal radius) {
    return std::clamp<qreal>(radius, 0, std::min(size.width(), size.height()) / 2);
}

void SD3GlassBackground::setRadius(qreal r) {
    if (assignIfChanged(radius_, r)) {
        emit radiusChanged();
        update();
    }
}

void SD3GlassBackground::setSheen(int s) {
    if (assignIfChanged(sheen_, s)) {
        emit sheenChanged();
        update();
    }
}

void SD3GlassBackground::paint(QPainter* p) {
    const QSizeF size(width(), height());
    if (size.isEmpty())
        return;
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    const qreal r = effectiveRadius(size, radius_);
    QPainterPath shape;
    shape.addRoundedRect(bounds, r, r);
    p->fillPath(shape, SD3::card());

    if (sheen_ != SD3Sheen::NoSheen) {
        const QPointF unit = sheenCenter(size, sheen_);
        const QPointF centre(unit.x() * std::max<qreal>(1, size.width()),
                             unit.y() * std::max<qreal>(1, size.height()));
        QRadialGradient sheen(centre, sheenRadius(size));
        sheen.setColorAt(0, SD3::sheen());
        // White at opacity 0 rather than another transparent colour, so that only the opacity
        // falls along the gradient.
        sheen.setColorAt(1, Tokens::white(0));
        // The clip keeps the sheen out of the rounded corners, and restore() removes it again
        // before the hairline is drawn.
        p->save();
        p->setClipPath(shape);
        p->fillRect(bounds, sheen);
        p->restore();
    }

    QPen hairline(SD3::hairline(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    hairline.setMiterLimit(10);
    p->setPen(hairline);
    p->setBrush(Qt::NoBrush);
    // Half the 1-unit pen on each side puts the line's outer edge on the item's bounds. The radius
    // shrinks by the same 0.5 (26 becomes 25.5) so that the line's corners stay concentric with
    // the fill's.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal ri = std::max<qreal>(0, r - 0.5);
    p->drawRoundedRect(inner, ri, ri);
}

// InsideStroke ------------------------------------------------------------------------

InsideStroke::InsideStroke(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// Every property of the stroke shares the one changed() signal, so a binding to any of them is
// evaluated again when another one changes.
#define STROKE_SETTER(Name, field, Type)                                                           \
    void InsideStroke::Name(Type v) {                                                              \
        if (assignIfChanged(field, v)) {                                                           \
            emit changed();                                                                        \
            update();                                                                              \
        }                                                                                          \
    }
STROKE_SETTER(setColor, color_, const QColor&)
STROKE_SETTER(setLineWidth, lineWidth_, qreal)
STROKE_SETTER(setRadius, radius_, qreal)
STROKE_SETTER(setDashOn, dashOn_, qreal)
STROKE_SETTER(setDashOff, dashOff_, qreal)
#undef STROKE_SETTER

void InsideStroke::paint(QPainter* p) {
    // A zero line width must stop here: it divides the dash lengths below, and QPainter draws a
    // zero-width pen as a one-pixel line instead of nothing.
    if (width() <= 0 || height() <= 0 || lineWidth_ <= 0 || color_.alpha() == 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // QPen measures dashes in pen widths, so lengths in points are divided by the width: 6 on and
    // 4 off at width 2 become 3 and 2. Unless both lengths are positive the line stays solid.
    if (dashOn_ > 0 && dashOff_ > 0)
        pen.setDashPattern({dashOn_ / lineWidth_, dashOff_ / lineWidth_});
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const qreal half = lineWidth_ / 2;
    const QRectF inner = QRectF(0, 0, width(), height()).adjusted(half, half, -half, -half);
    const qreal full = std::min(width(), height()) / 2;
    // The radius is limited at the outer edge first and only then moved in to the pen's centre
    // line. For a 100 by 40 item with line width 2 and radius -1, full is 20 and r is 19, exactly
    // half the inset height of 38, so the capsule stays round.
    const qreal r = std::max<qreal>(0, (radius_ < 0 ? full : std::min(radius_, full)) - half);
    p->drawRoundedRect(inner, r, r);
}

// RadialFill --------------------------------------------------------------------------

RadialFill::RadialFill(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

#define FILL_SETTER(Name, field, Type)                                                             \
    void RadialFill::Name(Type v) {                                                                \
        if (assignIfChanged(field, v)) {                                                           \
            emit changed();                                                                        \
            update();                                                                              \
        }                                                                                          \
    }
FILL_SETTER(setColor, color_, const QColor&)
FILL_SETTER(setStops, stops_, const QVariantList&)
FILL_SETTER(setCenterX, centerX_, qreal)
FILL_SETTER(setCenterY, centerY_, qreal)
FILL_SETTER(setRadius, radius_, qreal)
#undef FILL_SETTER

QSize RadialFill::textureSizeFor(QSizeF size) {
    const auto side = [](qreal length) {
        // Up to this side a fill keeps its full resolution; beyond it, a quarter (never
        // below it).
        constexpr qreal kFullUpTo = 256;
        if (length <= kFullUpTo)
            return std::max(1, int(std::ceil(length)));
        return int(std::ceil(std::max(length / 4, kFullUpTo)));
    };
    return {side(size.width()), side(size.height())};
}

void RadialFill::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a change of size matters to the texture, so a mere move skips this. The painter is
    // scaled to the texture, which lets paint() go on working in item coordinates.
    if (newGeometry.size() != oldGeometry.size())
        setTextureSize(textureSizeFor(newGeometry.size()));
}

void RadialFill::paint(QPainter* p) {
    if (radius_ <= 0 || width() <= 0 || height() <= 0)
        return;
    QRadialGradient g(QPointF(centerX_, centerY_), radius_);
    for (const QVariant& stop : stops_) {
        const QVariantList pair = stop.toList();
        // An entry that is not a pair is skipped, and the remaining stops still apply.
        if (pair.size() != 2)
            continue;
        QColor c = color_;
        // The stop's opacity multiplies the colour's own alpha: 0.5 and 0.4 give 0.2. Both clamps
        // matter, since QGradient ignores a stop whose position lies outside 0 to 1.
        c.setAlphaF(std::clamp(color_.alphaF() * pair[1].toReal(), 0.0, 1.0));
        g.setColorAt(std::clamp(pair[0].toReal(), 0.0, 1.0), c);
    }
    g.setSpread(QGradient::PadSpread);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    // Beyond the end radius the fill is transparent: draw the disc only.
    p->drawEllipse(QPointF(centerX_, centerY_), radius_, radius_);
}
