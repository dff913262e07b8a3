/*
 * Picks one of three fixed texts; `installed` matters only when the hosts block is absent.
 */
#include "Desktop/TrayStatus.h"

namespace steward {

QString trayStatusLine(bool hostsApplied, bool installed) {
    if (hostsApplied) {
        return QStringLiteral("Protection active");
    }
    return installed ? QStringLiteral("Not enforcing") : QStringLiteral("Not installed");
}

} // namespace steward
