/*
 * Maps a protection state to the fixed colours, badge, symbol and label of its look. The values
 * are positional, so their order must follow the field order of ProtectionLook.
 */
#include "DesignSystem/Brand/ProtectionLook.h"

#include "DesignSystem/Tokens.h"

namespace steward {

ProtectionLook protectionLook(ProtectionState::Value state) {
    switch (state) {
    case ProtectionState::Online:
        // No badge here, so the symbol is empty and the badge colours are left as invalid QColors.
        return {SD2::markGold(), false, {}, {}, {}, {}, false, QStringLiteral("Protection active")};
    case ProtectionState::Problem:
        return {SD2::attention(),
                true,
                QStringLiteral("exclamationmark.triangle.fill"),
                SD2::attentionText(),
                SD2::attention(),
                SD2::attention(),
                false,
                QStringLiteral("Protection needs attention")};
    // Offline lands here along with unlisted values, so an unknown state never looks protected.
    default:
        return {SD2::text2(),   true, QStringLiteral("wifi.slash"),        SD2::text(), SD2::card(),
                SD2::outline(), true, QStringLiteral("Protection offline")};
    }
}

} // namespace steward
