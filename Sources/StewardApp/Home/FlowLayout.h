#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace steward {

// Children side by side from the left edge, a new row whenever the next one
// would pass the right edge, like words in a paragraph. Children keep their
// ideal sizes: the first of a row never moves down however wide it is (it
// overflows), rows are top-aligned and one `spacing` apart.
struct FlowLayout {
    double spacing;

    // The container's size for a proposed width (none: one row). A finite
    // width is returned as it is; without one, the last row's running width,
    // its trailing spacing included.
    QSizeF sizeThatFits(std::optional<double> width, const QList<QSizeF>& children) const;
    // The top-left corner of every child within `bounds`.
    QList<QPointF> place(const QRectF& bounds, const QList<QSizeF>& children) const;
};

} // namespace steward
