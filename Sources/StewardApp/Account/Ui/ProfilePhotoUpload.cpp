/*
 * Decodes the chosen picture, has squareJPEG turn it into JPEG data with kSide as the size, and
 * passes that to the circle store. The early exits emit finished directly, while a started upload
 * reaches it through finish, which clears busy_ first.
 */
#include "ProfilePhotoUpload.h"

#include "BackendClient/CircleStore.h"
#include "BackendClient/Ui/SquarePhoto.h"

#include <QImageReader>
#include <QPointer>

namespace steward {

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
    // The flag goes up before uploadPhoto, so a reply that comes at once still finds it set and
    // finish can clear it.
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
