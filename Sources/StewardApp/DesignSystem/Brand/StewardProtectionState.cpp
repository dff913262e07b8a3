/*
 * Turns a state number into the colours, badge, symbol and label the mark is shown with. Each
 * result is filled by position, so reordering the fields of Look means reordering every return
 * here.
 */
#include "DesignSystem/Brand/StewardProtectionState.h"

#include "DesignSystem/Tokens.h"

namespace steward {

StewardProtectionState::Look StewardProtectionState::look(int state) {
    switch (state) {
    case Online:
        return {SD2::markGold(), false, {}, {}, {}, {}, false, QStringLiteral("Protection active")};
    case Problem:
        return {SD2::attention(),
                true,
                QStringLiteral("exclamationmark.triangle.fill"),
                SD2::attentionText(),
                SD2::attention(),
                SD2::attention(),
                false,
                QStringLiteral("Protection needs attention")};
    // Takes a plain int, so a value such as 7 is possible and falls in with Offline.
    default:
        return {SD2::text2(),   true, QStringLiteral("wifi.slash"),        SD2::text(), SD2::card(),
                SD2::outline(), true, QStringLiteral("Protection offline")};
    }
}

} // namespace steward
