#pragma once
// The toolkit's own file dialog takes its colours from the window's palette,
// all but the bar that shows the folder's path, which is white whatever the
// palette says, its folders written in the palette's button text. Once the
// dialog is open, `matchPathBar` gives that bar the colour of the dialog's
// header around it (the palette's `light`) and the folders on it the
// window's text colour (`windowText`), so the path reads in the palette's
// colours like the rest of the dialog.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class ToolkitDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ToolkitDialog(QObject* parent = nullptr) : QObject(parent) {}

    // Colours the path bar of every open toolkit file dialog in the window of
    // `item`; returns how many bars it coloured.
    Q_INVOKABLE static int matchPathBar(QQuickItem* item);
};
