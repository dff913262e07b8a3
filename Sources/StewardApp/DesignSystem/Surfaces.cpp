#include "Surfaces.h"

#include "AssignIfChanged.h"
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

QPointF SD3GlassBackground::sheenCenter(QSizeF size, int sheen) {
    const qreal w = size.width(), h = size.height();
    const QPointF corner = sheen == SD3Sheen::BottomRight ? QPointF(w, h) : QPointF(0, 0);
    return {corner.x() / std::max<qreal>(1, w), corner.y() / std::max<qreal>(1, h)};
}

qreal SD3GlassBackground::sheenRadius(QSizeF size) {
    return 0.85 * std::max(size.width(), size.height());
}

qreal SD3GlassBackground::effectiveRadius(QSizeF size, qreal radius) {
    return std::clamp<qreal>(radius, 0, std::min(size.width(), size.height()) / 2);
}

void SD3GlassBackground::setRadius(qreal r) {
    if (assignIfChanged(m_radius, r)) {
        emit radiusChanged();
        update();
    }
}

void SD3GlassBackground::setSheen(int s) {
    if (assignIfChanged(m_sheen, s)) {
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
    const qreal r = effectiveRadius(size, m_radius);
    QPainterPath shape;
    shape.addRoundedRect(bounds, r, r);
    p->fillPath(shape, SD3::card());

    if (m_sheen != SD3Sheen::NoSheen) {
        const QPointF unit = sheenCenter(size, m_sheen);
        const QPointF centre(unit.x() * std::max<qreal>(1, size.width()),
                             unit.y() * std::max<qreal>(1, size.height()));
        QRadialGradient sheen(centre, sheenRadius(size));
        sheen.setColorAt(0, SD3::sheen());
        sheen.setColorAt(1, Tokens::white(0));
        p->save();
        p->setClipPath(shape);
        p->fillRect(bounds, sheen);
        p->restore();
    }

    QPen hairline(SD3::hairline(), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    hairline.setMiterLimit(10);
    p->setPen(hairline);
    p->setBrush(Qt::NoBrush);
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal ri = std::max<qreal>(0, r - 0.5);
    p->drawRoundedRect(inner, ri, ri);
}

// InsideStroke ------------------------------------------------------------------------

InsideStroke::InsideStroke(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

#define STROKE_SETTER(Name, field, Type)                                                           \
    void InsideStroke::Name(Type v) {                                                              \
        if (assignIfChanged(field, v)) {                                                           \
            emit changed();                                                                        \
            update();                                                                              \
        }                                                                                          \
    }
STROKE_SETTER(setColor, m_color, const QColor&)
STROKE_SETTER(setLineWidth, m_lineWidth, qreal)
STROKE_SETTER(setRadius, m_radius, qreal)
STROKE_SETTER(setDashOn, m_dashOn, qreal)
STROKE_SETTER(setDashOff, m_dashOff, qreal)
#undef STROKE_SETTER

void InsideStroke::paint(QPainter* p) {
    if (width() <= 0 || height() <= 0 || m_lineWidth <= 0 || m_color.alpha() == 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (m_dashOn > 0 && m_dashOff > 0)
        pen.setDashPattern({m_dashOn / m_lineWidth, m_dashOff / m_lineWidth});
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const qreal half = m_lineWidth / 2;
    const QRectF inner = QRectF(0, 0, width(), height()).adjusted(half, half, -half, -half);
    const qreal full = std::min(width(), height()) / 2;
    const qreal r = std::max<qreal>(0, (m_radius < 0 ? full : std::min(m_radius, full)) - half);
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
FILL_SETTER(setColor, m_color, const QColor&)
FILL_SETTER(setStops, m_stops, const QVariantList&)
FILL_SETTER(setCenterX, m_centerX, qreal)
FILL_SETTER(setCenterY, m_centerY, qreal)
FILL_SETTER(setRadius, m_radius, qreal)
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
    if (newGeometry.size() != oldGeometry.size())
        setTextureSize(textureSizeFor(newGeometry.size()));
}

void RadialFill::paint(QPainter* p) {
    if (m_radius <= 0 || width() <= 0 || height() <= 0)
        return;
    QRadialGradient g(QPointF(m_centerX, m_centerY), m_radius);
    for (const QVariant& stop : m_stops) {
        const QVariantList pair = stop.toList();
        if (pair.size() != 2)
            continue;
        QColor c = m_color;
        c.setAlphaF(std::clamp(m_color.alphaF() * pair[1].toReal(), 0.0, 1.0));
        g.setColorAt(std::clamp(pair[0].toReal(), 0.0, 1.0), c);
    }
    g.setSpread(QGradient::PadSpread);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    // Beyond the end radius the fill is transparent: draw the disc only.
    p->drawEllipse(QPointF(m_centerX, m_centerY), m_radius, m_radius);
}
