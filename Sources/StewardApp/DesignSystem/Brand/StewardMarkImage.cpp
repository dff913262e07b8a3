/*
 * Renders the mark into square bitmaps, one pixel per point. Both public images pass their
 * painting call to one shared helper, which checks the size, prepares a transparent canvas and
 * runs the call on it. Every failure gives an image with a null bitmap, which the PNG writer turns
 * into false.
 */
#include "DesignSystem/Brand/StewardMarkImage.h"

#include "DesignSystem/Brand/MarkPainter.h"
#include "DesignSystem/Brand/StewardMarkGeometry.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>

namespace steward::StewardMarkImage {

namespace {

// Beyond this a bitmap is not worth trying (and its pixel count would
// overflow); callers use 18, 512 and 1024.
constexpr double maxSide = 16384;

template <typename Draw> Image render(double size, bool isTemplate, Draw draw) {
    Image image;
    image.logicalSize = QSizeF(size, size);
    image.isTemplate = isTemplate;
    // The finite test also stops NaN, which would pass both comparisons.
    if (!std::isfinite(size) || size <= 0 || size > maxSide)
        return image;
    const int n = StewardMarkGeometry::pixelsFor(size);
    // A small positive size can still round to nothing: 0.4 points gives 0 pixels.
    if (n <= 0)
        return image;
    QImage bitmap(n, n, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return image;
    bitmap.setColorSpace(QColorSpace::SRgb);
    // A new QImage holds uninitialised pixels, so it must be cleared before drawing.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    if (!painter.isActive())
        return image;
    draw(painter, size);
    painter.end();
    image.bitmap = bitmap;
    return image;
}

} // namespace

Image appIcon(double size) {
    return render(size, false, [](QPainter& p, double s) { MarkPainter::paintAppIcon(p, s); });
}

Image menuBar(double size) {
    return render(size, true, [](QPainter& p, double s) { MarkPainter::paintMenuBar(p, s); });
}

bool writeAppIcon(const QString& path, double size) {
    const Image icon = appIcon(size);
    if (icon.bitmap.isNull())
        return false;
    return icon.bitmap.save(path, "PNG");
}

} // namespace steward::StewardMarkImage
