/*
 * Encodes a text with libqrencode into a small greyscale image and paints that image scaled to the
 * item. Encoding happens once per changed text, in setText(), so repaints and resizes only scale
 * the stored image.
 */
#include "PairingQRCode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace steward {

QImage qrCodeImage(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) {
        return {};
    }
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        return {}; // too long for any QR version
    }
    const int width = code->width;
    QImage image(width, width, QImage::Format_Grayscale8);
    for (int y = 0; y < width; ++y) {
        // Rows are fetched one by one because QImage pads each to a multiple of 4 bytes: 21
        // modules take 24 bytes.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit holds the module's colour, 1 being dark.
            line[x] = (code->data[y * width + x] & 1) ? 0 : 255;
        }
    }
    return image;
}

PairingQRCode::PairingQRCode(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setSmooth(false);
}

void PairingQRCode::setText(const QString& text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    image_ = qrCodeImage(text);
    emit textChanged();
    update();
}

void PairingQRCode::paint(QPainter* painter) {
    if (image_.isNull()) {
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

} // namespace steward
