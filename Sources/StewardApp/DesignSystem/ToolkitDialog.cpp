#include "ToolkitDialog.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The colours a path bar is drawn in: its surface, and the words on it.
struct PathBarColours {
    QColor surface;
    QColor text;
};

int colourPathBars(QQuickItem* item, const PathBarColours& colours) {
    int found = 0;
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        // The bar's background is a plain rectangle of the style's.
        if (auto* background = item->property("background").value<QQuickItem*>();
            background != nullptr && background->setProperty("color", colours.surface)) {
            ++found;
        }
        // The folders' buttons (and the up button beside them) write in the
        // palette's button text, dark to read on the app's light buttons:
        // on the header's dark surface they are buttons of that surface, with
        // the window's own light text.
        if (auto* palette = item->property("palette").value<QObject*>(); palette != nullptr) {
            palette->setProperty("button", colours.surface);
            palette->setProperty("buttonText", colours.text);
        }
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        found += colourPathBars(child, colours);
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
    return colourPathBars(window->contentItem(), {palette->property("light").value<QColor>(),
                                                  palette->property("windowText").value<QColor>()});
}
