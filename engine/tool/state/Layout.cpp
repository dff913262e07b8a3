/*
 * Derives the system locations from a root stripped of trailing slashes, so "/" becomes "" and
 * gives "/etc/hosts".
 */
#include "state/Layout.h"

namespace steward::engine {

Layout Layout::forRoot(const QString& root) {
    QString r = root;
    while (r.endsWith(QLatin1Char('/'))) {
        r.chop(1);
    }
    return {r, r + stateName(statefile::kFolder), r + QStringLiteral("/etc/hosts"),
            r + stateName(statefile::kInstalledMarker)};
}

} // namespace steward::engine
