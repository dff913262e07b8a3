/*
 * Places the visible children in wrapping rows during Qt Quick's polish phase. Changes to the
 * spacing, the width, the set of children or their implicit size and visibility only request a
 * polish, so several of them before a frame share one pass of updatePolish().
 */
#include "Home/Ui/FlowBox.h"

#include "Home/FlowLayout.h"

namespace steward {

FlowBox::FlowBox(QQuickItem* parent) : QQuickItem(parent) {}

void FlowBox::setSpacing(qreal spacing) {
    if (spacing_ == spacing) {
        return;
    }
    spacing_ = spacing;
    emit spacingChanged();
    polish();
}

void FlowBox::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowBox::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops every connection made by watch(), so a child that moved to another parent no
        // longer triggers a layout here.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowBox::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Row breaks depend on the width alone. Ignoring height also stops a height bound to the
    // implicit height from asking for another pass.
    if (newGeometry.width() != oldGeometry.width()) {
        polish();
    }
}

void FlowBox::updatePolish() {
    QList<QQuickItem*> items;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (child->isVisible()) {
            items.append(child);
            sizes.append({child->implicitWidth(), child->implicitHeight()});
        }
    }
    const FlowLayout layout{spacing_};
    const QList<QPointF> points = layout.place(QRectF(0, 0, width(), 0), sizes);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setPosition(points[i]);
        items[i]->setSize(sizes[i]);
    }
    // The natural width is measured without a limit, so it does not depend on the current width;
    // the height is measured for the rows as they wrap now.
    setImplicitWidth(layout.sizeThatFits(std::nullopt, sizes).width());
    setImplicitHeight(layout.sizeThatFits(width(), sizes).height());
}

} // namespace steward
