#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

namespace steward {

// The mark as bitmaps for places that want an image rather than a view: the
// application icon and the menu-bar image. One pixel per point.
namespace StewardMarkImage {

struct Image {
    QImage bitmap;      // N × N pixels, N = size rounded; null when it could not be made
    QSizeF logicalSize; // size × size points
    bool isTemplate = false;
};

// The gold mark on a dark rounded tile.
Image appIcon(double size);
// A black mark that the tray tints; marked as a template image.
Image menuBar(double size);

// Writes appIcon(size) as a PNG file; false when the image or the file could
// not be made.
bool writeAppIcon(const QString& path, double size = 1024);

} // namespace StewardMarkImage

} // namespace steward
