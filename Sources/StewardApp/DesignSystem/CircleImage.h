#pragma once
// A photo loaded from an https address, scaled to fill the item while keeping its
// proportions (the overflow cut off) and clipped to a circle. Transparent while loading and
// when loading fails. Other schemes (file:, data:, qrc:, http:) are never loaded.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

class CircleImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit CircleImage(QQuickItem* parent = nullptr);
    ~CircleImage() override;

    static bool allowed(const QUrl& url);

    QUrl source() const { return source_; }
    void setSource(const QUrl& url);
    bool ready() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void readyChanged();

protected:
    void componentComplete() override;

private:
    void load();
    void setImage(const QImage& image);

    QUrl source_;
    QImage image_;
    QPointer<QNetworkReply> reply_;
};
