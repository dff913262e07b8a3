// The service units, and the enforcer of blocked apps they start.

#include "SystemParts.h"

#include "BlockPage.h"

#include <QFileInfo>

namespace steward::engine {
namespace {

// The units as installed, kept in the state folder to compare against.
QString keptUnit(const Layout& layout, const QString& name) {
    return layout.file(QStringLiteral("units/") + name);
}

// The enforcer of blocked apps, as root: only root may hold the marks.
void startAppsDirectly(const Layout& layout) {
    programs::startDetached(layout,
                            {layout.file(QStringLiteral("steward-apps")), QStringLiteral("--root"),
                             layout.root.isEmpty() ? QStringLiteral("/") : layout.root},
                            kAppsPid, QStringLiteral("/dev/null"));
}

} // namespace

bool unitsInPlace(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(keptUnit(layout, name));
        if (kept && readMachineFile(files.unitsDir + QLatin1Char('/') + name) != kept) {
            return false;
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        return unitEnabled(kDnsUnitName) && unitEnabled(kWatchdogUnitName) &&
               blockPageUnitEnabled(layout) &&
               (!QFileInfo::exists(keptUnit(layout, kAppsUnitName)) || unitEnabled(kAppsUnitName));
    }
    return true;
}

void restoreUnits(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(keptUnit(layout, name));
        const QString path = files.unitsDir + QLatin1Char('/') + name;
        if (kept && readMachineFile(path) != kept) {
            if (isSymlink(path)) {
                removeFile(path);
            }
            writeAtomic(path, *kept);
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), kDnsUnitName, kWatchdogUnitName});
        enableBlockPageUnit(layout);
        if (QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        }
    }
}

bool appsRunning(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
        return true;
    }
    if (record.services == QLatin1String("systemd")) {
        return unitActive(kAppsUnitName);
    }
    return record.services != QLatin1String("direct") ||
           programs::ourProcess(layout, kAppsPid).has_value();
}

void startApps(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kAppsUnitName});
    } else if (record.services == QLatin1String("direct")) {
        startAppsDirectly(layout);
    }
}

} // namespace steward::engine
