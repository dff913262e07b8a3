/*
 * Keeps the blocked sites in the hosts file in step with the pause window. followPause compares
 * the pause times with a marker file and, when they disagree, flips the marker before it calls
 * writeHostsForNow: hostsForNow looks at the marker, not the clock, so the other order would write
 * the old text. When they agree it returns without writing.
 */
#include "lists/Pause.h"

#include "lists/HostsBlock.h"
#include "state/Files.h"

#include <QFile>

namespace steward::engine {

bool pauseRunning(const Layout& layout) {
    const auto pause = readPauseTimes(layout);
    return pause && pause->holds(double(now().toSecsSinceEpoch()));
}

QByteArray hostsForNow(const Layout& layout, const QByteArray& hosts) {
    if (QFile::exists(layout.file(statefile::kHostsLifted))) {
        return hostsWithoutBlock(hosts);
    }
    // The sites the last merge kept, less the service's own hosts.
    return hostsWithBlock(hosts, hostsBlockSites(layout));
}

void writeHostsForNow(const Layout& layout) {
    const auto hosts = readHosts(layout);
    if (!hosts) {
        serviceLog(layout,
                   QStringLiteral("hosts file %1 not read; left as it is").arg(layout.hostsFile));
        return;
    }
    const QByteArray wanted = hostsForNow(layout, *hosts);
    if (wanted != *hosts) {
        writeHosts(layout, wanted);
    }
}

void followPause(const Layout& layout) {
    const bool running = pauseRunning(layout);
    const QString marker = layout.file(statefile::kHostsLifted);
    // Running without a marker is true against false, so the block is lifted; running with one
    // returns here.
    if (running == QFile::exists(marker)) {
        return;
    }
    if (running) {
        writeAtomic(marker, QByteArray());
        serviceLog(layout, QStringLiteral("pause: the hosts block is lifted until it ends"));
    } else {
        removeFile(marker);
        serviceLog(layout, QStringLiteral("pause: over; the hosts block is back"));
    }
    writeHostsForNow(layout);
}

} // namespace steward::engine
