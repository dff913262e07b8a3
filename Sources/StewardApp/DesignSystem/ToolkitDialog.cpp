#include "ToolkitDialog.h"

#include <QColor>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The colours a path bar is drawn in: its surface, the words on it, and
// the words on a button of the window's own.
struct PathBarColours {
    QColor surface;
    QColor text;
    QColor buttonText;
};

int colourPathBars(QQuickItem* item, const PathBarColours& colours) {
    int found = 0;
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        // The bar's background is a plain rectangle of the style's.
        if (auto* background = item->property("background").value<QQuickItem*>();
            background != nullptr && background->setProperty("color", colours.surface)) {
            ++found;
        }
        // The folders' buttons write in the palette's button text, dark to
        // read on the app's light buttons: drawn flat on the header's dark
        // surface, they take the window's own light text. The up button
        // beside them keeps its light face, and so its dark text.
        QQmlProperty(item, QStringLiteral("palette.buttonText")).write(colours.text);
        QQmlProperty(item, QStringLiteral("upButton.palette.buttonText")).write(colours.buttonText);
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
                                                  palette->property("windowText").value<QColor>(),
                                                  palette->property("buttonText").value<QColor>()});
}
