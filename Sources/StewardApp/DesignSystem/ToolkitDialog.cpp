#include "ToolkitDialog.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

int colourPathBars(QQuickItem* item, const QColor& color) {
    int found = 0;
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        // The bar's background is a plain rectangle of the style's.
        if (auto* background = item->property("background").value<QQuickItem*>();
            background != nullptr && background->setProperty("color", color))
            ++found;
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        found += colourPathBars(child, color);
    return found;
}

} // namespace

int ToolkitDialog::matchPathBar(QQuickItem* item) {
    QQuickWindow* window = item != nullptr ? item->window() : nullptr;
    if (window == nullptr)
        return 0;
    const auto* palette = window->property("palette").value<QObject*>();
    if (palette == nullptr)
        return 0;
    return colourPathBars(window->contentItem(), palette->property("light").value<QColor>());
}
