#pragma once

#include "Protection/ProtectionState.h"

#include <QColor>
#include <QString>

namespace steward {

// What the mark looks like in each protection state.
struct ProtectionLook {
    QColor mark;
    bool badge;
    QString symbol; // platform symbol name
    QColor symbolColor;
    QColor badgeFill;
    QColor ring;
    bool dashedRing;
    QString label;
};

// Any value outside the states looks like Offline.
ProtectionLook protectionLook(ProtectionState::Value state);

} // namespace steward
