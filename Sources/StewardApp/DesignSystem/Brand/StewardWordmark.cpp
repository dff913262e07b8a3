/*
 * Parses the wordmark's path string once, then fills the cached outline at whatever height is
 * asked for. The Quick item passes its own height and colour to the static painter and repaints
 * when the colour changes.
 */
#include "DesignSystem/Brand/StewardWordmark.h"

#include "DesignSystem/Brand/SVGPath.h"

#include <QPainter>

namespace steward {

const QPainterPath& StewardWordmark::outline() {
    static const QPainterPath path = [] {
        QPainterPath p = SVGPath::parse(QString::fromLatin1(pathData()));
        p.setFillRule(Qt::OddEvenFill);
        return p;
    }();
    return path;
}

void StewardWordmark::paint(QPainter& painter, double height, const QColor& color) {
    // Written as a negation so that NaN is turned away as well as zero and negatives.
    if (!(height > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Height alone sets the scale: 213 gives 0.5, hence a width of 964.
    const double k = height / designHeight;
    painter.scale(k, k);
    painter.fillPath(outline(), color);
    painter.restore();
}

StewardWordmarkCanvas::StewardWordmarkCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardWordmarkCanvas::paint(QPainter* painter) {
    StewardWordmark::paint(*painter, height(), color_);
}

void StewardWordmarkCanvas::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

} // namespace steward
