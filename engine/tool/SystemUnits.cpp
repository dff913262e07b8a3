// The service units, and the enforcer of blocked apps they start.

#include "SystemParts.h"

#include "BlockPage.h"

#include <QFileInfo>

namespace steward::engine {
namespace {

// The enforcer of blocked apps, as root: only root may hold the marks.
void startAppsDirectly(const Layout& layout) {
    // An empty layout.root means the real system and is passed as "/", so --root always has a
    // value. The pid kept under kAppsPid is what appsRunning later looks up.
    programs::startDetached(layout,
                            {layout.file(statefile::kAppsProgram), QStringLiteral("--root"),
                             layout.root.isEmpty() ? QStringLiteral("/") : layout.root},
                            statefile::kAppsPid, QStringLiteral("/dev/null"));
}

} // namespace

// Compares each installed unit with the copy kept in the state folder. A unit without a kept copy
// is skipped, so it can't make the check fail.
bool unitsInPlace(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(layout.keptUnit(name));
        // A missing or unreadable unit file reads as nullopt, which differs from the kept bytes
        // and so counts as changed.
        if (kept && readMachineFile(files.unitsDir + QLatin1Char('/') + name) != kept) {
            return false;
        }
    }
    // Matching files are not enough under systemd: a disabled unit would not come back at the next
    // boot. The apps unit is asked about only when a kept copy exists.
    if (record.services == QLatin1String("systemd") && files.live) {
        return unitEnabled(kDnsUnitName) && unitEnabled(kWatchdogUnitName) &&
               blockPageUnitEnabled(layout) &&
               (!QFileInfo::exists(layout.keptUnit(kAppsUnitName)) || unitEnabled(kAppsUnitName));
    }
    return true;
}

void restoreUnits(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(layout.keptUnit(name));
        const QString path = files.unitsDir + QLatin1Char('/') + name;
        if (kept && readMachineFile(path) != kept) {
            // A masked unit is a link to /dev/null: it reads as empty, so it differs from the kept
            // copy, and the link itself has to go before the file is written.
            if (isSymlink(path)) {
                removeFile(path);
            }
            writeAtomic(path, *kept);
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        // systemd must read the rewritten files before it enables them. mustRun throws on failure,
        // so the later steps are then not reached.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), kDnsUnitName, kWatchdogUnitName});
        enableBlockPageUnit(layout);
        if (QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        }
    }
}

// True also means there is nothing to run: a sandbox root, no kept apps unit, or services recorded
// as "none".
bool appsRunning(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
        return true;
    }
    if (record.services == QLatin1String("systemd")) {
        return unitActive(kAppsUnitName);
    }
    return record.services != QLatin1String("direct") ||
           programs::ourProcess(layout, statefile::kAppsPid).has_value();
}

void startApps(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        // Unlike start, restart also replaces an enforcer that is already running.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kAppsUnitName});
    } else if (record.services == QLatin1String("direct")) {
        startAppsDirectly(layout);
    }
}

} // namespace steward::engine
