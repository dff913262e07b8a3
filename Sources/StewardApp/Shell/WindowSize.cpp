/*
 * Computes the main window's opening size from the screen's free area.
 */
#include "Shell/WindowSize.h"

#include <QtMath>

#include <algorithm>

namespace steward {

QSize WindowSize::opening(QSizeF available) {
    if (available.width() <= 0 || available.height() <= 0) {
        return {kIdealWidth, kIdealHeight};
    }
    const qreal scale = std::min(
        {1.0, available.width() / kIdealWidth, (available.height() - kTitleBar) / kIdealHeight});
    // For 1280 × 720 free, the height limits: (720 - 40) / 800 = 0.85, giving 1054 × 680.
    const int width = qFloor(kIdealWidth * scale);
    const int height = qFloor(kIdealHeight * scale);
    return {std::max(width, kMinimumWidth), std::max(height, kMinimumHeight)};
}

} // namespace steward
