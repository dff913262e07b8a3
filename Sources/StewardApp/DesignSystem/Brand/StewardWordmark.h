#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The product's name as a filled outline, from one fixed path string.
class StewardWordmark {
public:
    static constexpr double designWidth = 1928;
    static constexpr double designHeight = 426;

    // The outline's path data, in the design box.
    static const char* pathData();
    // The parsed outline, read once per process (even-odd filled, so the
    // counters of the letters are holes).
    static const QPainterPath& outline();
    // The outline scaled to `height` points and filled with `color`.
    static void paint(QPainter& painter, double height, const QColor& color);
};

// The wordmark's drawing surface: the outline scaled to the item's height.
class StewardWordmarkCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal aspectRatio READ aspectRatio CONSTANT)

public:
    explicit StewardWordmarkCanvas(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal aspectRatio() const {
        return StewardWordmark::designWidth / StewardWordmark::designHeight;
    }

signals:
    void colorChanged();

private:
    QColor color_ = Qt::white;
};

} // namespace steward
