/*
 * Resolves an icon when the source is set and keeps it, so painting only draws the kept icon and
 * `found` reads from it.
 */
#include "Boundaries/AppIcon.h"

#include <QFileInfo>
#include <QPainter>

namespace steward {

AppIcon::AppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QIcon AppIcon::lookUp(const QString& source) {
    if (source.isEmpty()) {
        return {};
    }
    if (source.startsWith(QLatin1Char('/'))) {
        const QFileInfo file(source);
        if (!file.isFile()) {
            return {};
        }
        QIcon icon(source);
        // An existing file may still not be a readable image, so the icon must list a size or
        // render at 16 pixels to count as found.
        return icon.availableSizes().isEmpty() && icon.pixmap(16).isNull() ? QIcon() : icon;
    }
    // A name, sometimes written with the file's extension.
    QString name = source;
    for (const char* ext : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(ext))) {
            // Each extension listed is four characters long, dot included.
            name.chop(4);
        }
    }
    return QIcon::fromTheme(name);
}

void AppIcon::setSource(const QString& source) {
    if (source_ == source) {
        return;
    }
    source_ = source;
    icon_ = lookUp(source);
    // The icon is already replaced here, so listeners to sourceChanged read the new `found`.
    update();
    emit sourceChanged();
}

void AppIcon::paint(QPainter* painter) {
    if (icon_.isNull()) {
        return;
    }
    icon_.paint(painter, QRect(0, 0, int(width()), int(height())));
}

} // namespace steward
