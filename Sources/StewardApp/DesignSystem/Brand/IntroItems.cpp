/*
 * Gives QML the intro movie's URL and the light or dark setting, and paints the movie's feathered
 * mask.
 */
#include "DesignSystem/Brand/IntroItems.h"

#include "DesignSystem/Brand/BrandAssets.h"
#include "DesignSystem/Tokens.h"

#include <QLinearGradient>
#include <QPainter>

namespace steward {

QUrl BrandInfo::introMovieUrl() const {
    const QString path = Brand::introMoviePath();
    if (path.isEmpty())
        return {};
    // A leading colon marks a Qt resource, so ":/a.mp4" becomes "qrc:/a.mp4".
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

bool BrandInfo::lightAppearance() const {
    return Tokens::applicationAppearance() != Tokens::Appearance::Dark;
}

StewardFeatherMask::StewardFeatherMask(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void StewardFeatherMask::paint(QPainter* painter) {
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty())
        return;
    auto stops = [](QLinearGradient& g) {
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(0.12, Qt::black);
        g.setColorAt(0.88, Qt::black);
        g.setColorAt(1, Qt::transparent);
    };
    QLinearGradient across(r.topLeft(), r.topRight());
    stops(across);
    QLinearGradient down(r.topLeft(), r.bottomLeft());
    stops(down);
    painter->fillRect(r, across);
    // DestinationIn keeps the first fill only as far as the second is opaque. At 6 % in from two
    // edges both gradients are at half, so the corner gets 0.5 × 0.5 = 0.25.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter->fillRect(r, down);
}

} // namespace steward
