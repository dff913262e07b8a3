/*
 * Both methods walk the children with the same wrapping rule, one to measure and one to place, so
 * a change to one must be made in the other or the reported height no longer fits the points.
 */
#include "Home/FlowLayout.h"

#include <cmath>
#include <limits>

namespace steward {

QSizeF FlowLayout::sizeThatFits(std::optional<double> width, const QList<QSizeF>& children) const {
    const double limit = width.value_or(std::numeric_limits<double>::infinity());
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    for (const QSizeF& child : children) {
        // With limit 100 and spacing 10, a child of 60 leaves x at 70; a next child of 30 ends at
        // exactly 100 and stays, one of 31 wraps.
        if (x > 0 && x + child.width() > limit) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return {std::isfinite(limit) ? limit : x, y + rowHeight};
}

QList<QPointF> FlowLayout::place(const QRectF& bounds, const QList<QSizeF>& children) const {
    QList<QPointF> points;
    points.reserve(children.size());
    double x = bounds.left();
    double y = bounds.top();
    double rowHeight = 0;
    for (const QSizeF& child : children) {
        if (x > bounds.left() && x + child.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        points.append({x, y});
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return points;
}

} // namespace steward
