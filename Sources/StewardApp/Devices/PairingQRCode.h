#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The QR code of a text (error correction level M, 8-bit bytes), one pixel
// per module; a null image when the text does not fit in a QR code.
QImage qrCodeImage(const QString& text);

// Draws the QR code of `text` stretched to the item's size without
// smoothing, so every module stays a sharp square. `valid` is false when no
// code could be made; the view then shows its own text in its place.
class PairingQRCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit PairingQRCode(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool valid() const { return !image_.isNull(); }
    int modules() const { return image_.width(); }

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString text_;
    QImage image_;
};

} // namespace steward
