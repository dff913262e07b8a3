/*
 * Downloads a photo through the QML engine's network manager and paints it cropped to an ellipse
 * filling the item. A new source drops the current image and request before another starts, and
 * the finished handler stores the decoded result and schedules a repaint. At most one reply is
 * current, held in reply_, and handlers compare against it.
 */
#include "CircleImage.h"

#include "Support/BackendConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace {
// Photos are small; anything larger is not an avatar.
constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;
} // namespace

CircleImage::CircleImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

CircleImage::~CircleImage() {
    if (reply_)
        reply_->abort();
}

bool CircleImage::allowed(const QUrl& url) {
    return steward::secureTransport(url);
}

void CircleImage::setSource(const QUrl& url) {
    if (url == source_)
        return;
    source_ = url;
    emit sourceChanged();
    // During QML creation the address is only stored; componentComplete then starts the one load.
    if (isComponentComplete())
        load();
}

void CircleImage::componentComplete() {
    QQuickPaintedItem::componentComplete();
    load();
}

void CircleImage::setImage(const QImage& image) {
    const bool wasReady = ready();
    image_ = image;
    if (wasReady != ready())
        emit readyChanged();
    update();
}

void CircleImage::load() {
    if (reply_) {
        // Disconnecting comes first because abort can emit finished at once. The handler then no
        // longer runs, so the reply is scheduled for deletion here.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    // The old photo goes even when the new address is refused.
    setImage({});
    if (!allowed(source_))
        return;
    QQmlEngine* engine = qmlEngine(this);
    QNetworkAccessManager* nam = engine ? engine->networkAccessManager() : nullptr;
    if (!nam)
        return;
    QNetworkRequest request(source_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = nam->get(request);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // Counts bytes as they arrive, so no declared length is needed. Aborting ends in finished
        // with an error, leaving the image null.
        if (received > kMaxPhotoBytes && reply_)
            reply_->abort();
    });
    connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_.data()] {
        reply->deleteLater();
        if (reply != reply_)
            return;
        reply_ = nullptr;
        // Errors and undecodable data both leave the item transparent and ready false.
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QImage image = QImage::fromData(reply->readAll());
        if (!image.isNull())
            setImage(image);
    });
}

void CircleImage::paint(QPainter* p) {
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF target(0, 0, width(), height());
    // Fill the square, keeping proportions: crop the middle of the photo.
    const QSizeF scaled =
        QSizeF(image_.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    // Converts the crop back to photo pixels. A 400 × 200 photo in a 100 × 100 item scales to 200
    // × 100, so both factors are 2 and the source is the 200 × 200 square starting at x = 100.
    const qreal sx = image_.width() / scaled.width();
    const qreal sy = image_.height() / scaled.height();
    const QRectF source((scaled.width() - target.width()) / 2 * sx,
                        (scaled.height() - target.height()) / 2 * sy, target.width() * sx,
                        target.height() * sy);
    QPainterPath circle;
    circle.addEllipse(target);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setClipPath(circle);
    p->drawImage(target, image_, source);
}
