#pragma once

#include <QObject>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The main window's size. Its ideal is 1240 × 800 and its smallest size keeps
// the same proportions at 600 high, so it fits a 1280 × 720 screen (a 1080p
// display at 150 %) with a panel and a title bar; the sections scroll. It opens
// at its ideal size scaled down, proportions kept, to what the screen has free
// once the title bar is allowed for, and never below its smallest size.
class WindowSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int minimumWidth READ minimumWidth CONSTANT)
    Q_PROPERTY(int minimumHeight READ minimumHeight CONSTANT)

public:
    static constexpr int kIdealWidth = 1240;
    static constexpr int kIdealHeight = 800;
    static constexpr int kMinimumHeight = 600;
    // 1080 × 700, the proportions the layout was drawn for, at the smallest height.
    static constexpr int kMinimumWidth = (1080 * kMinimumHeight + 350) / 700;
    // What a window manager's title bar takes, at most, above the window.
    static constexpr int kTitleBar = 40;

    explicit WindowSize(QObject* parent = nullptr) : QObject(parent) {}

    // The size to open at on a screen whose free area (without its panels) is
    // `available`, in logical pixels; an unknown area (0 or less) gives the ideal.
    static QSize opening(QSizeF available);

    int minimumWidth() const { return kMinimumWidth; }
    int minimumHeight() const { return kMinimumHeight; }
    Q_INVOKABLE QSize openingSize(qreal availableWidth, qreal availableHeight) const {
        return opening(QSizeF(availableWidth, availableHeight));
    }
};

} // namespace steward
