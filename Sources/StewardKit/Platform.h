#pragma once

#include <QString>

namespace steward {

// The name this platform goes by wherever it is sent: the device the
// protection service registers, the app's cycle-breaker wins and the release
// feed the app reads. The backend keeps one count per name, so the app and
// the service must never disagree.
inline QString thisPlatform() {
    return QStringLiteral("linux");
}

} // namespace steward
