/*
 * Shows QML in an offscreen window and turns it into images that tests can compare by colour.
 * Scene builds the item and its window in the constructor, and grab() then runs an event loop
 * until the picture is ready. Callers check root() first, since a snippet that fails to load
 * leaves it null with the reason in errors(). The free functions compare colours and images, read
 * single pixels and wait for a condition.
 */
#include "Render.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brandtest {

Scene::Scene(const QByteArray& qml, QSize windowSize)
    : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>()) {
    // The app's QML module lives at the root of the resource system.
    engine_->addImportPath(QStringLiteral("qrc:/"));
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(Qt::transparent);
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/BrandTestScene.qml")));
    QObject* object = component.create();
    root_ = qobject_cast<QQuickItem*>(object);
    // Null when the QML fails to compile, and also when its root is not a QQuickItem. In the
    // second case the object exists and has to be deleted here; deleting null does nothing.
    if (!root_) {
        errors_ = component.errorString();
        delete object;
        return;
    }
    // The visual parent puts the item into the window's scene, while the QObject parent makes the
    // window its owner. The window is declared after the engine and so destroyed first, which
    // means the item goes before the engine that made it.
    root_->setParentItem(window_->contentItem());
    root_->setParent(window_.get());
    if (windowSize.isEmpty())
        windowSize = QSize(int(std::ceil(root_->width())), int(std::ceil(root_->height())));
    window_->resize(windowSize);
    window_->show();
}

// Defined here because the header only forward-declares the engine and window types, and
// unique_ptr needs them complete to delete them.
Scene::~Scene() = default;

QImage Scene::grab() {
    // The offscreen window has no alpha channel, so the root item is grabbed
    // on its own, which keeps transparency.
    if (!root_)
        return {};
    QSharedPointer<QQuickItemGrabResult> result = root_->grabToImage();
    if (!result)
        return {};
    // The grab finishes once a frame is rendered, hence the requested update. The timer ends the
    // loop after 5 seconds if the ready signal never comes; the image may then be null.
    QEventLoop loop;
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window_->requestUpdate();
    loop.exec();
    return result->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])),
                              std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}

QColor pixel(const QImage& image, QPointF point) {
    // Rounds down and not towards zero, so that -0.5 becomes -1 and falls outside the image.
    const QPoint p(int(std::floor(point.x())), int(std::floor(point.y())));
    if (!image.rect().contains(p))
        return QColor(0, 0, 0, 0);
    return image.pixelColor(p);
}

// The condition is tested before the clock, so work that is already done succeeds even with a
// limit of 0.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace brandtest
