#pragma once

#include <QObject>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The brand's file assets as QML sees them.
class BrandInfo : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Brand)
    QML_SINGLETON
    Q_PROPERTY(bool lightAppearance READ lightAppearance CONSTANT)

public:
    explicit BrandInfo(QObject* parent = nullptr) : QObject(parent) {}

    // The intro movie's location, or an empty URL when there is none.
    Q_INVOKABLE QUrl introMovieUrl() const;
    bool lightAppearance() const;
};

// The intro movie's feather: opaque in the middle, fading to clear over the
// outer 12 % of each side, both directions multiplied in the corners. Used as
// an opacity mask.
class StewardFeatherMask : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit StewardFeatherMask(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

} // namespace steward
