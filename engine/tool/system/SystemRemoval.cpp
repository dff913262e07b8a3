// Taking back what the installation set up on the machine.

#include "system/System.h"
#include "system/SystemParts.h"

#include "lists/ListRefresh.h"
#include "network/ServiceHosts.h"
#include "system/BlockPage.h"
#include "system/BrowserPolicies.h"
#include "system/NetworkRules.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace steward::engine {
// Each part below runs in an attempt of its own, so a part that fails is named in the returned
// list while the ones after it still run; an empty list means every part went through. The caller
// deletes the record only afterwards, since almost every choice here depends on it.
QStringList removeFromSystem(const Layout& layout) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    // Without a record a default one stands in, so the steps that don't ask it anything, such as
    // deleting the unit files, still happen.
    const SystemRecord record = SystemRecord::read(layout).value_or(SystemRecord{});
    QStringList failed;
    // Only a Failure is turned into an entry of the list. Any other exception leaves the function
    // and the remaining parts are not tried.
    const auto attempt = [&](const QString& what, const std::function<void()>& work) {
        try {
            work();
        } catch (const Failure& failure) {
            const QString line = QStringLiteral("%1 not put back: %2")
                                     .arg(what, QString::fromStdString(failure.what()));
            serviceLog(layout, line);
            // The log goes with the state folder: whoever removes protection
            // hears the reason too.
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            failed.append(what);
        }
    };

    // DNS first goes back to the servers of before, while the filter still
    // answers, so the machine is never without names.
    attempt(QStringLiteral("the DNS settings"), [&] {
        if (record.route == QLatin1String("resolved")) {
            removeFile(files.resolvedDropIn);
            if (files.live) {
                mustRun(QStringLiteral("systemctl"), {QStringLiteral("reload-or-restart"),
                                                      QStringLiteral("systemd-resolved.service")});
            }
        } else if (record.route == QLatin1String("resolv-conf")) {
            // The kept files are asked in a fixed order: a kept link wins, then the marker that
            // there was no file, then the kept text.
            const auto link = readOwn(layout.file(statefile::kResolvLink));
            const auto original = readOwn(layout.file(statefile::kResolvOriginal));
            if (link) {
                // symlink() refuses a path that exists, so our file has to go first. The target is
                // trimmed because a trailing newline would become part of the link's name.
                removeFile(files.resolvConf);
                if (symlink(link->trimmed().constData(),
                            QFile::encodeName(files.resolvConf).constData()) != 0) {
                    throw Failure(QStringLiteral("Couldn't link %1: %2")
                                      .arg(files.resolvConf, systemError(errno)));
                }
            } else if (entryExists(layout.file(statefile::kResolvAbsent))) {
                // Only the marker's presence counts: there was no file before, so none is left
                // now.
                removeFile(files.resolvConf);
            } else if (original) {
                writeInPlace(files.resolvConf, *original);
            } else {
                // Thrown before the NetworkManager step, so its drop-in stays too and the DNS
                // settings are named as not put back.
                throw Failure(QStringLiteral("The earlier DNS settings weren't kept."));
            }
            // The drop-in goes only once resolv.conf is back, and before the reload, which would
            // otherwise read dns=none again.
            if (record.networkManager) {
                removeFile(files.networkManagerDropIn);
                reloadNetworkManager(files);
            }
        }
    });

    attempt(QStringLiteral("the network rules"), [&] { removeNetworkRules(layout, record); });

    attempt(QStringLiteral("the DNS filter"), [&] {
        if (!files.live) {
            return;
        }
        if (record.services == QLatin1String("systemd")) {
            // "disable --now" stops the unit and takes it out of the boot in one go. It runs while
            // the unit file is still there; the part on service units deletes that later.
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("disable"), QStringLiteral("--now"), kDnsUnitName});
        } else if (record.services == QLatin1String("direct")) {
            programs::stop(layout, statefile::kFilterPid);
        }
    });

    attempt(QStringLiteral("the hosts file"), [&] {
        const auto hosts = readHosts(layout);
        // A hosts file without our start marker is not rewritten at all.
        if (hosts && hosts->contains("STEWARD START")) {
            writeHosts(layout, hostsWithoutBlock(*hosts));
        }
    });

    attempt(QStringLiteral("the block page"), [&] { removeBlockPage(layout, record); });
    attempt(QStringLiteral("the browser policies"), [&] { removeBrowserPolicies(layout); });

    attempt(QStringLiteral("the certificate trust"), [&] {
        if (record.trust == QLatin1String("none")) {
            return;
        }
        const QString anchor = anchorOf(layout, record);
        // The anchor goes before the refresh, so the store is rebuilt without it. Where it is
        // already gone, the refresh is skipped as well.
        if (entryExists(anchor)) {
            removeFile(anchor);
            refreshTrustStore(layout, record, true);
        }
    });

    // Its marks go with it: the kernel drops them once it has stopped.
    attempt(QStringLiteral("the blocking of apps"), [&] {
        // Asked so that systemctl isn't told to disable a unit this machine never had. A directly
        // started blocker is stopped through its pid file instead.
        const bool installed = entryExists(files.unitsDir + QLatin1Char('/') + kAppsUnitName);
        if (installed && files.live && record.services == QLatin1String("systemd")) {
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("disable"), QStringLiteral("--now"), kAppsUnitName});
        } else if (files.live && record.services == QLatin1String("direct")) {
            programs::stop(layout, statefile::kAppsPid);
        }
        removeFile(files.unitsDir + QLatin1Char('/') + kAppsUnitName);
    });

    attempt(QStringLiteral("the service units"), [&] {
        if (files.live && record.services == QLatin1String("systemd")) {
            // The watchdog is only disabled here and keeps running. Its unit file can go all the
            // same, because systemd keeps a running unit loaded until it has stopped, which the
            // last part asks for by name.
            programs::run(QStringLiteral("systemctl"),
                          {QStringLiteral("disable"), kWatchdogUnitName});
        }
        removeFile(files.dnsUnit);
        removeFile(files.unitsDir + QLatin1Char('/') + kBlockPageUnitName);
        removeFile(files.unitsDir + QLatin1Char('/') + kSignerUnitName);
        removeFile(files.watchdogUnit);
        removeNetworkUnit(layout, files.unitsDir);
        if (files.live && record.services == QLatin1String("systemd")) {
            // Comes after the deletions, so systemd reads the folder without our units.
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        }
    });

    // The watchdog goes last: it may be what runs this removal's parent.
    attempt(QStringLiteral("the watchdog"), [&] {
        if (!files.live) {
            return;
        }
        if (record.services == QLatin1String("systemd")) {
            // With --no-block systemctl returns once the stop is queued. The watchdog lets a round
            // under way finish before it ends, so if this removal runs inside such a round,
            // waiting for the stop would have each wait for the other.
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("--no-block"), QStringLiteral("stop"), kWatchdogUnitName});
        } else if (record.services == QLatin1String("direct")) {
            programs::stop(layout, statefile::kWatchdogPid);
        }
    });
    return failed;
}

} // namespace steward::engine
