#include "SquarePhoto.h"

#include "BackendClient/CircleStore.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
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

ProfilePhotoUpload::ProfilePhotoUpload(QObject* parent) : Presenter(parent) {}

void ProfilePhotoUpload::finish(const QString& error) {
    if (busy_) {
        busy_ = false;
        emit busyChanged();
    }
    emit finished(error);
}

void ProfilePhotoUpload::upload(const QUrl& file) {
    if (file.isEmpty() || !circle() || busy_) {
        emit finished(QString());
        return;
    }
    // The reader keeps Qt's allocation limit, so a hostile picture cannot
    // make it allocate without bound.
    QImageReader reader(file.isLocalFile() ? file.toLocalFile() : file.toString());
    const auto jpeg = squareJPEG(reader.read(), kSide);
    if (!jpeg) {
        emit finished(QStringLiteral("Couldn't open that picture. Try another one."));
        return;
    }
    busy_ = true;
    emit busyChanged();
    circle()->uploadPhoto(
        *jpeg, [this, guard = QPointer<ProfilePhotoUpload>(this)](std::optional<QString> error) {
            if (guard) {
                finish(error.value_or(QString()));
            }
        });
}

} // namespace steward
