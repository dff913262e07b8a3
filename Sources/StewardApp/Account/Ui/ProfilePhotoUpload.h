#pragma once

#include "Presenter/Presenter.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace steward {

// Turns the picture the user chose into the square profile photo and uploads
// it through the circle store. `finished` carries the text to show, or an
// empty text when the upload went through or nothing was chosen.
class ProfilePhotoUpload : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int kSide = 512;

    explicit ProfilePhotoUpload(QObject* parent = nullptr);

    bool busy() const { return busy_; }

    // `file` is what the file dialog gave, empty when it was cancelled.
    Q_INVOKABLE void upload(const QUrl& file);

signals:
    void busyChanged();
    void finished(const QString& error);

private:
    void finish(const QString& error);

    bool busy_ = false;
};

} // namespace steward
