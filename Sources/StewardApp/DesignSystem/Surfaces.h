#pragma once
// Painted surfaces the QML components are drawn on: the glass surface, strokes drawn inside
// a shape's edge (dashed where a component asks), and radial glows.

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The glass surface: a rounded rectangle filled with the card colour, a sheen falling from
// one corner and a hairline inside its edge. A radius larger than the shape gives a capsule.
class SD3GlassBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int sheen READ sheen WRITE setSheen NOTIFY sheenChanged)

public:
    explicit SD3GlassBackground(QQuickItem* parent = nullptr);

    // The sheen's centre in unit coordinates; a side shorter than 1 counts as 1.
    static QPointF sheenCenter(QSizeF size, int sheen);
    // The sheen's end radius: 0.85 of the longer side.
    static qreal sheenRadius(QSizeF size);
    // The corner radius actually drawn: never more than half the shorter side.
    static qreal effectiveRadius(QSizeF size, qreal radius);

    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    int sheen() const { return sheen_; }
    void setSheen(int s);

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void sheenChanged();

private:
    qreal radius_ = 26;
    int sheen_ = 0;
};

// A line drawn wholly inside a rounded rectangle's edge; dashes are given in points.
class InsideStroke : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    // Negative: a capsule (half the shorter side).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal dashOn READ dashOn WRITE setDashOn NOTIFY changed)
    Q_PROPERTY(qreal dashOff READ dashOff WRITE setDashOff NOTIFY changed)

public:
    explicit InsideStroke(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    qreal lineWidth() const { return lineWidth_; }
    void setLineWidth(qreal w);
    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    qreal dashOn() const { return dashOn_; }
    void setDashOn(qreal v);
    qreal dashOff() const { return dashOff_; }
    void setDashOff(qreal v);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor color_ = Qt::white;
    qreal lineWidth_ = 1;
    qreal radius_ = -1;
    qreal dashOn_ = 0;
    qreal dashOff_ = 0;
};

// A radial gradient of one colour at several opacities, from a centre (in item
// coordinates) out to an end radius; transparent beyond it. A large fill is painted at a
// quarter of its size and smoothed up when drawn: a glow has no edges to lose, and a
// window-sized one would otherwise hold two full-size copies of itself.
class RadialFill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    // [[location, opacity], ...], locations from 0 to 1.
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY changed)
    Q_PROPERTY(qreal centerX READ centerX WRITE setCenterX NOTIFY changed)
    Q_PROPERTY(qreal centerY READ centerY WRITE setCenterY NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit RadialFill(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    QVariantList stops() const { return stops_; }
    void setStops(const QVariantList& s);
    qreal centerX() const { return centerX_; }
    void setCenterX(qreal v);
    qreal centerY() const { return centerY_; }
    void setCenterY(qreal v);
    qreal radius() const { return radius_; }
    void setRadius(qreal v);

    void paint(QPainter* painter) override;

    // The texture a fill of this size is painted into.
    static QSize textureSizeFor(QSizeF size);

signals:
    void changed();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QColor color_ = Qt::white;
    QVariantList stops_;
    qreal centerX_ = 0;
    qreal centerY_ = 0;
    qreal radius_ = 0;
};
