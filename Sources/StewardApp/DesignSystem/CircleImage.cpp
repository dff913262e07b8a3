#include "CircleImage.h"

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
    if (m_reply)
        m_reply->abort();
}

bool CircleImage::allowed(const QUrl& url) {
    return url.isValid() &&
           url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

void CircleImage::setSource(const QUrl& url) {
    if (url == m_source)
        return;
    m_source = url;
    emit sourceChanged();
    if (isComponentComplete())
        load();
}

void CircleImage::componentComplete() {
    QQuickPaintedItem::componentComplete();
    load();
}

void CircleImage::setImage(const QImage& image) {
    const bool wasReady = ready();
    m_image = image;
    if (wasReady != ready())
        emit readyChanged();
    update();
}

void CircleImage::load() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    setImage({});
    if (!allowed(m_source))
        return;
    QQmlEngine* engine = qmlEngine(this);
    QNetworkAccessManager* nam = engine ? engine->networkAccessManager() : nullptr;
    if (!nam)
        return;
    QNetworkRequest request(m_source);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = nam->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxPhotoBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply.data()] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QImage image = QImage::fromData(reply->readAll());
        if (!image.isNull())
            setImage(image);
    });
}

void CircleImage::paint(QPainter* p) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF target(0, 0, width(), height());
    // Fill the square, keeping proportions: crop the middle of the photo.
    const QSizeF scaled =
        QSizeF(m_image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const qreal sx = m_image.width() / scaled.width();
    const qreal sy = m_image.height() / scaled.height();
    const QRectF source((scaled.width() - target.width()) / 2 * sx,
                        (scaled.height() - target.height()) / 2 * sy, target.width() * sx,
                        target.height() * sy);
    QPainterPath circle;
    circle.addEllipse(target);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setClipPath(circle);
    p->drawImage(target, m_image, source);
}
