#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;
class QQmlEngine;

namespace brandtest {

// A QML snippet (a full file: imports and one root item) shown in an
// offscreen window of the item's size with a transparent background.
class Scene {
public:
    explicit Scene(const QByteArray& qml, QSize windowSize = {});
    ~Scene();
    QQuickItem* root() const { return root_; }
    QQuickWindow* window() const { return window_.get(); }
    QString errors() const { return errors_; }
    // The window's current picture, at one pixel per point.
    QImage grab();

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
    QString errors_;
};

// Channel-wise closeness of two colours, unpremultiplied.
bool near(QColor a, QColor b, int tolerance);
// The largest difference of any channel between two same-sized images
// (premultiplied ARGB), or 255 when their sizes differ.
int maxDifference(const QImage& a, const QImage& b);
QColor pixel(const QImage& image, QPointF point);
// Runs the event loop until `done` holds or `ms` have passed; for work done
// outside our control (a media backend), never for our own timers.
bool waitFor(const std::function<bool()>& done, int ms = 10000);

} // namespace brandtest
