#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace steward {

// The four line-drawn glyphs of the main window's sections, stored as path
// data in a 24-unit box (y down) and stroked at any size.
class NavGlyph : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("NavGlyph is an enumeration")

public:
    enum Value { Overview, Boundaries, Guidance, Circle };
    Q_ENUM(Value)

    static QList<Value> all();
    static QString rawValue(Value glyph);
    // Exactly the four raw values; anything else gives no glyph.
    static std::optional<Value> fromRawValue(const QString& raw);
    // The glyph's path strings, stroked in this order.
    static QStringList paths(Value glyph);
};

// The navigation icons' path-data reader: M L H V C S A Z in absolute and
// relative forms, implicit repeats, compact numbers (-1.5-.5, .5.5, 1e-3).
// Arcs are circular. Unreadable numbers count as 0, other commands are
// skipped; it never reports an error, never reads past its input and always
// moves on.
namespace NavIconPath {

QStringList tokenize(QStringView text);
QPainterPath parse(QStringView text);

} // namespace NavIconPath

namespace NavIconPainter {

// The stroke, in points, of a glyph shown `size` points wide: 1.8 box
// units, never thinner than 1.1 points.
double strokeWidth(double size);
// Strokes the glyph into the `size` square at `origin`.
void paint(QPainter& painter, NavGlyph::Value glyph, QPointF origin, double size,
           const QColor& color);

} // namespace NavIconPainter

// One glyph stroked in `color` at `size` points.
class NavIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(steward::NavGlyph::Value glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY iconSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit NavIcon(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    NavGlyph::Value glyph() const { return glyph_; }
    void setGlyph(NavGlyph::Value glyph);
    qreal iconSize() const { return size_; }
    void setIconSize(qreal size);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

signals:
    void glyphChanged();
    void iconSizeChanged();
    void colorChanged();

private:
    NavGlyph::Value glyph_ = NavGlyph::Overview;
    qreal size_ = 24;
    QColor color_ = Qt::white;
};

// All four glyphs side by side in one PNG: 96-point icons, 40 apart and
// padded by 40, gold on near-black, 584 × 176 pixels.
namespace NavIconSheet {

QImage render();
// False when the image or the file could not be made.
bool write(const QString& path);

} // namespace NavIconSheet

} // namespace steward
