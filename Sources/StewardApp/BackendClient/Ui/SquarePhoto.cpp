/*
 * Crops, scales and encodes a picture in one pass, giving up with nullopt at the first step that
 * yields no image.
 */
#include "SquarePhoto.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

namespace steward {

std::optional<QByteArray> squareJPEG(const QImage& image, int size) {
    if (image.isNull() || size <= 0) {
        return std::nullopt;
    }
    const int side = std::min(image.width(), image.height());
    if (side <= 0) {
        return std::nullopt;
    }
    // A 400 × 300 image gives side 300 and is cut from x = 50, y = 0.
    const QImage crop =
        image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (crop.isNull()) {
        return std::nullopt;
    }
    QImage square = crop.convertToFormat(QImage::Format_RGB32)
                        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.isNull()) {
        return std::nullopt;
    }
    // Only an image that names its colour space is converted; one without is encoded unchanged.
    if (square.colorSpace().isValid()) {
        square.convertToColorSpace(QColorSpace::SRgb);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    if (!writer.write(square)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace steward
