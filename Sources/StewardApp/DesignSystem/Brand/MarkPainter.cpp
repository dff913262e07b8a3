/*
 * Draws the mark, its intro, its single parts, the icon images and the badge. Shapes come from
 * StewardMarkGeometry in design units, and toDesignSpace maps them onto a surface. Circles go into
 * a transparent Layer, eraseShield cuts the shield out of it, and the layer lands on the target
 * when its scope ends; the shield outline is stroked only after that. Painter state changed on the
 * way is restored before returning.
 */
#include "DesignSystem/Brand/MarkPainter.h"

#include "DesignSystem/Brand/StewardMarkGeometry.h"

#include <QImage>
#include <QPaintDevice>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace steward::MarkPainter {

namespace G = StewardMarkGeometry;

namespace {

// A transparency layer covering `surface`, composited over the target when
// it is finished, at the target's device pixel ratio so nothing is resampled.
class Layer {
public:
    Layer(QPainter& target, const QRectF& surface) : target_(target), surface_(surface) {
        const QPaintDevice* device = target.device();
        const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
        // Rounding up keeps a fractional edge: 20.3 points at ratio 2 need 41 pixels. The minimum
        // of 1 avoids a null image for an empty surface.
        const int w = std::max(1, int(std::ceil(surface.width() * dpr)));
        const int h = std::max(1, int(std::ceil(surface.height() * dpr)));
        image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(dpr);
        image_.fill(Qt::transparent);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing);
        // Lets callers draw in the target's own coordinates.
        painter_.translate(-surface.topLeft());
    }
    ~Layer() {
        // Drawing to the image has to end before it is used as a source. drawImage then applies
        // the target's current transform and opacity, so the target must still be in the
        // coordinates in which the surface was given.
        painter_.end();
        target_.drawImage(surface_.topLeft(), image_);
    }
    QPainter& painter() { return painter_; }

private:
    QPainter& target_;
    QRectF surface_;
    QImage image_;
    QPainter painter_;
};

// Design coordinates onto the surface: the mark's centre on the surface's.
void toDesignSpace(QPainter& painter, const QRectF& surface, double scale) {
    // The last call acts first on a point: the mark's centre goes to the origin, is scaled there,
    // then moves to the surface's centre.
    painter.translate(surface.center());
    painter.scale(scale, scale);
    painter.translate(-G::centre);
}

QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPen buttPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Erases the shield and everything under its outline from a layer.
void eraseShield(QPainter& layer, double strokeUnits, double amount) {
    layer.save();
    layer.setOpacity(amount);
    // DestinationOut multiplies what is there by 1 minus the source's alpha, so one pass at amount
    // 0.25 keeps three quarters. Only alpha counts, not the black.
    layer.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const QPainterPath shield = G::shield();
    layer.fillPath(shield, Qt::black);
    // Clears the half of the outline that lies outside the path, so no circle shows beneath it.
    layer.strokePath(shield, buttPen(Qt::black, strokeUnits));
    layer.restore();
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

void paintMark(QPainter& painter, const QRectF& surface, double scale, double strokeUnits,
               const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    {
        // The block makes the layer land before the outline is stroked; living to the end of the
        // function, it would cover the outline.
        Layer layer(painter, surface);
        QPainter& lp = layer.painter();
        toDesignSpace(lp, surface, scale);
        lp.setBrush(Qt::NoBrush);
        lp.setPen(roundPen(color, strokeUnits));
        for (const G::Circle& c : G::circles())
            lp.drawEllipse(c.bounds());
        eraseShield(lp, strokeUnits, 1.0);
    }
    toDesignSpace(painter, surface, scale);
    painter.strokePath(G::shield(), roundPen(color, strokeUnits));
    painter.restore();
}

void paintMarkView(QPainter& painter, const QRectF& surface, double size, const QColor& color) {
    paintMark(painter, surface, G::scaleFor(surface.width()), G::strokeUnitsFor(size), color);
}

QColor introColor(double progress) {
    // Eases out over the last 40 %: at progress 0.8, f and b are 0.5, so the mix is 1 − 0.125 =
    // 0.875 gold.
    const double f = (progress - 0.6) / 0.4;
    const double b = f <= 0 ? 1.0 : 1.0 - std::min(f, 1.0);
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    const QColor gold = QColor::fromRgbF(207 / 255.f, 184 / 255.f, 129 / 255.f, 1);
    // Reached only for a NaN progress, as infinite ones are capped above.
    if (!std::isfinite(b))
        return gold;
    return mix(white, gold, 1.0 - b * b * b);
}

double introOffset(double progress, double travel) {
    // The circles arrive within the first 60 %, slowing down: travel 40 at progress 0.3 leaves 40
    // × 0.5³ = 5 units.
    const double e = clamp01(progress / 0.6);
    return travel * std::pow(1.0 - e, 3);
}

double introShieldAmount(double progress) {
    // Has the same span and curve as introColor, so the shield appears in step with the gold.
    const double g = clamp01((progress - 0.6) / 0.4);
    return 1.0 - std::pow(1.0 - g, 3);
}

void paintIntro(QPainter& painter, const QRectF& surface, double size, double progress,
                double travel) {
    const double k = G::scaleFor(size);
    const double strokeUnits = G::strokeUnitsFor(size);
    const QColor color = introColor(progress);
    const double offset = introOffset(progress, travel);
    const double shown = introShieldAmount(progress);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    {
        Layer layer(painter, surface);
        QPainter& lp = layer.painter();
        toDesignSpace(lp, surface, k);
        lp.setBrush(Qt::NoBrush);
        lp.setPen(roundPen(color, strokeUnits));
        for (const G::Circle& c : G::circles()) {
            const QPointF v = c.centre - G::centre;
            // A circle at the mark's centre has no direction. The floor avoids dividing by zero,
            // and as v is zero the circle stays put.
            const double length = std::max(std::hypot(v.x(), v.y()), 0.0001);
            const QPointF moved = c.centre + v / length * offset;
            lp.drawEllipse(moved, c.radius, c.radius);
        }
        // The cut deepens as the outline fades in, so the circles give way gradually instead of in
        // one jump.
        if (shown > 0)
            eraseShield(lp, strokeUnits, shown);
    }
    if (shown > 0) {
        toDesignSpace(painter, surface, k);
        // Multiplying keeps any opacity the caller had set.
        painter.setOpacity(painter.opacity() * shown);
        painter.strokePath(G::shield(), roundPen(color, strokeUnits));
    }
    painter.restore();
}

void paintPart(QPainter& painter, const QRectF& surface, double size, int part, const QColor& color,
               bool fill) {
    const double k = G::scaleFor(surface.width());
    const double strokeUnits = G::strokeUnitsFor(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (part == shieldPart) {
        toDesignSpace(painter, surface, k);
        const QPainterPath shield = G::shield();
        if (fill) {
            QColor faint = color;
            // Scales the colour's own alpha: one at 0.5 fills at 0.08.
            faint.setAlphaF(color.alphaF() * 0.16f);
            painter.fillPath(shield, faint);
        }
        painter.strokePath(shield, roundPen(color, strokeUnits));
    } else if (part >= 0 && part < int(G::circles().size())) {
        // The layer ends with this branch, before restore(). A part number that fits neither
        // branch draws nothing.
        Layer layer(painter, surface);
        QPainter& lp = layer.painter();
        toDesignSpace(lp, surface, k);
        lp.setBrush(Qt::NoBrush);
        lp.setPen(roundPen(color, strokeUnits));
        lp.drawEllipse(G::circles()[size_t(part)].bounds());
        eraseShield(lp, strokeUnits, 1.0);
    }
    painter.restore();
}

QColor appIconTileColor() {
    return QColor::fromRgbF(0.094f, 0.102f, 0.114f, 1);
}
QColor appIconMarkColor() {
    return QColor::fromRgbF(0.812f, 0.722f, 0.506f, 1);
}

void paintAppIcon(QPainter& painter, double size) {
    const G::IconMetrics m = G::appIconMetrics(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appIconTileColor());
    painter.drawRoundedRect(m.tile, m.cornerRadius, m.cornerRadius);
    painter.restore();
    // Both icon images use the fixed stroke units, so the line keeps its proportion to the mark at
    // any size.
    paintMark(painter, QRectF(0, 0, size, size), m.markScale, G::strokeUnits, appIconMarkColor());
}

void paintMenuBar(QPainter& painter, double size) {
    paintMark(painter, QRectF(0, 0, size, size), G::menuBarScale(size), G::strokeUnits, Qt::black);
}

void paintBadge(QPainter& painter, const QRectF& frame, const BadgeStyle& style) {
    const double d = frame.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.fill);
    painter.drawEllipse(frame);

    if (!style.symbol.isEmpty()) {
        // The glyph has one unit per em, so a 20-point frame gives an em of 10.4 points. Its
        // outline box is centred, which makes the baseline irrelevant.
        const double em = d * 0.52;
        const QRectF glyph = style.symbol.boundingRect();
        QTransform t;
        t.translate(frame.center().x(), frame.center().y());
        t.scale(em, em);
        t.translate(-glyph.center().x(), -glyph.center().y());
        painter.setBrush(style.symbolColor);
        painter.drawPath(t.map(style.symbol));
    }

    const double w = G::badgeRingWidth;
    QPen ring(style.ring, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    if (style.dashed) {
        // Dash lengths are in units of the pen width: 3 on, 2.5 off.
        ring.setDashPattern({3 / w, 2.5 / w});
        ring.setDashOffset(0);
    }
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // A stroke straddles its path, so pulling the ellipse in by half the width puts the ring's
    // outer edge on the frame.
    painter.drawEllipse(frame.adjusted(w / 2, w / 2, -w / 2, -w / 2));
    painter.restore();
}

} // namespace steward::MarkPainter
