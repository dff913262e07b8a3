#include "ProcessScan.h"

#include "state/Files.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace steward::apps {
namespace {

// Programs being closed at once; more wait for the next scan.
constexpr std::size_t kClosingMax = 256;

QByteArray readProc(const QString& path, qint64 max = 64 * 1024) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    return file.read(max);
}

// The real and effective user ids of a process, from its status.
bool processUids(pid_t pid, uid_t& real, uid_t& effective) {
    const QByteArray status = readProc(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("\nUid:");
    if (at < 0) {
        return false;
    }
    const QList<QByteArray> words =
        status.mid(at + 5, status.indexOf('\n', at + 1) - at - 5).simplified().split(' ');
    if (words.size() < 2) {
        return false;
    }
    bool ok1 = false;
    bool ok2 = false;
    real = uid_t(words[0].toULong(&ok1));
    effective = uid_t(words[1].toULong(&ok2));
    return ok1 && ok2;
}

// Whether the process is wholly the person's (by its real and its effective
// user, each an id they can become), so it may be closed.
bool personsProcess(const engine::PersonIds& person, pid_t pid) {
    uid_t real = 0;
    uid_t effective = 0;
    if (!processUids(pid, real, effective)) {
        return false;
    }
    return person.hasUid(real) && person.hasUid(effective);
}

// The unit a process runs in: the last part of its systemd cgroup.
QString unitOf(const QByteArray& cgroups) {
    for (const QByteArray& line : cgroups.split('\n')) {
        if (line.startsWith("0::") || line.contains(":name=systemd:")) {
            return QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        }
    }
    return {};
}

int pidfdOpen(pid_t pid) {
    return int(syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSignal(int pidfd, int signal) {
    return int(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// The app whose script the process runs (named among its first
// arguments), or -1.
int appOfScriptRun(const MarkTable& marks, pid_t pid) {
    const QList<QByteArray> args =
        readProc(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    int app = -1;
    for (int i = 1; i < std::min<qsizetype>(args.size(), 4) && app < 0; ++i) {
        app = marks.appOfScript(QString::fromLocal8Bit(args[i]));
    }
    return app;
}

// What a scan looks for beyond the marked programs: the apps' units and
// sandboxes. Many processes share a unit: each unit is matched against the
// apps once a scan, so a scan costs units times apps at most.
class Identities {
public:
    explicit Identities(const QList<Resolved>& enforced) : enforced_(enforced) {
        for (const Resolved& r : enforced) {
            any_ = any_ || !r.unitIds.isEmpty();
            flatpaks_ = flatpaks_ || !r.flatpak.isEmpty();
        }
    }
    bool any() const { return any_; }

    // The app the process's unit or Flatpak sandbox is, or -1.
    int appOf(pid_t pid) {
        int app = -1;
        // Launchers start each app in a unit of its own; snapd in one
        // named by the snap.
        const QString unit = unitOf(readProc(QStringLiteral("/proc/%1/cgroup").arg(pid)));
        if (const auto known = unitApps_.constFind(unit); known != unitApps_.cend()) {
            app = *known;
        } else {
            const auto snap = snapOfUnit(unit);
            for (int i = 0; i < enforced_.size() && app < 0; ++i) {
                const Resolved& r = enforced_[i];
                if ((snap && *snap == r.snap) ||
                    std::any_of(r.unitIds.cbegin(), r.unitIds.cend(),
                                [&](const QString& id) { return unitIsApp(unit, id); })) {
                    app = i;
                }
            }
            unitApps_.insert(unit, app);
        }
        // A Flatpak sandbox says what it is in its own root.
        const auto info =
            flatpaks_ ? readPlainFile(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid),
                                      FileOwner{FileOwner::Kind::anyone, 0}, 64 * 1024, false)
                      : std::nullopt;
        const auto flatpak = info ? flatpakAppOfInfo(*info) : std::nullopt;
        for (int i = 0; i < enforced_.size() && app < 0 && flatpak; ++i) {
            if (!enforced_[i].flatpak.isEmpty() && enforced_[i].flatpak == *flatpak) {
                app = i;
            }
        }
        return app;
    }

private:
    const QList<Resolved>& enforced_;
    bool any_ = false;
    bool flatpaks_ = false;
    QHash<QString, int> unitApps_; // a unit's app, or -1
};

} // namespace

ProcessScan::~ProcessScan() {
    letGo();
}

void ProcessScan::letGo() {
    for (const Closing& c : closing_) {
        ::close(c.pidfd);
    }
    closing_.clear();
    closingPids_.clear();
}

void ProcessScan::scan(const engine::PersonIds& person, const MarkTable& marks,
                       const QList<Resolved>& enforced,
                       const std::function<void(int app)>& closed) {
    Identities identities(enforced);
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const pid_t self = getpid();
    while (dirent* entry = readdir(proc)) {
        bool ok = false;
        const pid_t pid = pid_t(QByteArray(entry->d_name).toInt(&ok));
        if (!ok || pid <= 1 || pid == self || closingPids_.contains(pid) ||
            !personsProcess(person, pid)) {
            continue;
        }
        int app = marks.appRunBy(pid);
        if (app < 0 && marks.hasScripts()) {
            app = appOfScriptRun(marks, pid);
        }
        if (app < 0 && identities.any()) {
            app = identities.appOf(pid);
        }
        if (app >= 0 && close(pid)) {
            closed(app);
        }
    }
    closedir(proc);
}

bool ProcessScan::close(pid_t pid) {
    if (closing_.size() >= kClosingMax) {
        return false; // the next scan finds it again
    }
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        return false;
    }
    if (pidfdSignal(pidfd, SIGTERM) != 0) {
        ::close(pidfd);
        return false;
    }
    closing_.push_back(Closing{pidfd, pid, Clock::now() + std::chrono::milliseconds(graceMs_)});
    closingPids_.insert(pid);
    return true;
}

void ProcessScan::finishClosing() {
    const auto now = Clock::now();
    for (auto it = closing_.begin(); it != closing_.end();) {
        pollfd p{it->pidfd, POLLIN, 0};
        const bool ended = poll(&p, 1, 0) == 1;
        if (!ended && now < it->killAt) {
            ++it;
            continue;
        }
        if (!ended) {
            pidfdSignal(it->pidfd, SIGKILL);
        }
        ::close(it->pidfd);
        closingPids_.remove(it->pid);
        it = closing_.erase(it);
    }
}

std::optional<ProcessScan::Clock::time_point> ProcessScan::nextKill() const {
    std::optional<Clock::time_point> next;
    for (const Closing& c : closing_) {
        next = next ? std::min(*next, c.killAt) : c.killAt;
    }
    return next;
}

} // namespace steward::apps
