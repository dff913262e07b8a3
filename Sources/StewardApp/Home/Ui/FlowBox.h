#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The flow layout as a Qt Quick item: its visible children, at their
// implicit sizes, in rows that wrap at its width. Its implicit height
// follows, and it lays out again whenever a child's implicit size changes.
class FlowBox : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowBox(QQuickItem* parent = nullptr);

    qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);

    qreal spacing_ = 8;
};

} // namespace steward
