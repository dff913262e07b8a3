#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace steward {

// A centred square crop of `image`, scaled to size × size, as JPEG (quality
// 80, no alpha). Nothing for an empty image or when encoding fails.
std::optional<QByteArray> squareJPEG(const QImage& image, int size);

} // namespace steward
