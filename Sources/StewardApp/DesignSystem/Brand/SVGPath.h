#pragma once

#include <QPainterPath>
#include <QStringView>

namespace steward {

// The wordmark's path-data reader: absolute M, L, H, V, C, Q and Z only, each
// command with exactly its own numbers. Whatever it cannot read it skips; it
// never fails. Deliberately small: the navigation icons have their own,
// fuller reader.
namespace SVGPath {

QPainterPath parse(QStringView text);

} // namespace SVGPath

} // namespace steward
