// The service units, and the enforcer of blocked apps they start.

#include "system/SystemParts.h"

#include "system/BlockPage.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <unistd.h>

namespace steward::engine {
namespace {

// The enforcer of blocked apps, as root: only root may hold the marks.
void startAppsDirectly(const Layout& layout) {
    // An empty layout root means the real machine and is passed as "/". The pid kept under
    // kAppsPid is how appsRunning, appsReady and the removal find this process again.
    programs::startDetached(layout,
                            {layout.file(statefile::kAppsProgram), QStringLiteral("--root"),
                             layout.root.isEmpty() ? QStringLiteral("/") : layout.root},
                            statefile::kAppsPid, QStringLiteral("/dev/null"));
}

} // namespace

// The copies kept in the state folder are the reference. A unit without a kept copy is not
// checked, so a machine that lacks one of the optional units still passes.
bool unitsInPlace(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(layout.keptUnit(name));
        // Both sides are optionals: a unit file that is gone differs from its kept copy just as an
        // edited one does.
        if (kept && readMachineFile(files.unitsDir + QLatin1Char('/') + name) != kept) {
            return false;
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        return unitEnabled(kDnsUnitName) && unitEnabled(kWatchdogUnitName) &&
               blockPageUnitEnabled(layout) &&
               (!QFileInfo::exists(layout.keptUnit(kAppsUnitName)) || unitEnabled(kAppsUnitName));
    }
    return true;
}

void restoreUnits(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    // The same six names as in unitsInPlace. A name added there alone would be reported on and
    // never repaired; one added here alone would be repaired but never noticed missing.
    for (const QString& name : {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName,
                                kSignerUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(layout.keptUnit(name));
        const QString path = files.unitsDir + QLatin1Char('/') + name;
        if (kept && readMachineFile(path) != kept) {
            // systemd masks a unit by linking its name to /dev/null. Such a link is taken away so
            // that a real file stands there again.
            if (isSymlink(path)) {
                removeFile(path);
            }
            writeAtomic(path, *kept);
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        // systemd must read the restored files before it enables units from them. The units are
        // enabled here, not started.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), kDnsUnitName, kWatchdogUnitName});
        enableBlockPageUnit(layout);
        if (QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        }
    }
}

std::optional<bool> marksInPlace(pid_t pid) {
    const QByteArray fds = QStringLiteral("/proc/%1/fd").arg(pid).toLatin1();
    DIR* dir = opendir(fds.constData());
    if (!dir) {
        // No permission means "can't tell" and gives nothing. Any other error, such as ENOENT for
        // a process that has ended, means there are no marks.
        return errno == EACCES || errno == EPERM ? std::nullopt : std::optional(false);
    }
    bool marking = false;
    bool watching = false;
    while (const dirent* entry = readdir(dir)) {
        char target[64];
        const QByteArray link = fds + '/' + entry->d_name;
        // readlink adds no closing zero, so the length it returns is what bounds the text. Longer
        // targets are cut at 64 bytes, which does no harm as both names looked for are far
        // shorter. "." and ".." aren't links and come out empty.
        const ssize_t n = readlink(link.constData(), target, sizeof target);
        const QByteArray kind = n > 0 ? QByteArray(target, int(n)) : QByteArray();
        if (kind == "anon_inode:[fanotify]") {
            marking = true;
        } else if (kind == "anon_inode:inotify") {
            // An inotify descriptor exists before it watches anything. The kernel lists one
            // "inotify wd:" line in fdinfo for each watch, so at least one such line shows that
            // the blocker got as far as watching.
            watching = watching || readMachineFile(QStringLiteral("/proc/%1/fdinfo/%2")
                                                       .arg(pid)
                                                       .arg(QString::fromLatin1(entry->d_name)))
                                       .value_or(QByteArray())
                                       .contains("inotify wd:");
        }
    }
    closedir(dir);
    return marking && watching;
}

// True also where there is nothing to run: a layout that isn't live, no kept unit, or services
// that are neither "systemd" nor "direct". A caller can therefore take false as a reason to start
// it.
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

bool appsReady(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
        return true;
    }
    std::optional<pid_t> pid;
    if (record.services == QLatin1String("systemd")) {
        // An active unit may still have no main pid to give; the result is then empty and counts
        // as not ready.
        pid = unitActive(kAppsUnitName) ? programs::unitMainPid(kAppsUnitName) : std::nullopt;
    } else if (record.services == QLatin1String("direct")) {
        pid = programs::ourProcess(layout, statefile::kAppsPid);
    } else {
        return true;
    }
    // The watchdog's unit holds fewer rights than the blocker's, so under
    // systemd its rounds can't look into the blocker: there the blocker's
    // own program running is all they can know.
    return pid && programs::startedFrom(layout, *pid) && marksInPlace(*pid).value_or(true);
}

void startApps(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(layout.keptUnit(kAppsUnitName))) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        // "restart" also starts a unit that is stopped, so one call serves both the first start
        // and an update.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kAppsUnitName});
    } else if (record.services == QLatin1String("direct")) {
        startAppsDirectly(layout);
    }
}

void startAppsOrSay(const Layout& layout, const SystemRecord& record) {
    startApps(layout, record);
    // Looks every 100 ms for up to 10 seconds, the defaults of the wait. Running out of time isn't
    // thrown, so the installation goes on.
    if (!waitUntil([&] { return appsReady(layout, record); }, kStartBound)) {
        std::fputs("Blocking apps (steward-apps) didn't start; the watchdog keeps trying.\n",
                   stdout);
        // Standard output is held back in a buffer when it is a pipe; flushing lets the line
        // appear now and not at the end of the program.
        std::fflush(stdout);
    }
}

} // namespace steward::engine
