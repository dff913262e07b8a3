#include "Enforcer.h"

#include "StewardKit/StateNames.h"
#include "StewardProcess/ChildProcess.h"
#include "StewardState/PauseFile.h"
#include "state/Files.h"
#include "state/Owner.h"
#include "state/PersonIds.h"
#include "state/State.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::apps {
namespace {

constexpr std::size_t kBlockedAppsMaxBytes = 1024 * 1024;
constexpr int kReloadDelayMs = 100; // changes come in bursts: one resolution for each
constexpr uint64_t kMarkMask = FAN_OPEN_EXEC_PERM | FAN_OPEN_PERM;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_DONT_FOLLOW;
const QString kLogged = stateName(statefile::kAppsLogged);
const QString kKept = stateName(statefile::kUserApps);
const QString kResolutions = stateName(statefile::kAppsResolved);
constexpr qsizetype kKeptMax = 2000;
// The most folders watched; past it a timed rescan sees what changes.
constexpr int kWatchMax = 256;
constexpr int kRescanMs = 5000;
// Resolutions come at most this often, however fast folders change.
constexpr int kReloadSpacingMs = 500;
// Programs being closed at once; more wait for the next scan.
constexpr std::size_t kClosingMax = 256;
// The descriptors the enforcer asks for (its unit's limit): a mark takes
// none; what remains is a batch of events, the programs being closed and a
// few of its own.
constexpr rlim_t kDescriptors = 4096;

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

std::optional<FileKey> keyOf(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return std::nullopt;
    }
    return FileKey{st.st_dev, st.st_ino};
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

// Signals go through a handle on the process, so a number used again by a
// new process is never signalled.
int pidfdOpen(pid_t pid) {
    return int(syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSignal(int pidfd, int signal) {
    return int(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

QString fdPath(int fd) {
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace

Enforcer::Enforcer(Options options)
    : options_(std::move(options)), stateDir_(engine::Layout::forRoot(options_.root).stateDir) {}

Enforcer::~Enforcer() {
    // The marks go with the fanotify descriptor.
    answerer_.reset();
    for (const Closing& c : closing_) {
        ::close(c.pidfd);
    }
    for (int fd : {fanotify_, inotify_, signals_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int Enforcer::run() {
    const engine::Layout layout = engine::Layout::forRoot(options_.root);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGCHLD);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // Started directly, the soft limit may be lower than the unit's.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kDescriptors) {
        limit.rlim_cur = std::min(kDescriptors, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    signals_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    fanotify_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (signals_ < 0 || fanotify_ < 0 || inotify_ < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        engine::serviceLog(layout,
                           QStringLiteral("steward-apps can't watch programs: %1").arg(why));
        std::fprintf(stderr, "steward-apps: can't watch programs: %s\n", qPrintable(why));
        return 1;
    }
    answerer_ = std::make_unique<Answerer>(
        fanotify_, Answerer::Options{std::chrono::milliseconds(options_.answerLimitMs), {}});

    reload();
    auto reloadAt = Clock::time_point::max();
    auto scanAt = Clock::now() + std::chrono::milliseconds(options_.scanMs);
    auto rescanAt = Clock::now() + std::chrono::milliseconds(kRescanMs);
    while (true) {
        const auto now = Clock::now();
        auto next = std::min(reloadAt, scanAt);
        if (rescan_) {
            next = std::min(next, rescanAt);
        }
        for (const Closing& c : closing_) {
            next = std::min(next, c.killAt);
        }
        if (const auto summary = reports_.summaryAt(); summary && writer_ == 0) {
            next = std::min(next, *summary);
        }
        const int wait = int(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count(), 0, 60000));
        pollfd fds[3] = {
            {answerer_->wakeFd(), POLLIN, 0}, {inotify_, POLLIN, 0}, {signals_, POLLIN, 0}};
        if (poll(fds, 3, wait) < 0 && errno != EINTR) {
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            takeNews();
        }
        if ((fds[1].revents & POLLIN) && changed()) {
            reloadAt = std::min(
                reloadAt, std::max(Clock::now() + std::chrono::milliseconds(kReloadDelayMs),
                                   lastReload_ + std::chrono::milliseconds(kReloadSpacingMs)));
        }
        if (fds[2].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signals_, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) {
                    return 0;
                }
            }
            int status = 0;
            pid_t pid = 0;
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
                reaped(pid, status);
            }
        }
        if (rescan_ && Clock::now() >= rescanAt) {
            reloadAt = std::min(reloadAt, Clock::now());
        }
        if (Clock::now() >= reloadAt) {
            reloadAt = Clock::time_point::max();
            rescanAt = Clock::now() + std::chrono::milliseconds(kRescanMs);
            reload();
        }
        if (Clock::now() >= scanAt) {
            scanAt = Clock::now() + std::chrono::milliseconds(options_.scanMs);
            // A pause starting or ending changes what holds.
            if (paused() != wasPaused_) {
                reload();
            }
            scanProcesses();
        }
        finishClosing();
        pump();
    }
}

bool Enforcer::changed() {
    // Folders such as the state folder or the user's data folder change all
    // the time; only changes to the names that matter start a resolution.
    alignas(inotify_event) char buffer[16384];
    bool relevant = false;
    ssize_t n = 0;
    while ((n = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // A watch taken off (each resolution watches anew) says so: that
            // is no change (a folder deleted said so first).
            if (event->mask & IN_IGNORED) {
                continue;
            }
            const auto names = watches_.constFind(event->wd);
            relevant = relevant || names == watches_.constEnd() || names->isEmpty() ||
                       event->len == 0 || names->contains(QString::fromLocal8Bit(event->name));
        }
    }
    return relevant;
}

bool Enforcer::paused() const {
    const QByteArray text =
        readProc(stateDir_ + QLatin1Char('/') + stateName(statefile::kPausedUntil), 4096);
    return statefile::pausedAt(std::string_view(text.constData(), std::size_t(text.size())),
                               double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

void Enforcer::reload() {
    lastReload_ = Clock::now();
    const engine::Layout layout = engine::Layout::forRoot(options_.root);
    const auto record = engine::installingOwner(layout, nullptr);
    owner_ = record ? std::optional(ownerFrom(*record)) : std::nullopt;
    if (owner_) {
        person_ = engine::keptPersonIds(layout, owner_->uid);
    }
    wasPaused_ = paused();
    QString problem;
    QList<Resolved> all;
    if (!owner_) {
        problem = QStringLiteral("owner.conf is missing or unreadable, so no app is blocked.");
    } else if (owner_->uid == 0) {
        problem = QStringLiteral("protection was installed by root itself, so no app is blocked "
                                 "(they would be blocked for the system).");
    } else if (!wasPaused_) {
        std::string error;
        const auto text = engine::readUserFile(owner_->record(), statefile::kBlockedApps,
                                               kBlockedAppsMaxBytes, error);
        if (!text && error != std::strerror(ENOENT)) {
            problem = QStringLiteral("blocked-apps.txt can't be read: %1")
                          .arg(QString::fromStdString(error));
        }
        const QList<BlockedApp> listed =
            text ? parseBlockedApps(QString::fromUtf8(text->data(), qsizetype(text->size())))
                 : QList<BlockedApp>{};
        entryFolders_.clear();
        all = remember(Resolver(options_.root, *owner_).resolveAll(keep(listed), &entryFolders_));
    }
    if (problem != ownerProblem_) {
        ownerProblem_ = problem;
        if (!problem.isEmpty()) {
            engine::serviceLog(layout, QStringLiteral("Blocked apps: ") + problem);
            // A list the service can't read blocks nothing new: the circle
            // hears of it (a missing owner or root's own install is the
            // installation's, not the person's doing).
            if (owner_ && owner_->uid != 0) {
                tell(QStringLiteral("list"), QStringLiteral("apps-tamper"),
                     QStringLiteral("The list of blocked apps can't be read, so apps added to "
                                    "it aren't blocked: %1")
                         .arg(problem.section(QStringLiteral(": "), 1)));
            }
        }
    }
    // An entry whose program can't be told is still closed by its
    // launcher's unit, and keeps what it was refused before; a refused one
    // keeps only what its app was found to run before.
    QList<Resolved> enforced;
    for (const Resolved& r : all) {
        if (r.status != Resolved::Status::refused || !r.targets.isEmpty() || !r.flatpak.isEmpty() ||
            !r.snap.isEmpty()) {
            enforced.append(r);
        }
    }
    failures_.clear();
    applyMarks(enforced);
    QList<Said> said;
    for (const Resolved& r : all) {
        if (r.status == Resolved::Status::enforced) {
            continue;
        }
        const QString line =
            r.status == Resolved::Status::refused
                ? QStringLiteral("Blocked app %1 is refused: %2").arg(r.app.id, r.why)
                : QStringLiteral("Blocked app %1 can't be enforced: %2.").arg(r.app.id, r.why);
        // An entry that is there and can't be read was made so.
        said.append(Said{line, r.status == Resolved::Status::unresolved &&
                                   r.why.startsWith(QLatin1String("its desktop entry "))});
    }
    logOnce(said + failures_);
    rewatch();
    scanProcesses();
}

QList<BlockedApp> Enforcer::keep(const QList<BlockedApp>& listed) {
    // Every app ever listed stays blocked: taking its line out of the
    // user's file (or the file itself) needs the steward, as a removal.
    const QString path = stateDir_ + QLatin1Char('/') + kKept;
    QList<BlockedApp> kept =
        parseBlockedApps(QString::fromUtf8(engine::readOwn(path).value_or(QByteArray())));
    QSet<QString> ids;
    for (const BlockedApp& app : kept) {
        ids.insert(app.id);
    }
    bool grew = false;
    for (const BlockedApp& app : listed) {
        if (!ids.contains(app.id) && kept.size() < kKeptMax) {
            ids.insert(app.id);
            kept.append(app);
            grew = true;
        }
    }
    if (grew) {
        QByteArray text;
        for (const BlockedApp& app : kept) {
            text += (app.id + QLatin1Char('|') + app.name).toUtf8() + '\n';
        }
        try {
            engine::writeAtomic(path, text);
        } catch (const std::exception& failure) {
            engine::serviceLog(engine::Layout::forRoot(options_.root),
                               QStringLiteral("Blocked apps: %1 can't be written: %2")
                                   .arg(kKept, QString::fromUtf8(failure.what())));
        }
    }
    return kept;
}

QList<Resolved> Enforcer::remember(const QList<Resolved>& all) {
    const QString path = stateDir_ + QLatin1Char('/') + kResolutions;
    KeptResolutions kept = KeptResolutions::fromJson(engine::readOwn(path).value_or(QByteArray()));
    QList<Resolved> joined;
    for (const Resolved& r : all) {
        if (kept.take(r)) {
            tell(QStringLiteral("changed\n") + r.app.id, QStringLiteral("apps-tamper"),
                 QStringLiteral("The desktop entry of the blocked app %1 was changed; what it "
                                "started before stays blocked.")
                     .arg(r.app.name.left(200)));
        }
        joined.append(kept.joined(r, &fileAt));
    }
    if (kept.changed()) {
        try {
            engine::writeAtomic(path, kept.toJson());
        } catch (const std::exception& failure) {
            engine::serviceLog(engine::Layout::forRoot(options_.root),
                               QStringLiteral("Blocked apps: %1 can't be written: %2")
                                   .arg(kResolutions, QString::fromUtf8(failure.what())));
        }
    }
    return joined;
}

void Enforcer::applyMarks(const QList<Resolved>& enforced) {
    std::unordered_map<FileKey, Mark, FileKeyHash> next;
    scriptPaths_.clear();
    // The files marked before, by their app's id.
    QHash<QString, std::vector<FileKey>> heldBefore;
    for (const auto& [key, mark] : marks_) {
        if (mark.app >= 0 && mark.app < enforced_.size()) {
            heldBefore[enforced_[mark.app].app.id].push_back(key);
        }
    }
    // The cap counts the apps that mark something, in the order they were
    // listed: an id that names no entry, or an entry that leads to nothing
    // a person starts, takes no place from the apps listed after it.
    QStringList leftOut; // apps listed past the cap
    std::vector<bool> counted(std::size_t(enforced.size()), false);
    int marking = 0;
    const auto room = [&](int app) {
        if (counted[std::size_t(app)]) {
            return true;
        }
        if (marking < kMaxBlockedApps) {
            counted[std::size_t(app)] = true;
            ++marking;
            return true;
        }
        if (!leftOut.contains(enforced[app].app.id)) {
            leftOut.append(enforced[app].app.id);
        }
        return false;
    };
    for (int app = 0; app < enforced.size(); ++app) {
        for (const Target& target : enforced[app].targets) {
            const FileKey key{target.dev, target.ino};
            if (next.count(key)) {
                if (target.script) {
                    scriptPaths_.insert(target.path, app);
                }
                continue;
            }
            // A file marked before, unless its inode number now names
            // another file (the marked one gone since): its handle tells.
            if (auto old = marks_.find(key);
                old != marks_.end() &&
                (!old->second.file.hasHandle() ||
                 hasFileHandle(AT_FDCWD, QFile::encodeName(target.path).constData(), 0,
                               old->second.file.handle()))) {
                if (room(app)) {
                    next[key] = Mark{old->second.file, app, target.script};
                    if (target.script) {
                        scriptPaths_.insert(target.path, app);
                    }
                }
                continue;
            }
            // The mark goes on the very file that was looked at: a path
            // handle is checked, then marked through itself.
            // The path was resolved free of links; one planted since (in a
            // folder of the user's) is refused, so the mark can't be steered
            // onto another file.
            open_how how{};
            how.flags = O_PATH | O_CLOEXEC;
            how.resolve = RESOLVE_NO_SYMLINKS;
            const engine::Fd fd(
                int(syscall(SYS_openat2, AT_FDCWD, QFile::encodeName(target.path).constData(), &how,
                            sizeof how)));
            struct stat st {};
            // Whatever led here, nothing but a program a person starts is
            // marked: told from the very file about to be marked.
            if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || FileKey{st.st_dev, st.st_ino} != key ||
                essentialKind(target.path) ||
                !isBlockable(programKindOf(fd.get()).value_or(ProgramKind::notProgram)) ||
                !room(app)) {
                continue;
            }
            if (fanotify_mark(fanotify_, FAN_MARK_ADD, kMarkMask, AT_FDCWD,
                              QFile::encodeName(fdPath(fd.get())).constData()) != 0) {
                failures_.append(
                    Said{QStringLiteral("Blocked app %1 can't be blocked: its program %2 can't be "
                                        "marked (%3).")
                             .arg(enforced[app].app.id, target.path,
                                  QString::fromLocal8Bit(std::strerror(errno))),
                         true});
                continue;
            }
            if (target.script) {
                scriptPaths_.insert(target.path, app);
            }
            // The mark holds no descriptor: what finds the file again is kept.
            next[key] = Mark{MarkedFile::of(fd.get(), target.path), app, target.script};
        }
        // A file the app led to stays refused while the app is listed and
        // the file exists, wherever it has moved: renaming a program, or the
        // entry no longer finding it, frees nothing. A file that lost its
        // last name (deleted, or an update renamed a new one over it) still
        // exists while the kernel keeps it, and is found by its handle
        // until then.
        for (const FileKey& key : heldBefore.value(enforced[app].app.id)) {
            if (next.count(key)) {
                continue;
            }
            const Mark& mark = marks_.at(key);
            const engine::Fd fd(mark.file.reopen());
            if (fd.get() >= 0 && room(app)) {
                next[key] = Mark{mark.file, app, mark.script};
            }
        }
    }
    if (!leftOut.isEmpty()) {
        failures_.append(Said{QStringLiteral("Blocked apps: more apps are listed than the "
                                             "blocker marks (at most %1), so the apps listed "
                                             "last aren't blocked.")
                                  .arg(kMaxBlockedApps),
                              true});
    }
    // What is no longer blocked comes free only after the new marks hold.
    Rules rules;
    for (const auto& [key, mark] : next) {
        rules.emplace(key, Rule{enforced[mark.app].app.id, mark.script, mark.file.handle()});
    }
    answerer_->setRules(owner_ ? std::optional(person_) : std::nullopt, std::move(rules));
    std::unordered_map<FileKey, Mark, FileKeyHash> gone;
    for (auto& [key, mark] : marks_) {
        if (!next.count(key)) {
            gone.emplace(key, std::move(mark));
        }
    }
    unmark(gone, next);
    marks_ = std::move(next);
    enforced_ = enforced;
}

void Enforcer::unmark(const std::unordered_map<FileKey, Mark, FileKeyHash>& gone,
                      const std::unordered_map<FileKey, Mark, FileKeyHash>& held) {
    bool stuck = false;
    for (const auto& [key, mark] : gone) {
        bool deleted = false;
        const engine::Fd fd(mark.file.reopen(&deleted));
        if (fd.get() >= 0) {
            fanotify_mark(fanotify_, FAN_MARK_REMOVE, kMarkMask, AT_FDCWD,
                          QFile::encodeName(fdPath(fd.get())).constData());
        }
        // A deleted file's mark went with it.
        stuck = stuck || (fd.get() < 0 && !deleted);
    }
    if (!stuck) {
        return;
    }
    // A file that can't be reached any more (moved on a file system without
    // handles) still carries its mark: every mark comes off and what is
    // held goes back on.
    fanotify_mark(fanotify_, FAN_MARK_FLUSH, 0, AT_FDCWD, nullptr);
    for (const auto& [key, mark] : held) {
        const engine::Fd fd(mark.file.reopen());
        if (fd.get() < 0 || fanotify_mark(fanotify_, FAN_MARK_ADD, kMarkMask, AT_FDCWD,
                                          QFile::encodeName(fdPath(fd.get())).constData()) != 0) {
            failures_.append(Said{
                QStringLiteral("Blocked apps: %1 can't be marked again.").arg(mark.file.path()),
                true});
        }
    }
}

void Enforcer::rewatch() {
    for (auto it = watches_.cbegin(); it != watches_.cend(); ++it) {
        inotify_rm_watch(inotify_, it.key());
    }
    watches_.clear();
    // Folders in the order they matter; each with the names in it that do
    // (none: any change).
    QStringList order;
    QHash<QString, QStringList> dirs;
    const auto add = [&](const QString& dir, const QStringList& names) {
        const auto found = dirs.find(dir);
        if (found == dirs.end()) {
            order.append(dir);
            dirs.insert(dir, names);
        } else if (found->isEmpty() || names.isEmpty()) {
            found->clear(); // any change
        } else {
            *found += names;
        }
    };
    add(stateDir_, {stateName(statefile::kOwner), stateName(statefile::kPersonIds)});
    if (owner_) {
        const QHash<QString, QStringList> watched = Resolver(options_.root, *owner_).watchedDirs();
        for (auto it = watched.cbegin(); it != watched.cend(); ++it) {
            add(it.key(), it.value());
        }
        // The folders below the entries' folders that a listed entry is
        // looked up in (a new one there is seen in the folder above).
        for (const QString& dir : std::as_const(entryFolders_)) {
            add(dir, {});
        }
    }
    // A program replaced by an update is a new file: its folder tells.
    for (const Resolved& r : enforced_) {
        for (const Target& t : r.targets) {
            add(QFileInfo(t.path).path(), {QFileInfo(t.path).fileName()});
        }
    }
    // Root's watches are a budget of the machine's: past a bound, a timed
    // rescan sees what the watches would have.
    rescan_ = order.size() > kWatchMax;
    for (const QString& dir : order.mid(0, kWatchMax)) {
        const int wd = inotify_add_watch(inotify_, QFile::encodeName(dir).constData(), kWatchMask);
        if (wd >= 0) {
            watches_.insert(wd, dirs.value(dir));
        }
    }
}

bool Enforcer::ownersProcess(pid_t pid) const {
    uid_t real = 0;
    uid_t effective = 0;
    if (!owner_ || !processUids(pid, real, effective)) {
        return false;
    }
    return person_.hasUid(real) && person_.hasUid(effective);
}

void Enforcer::takeNews() {
    const Answerer::News news = answerer_->take();
    for (const QString& id : news.refused) {
        for (int app = 0; app < enforced_.size(); ++app) {
            if (enforced_[app].app.id == id) {
                report(app, QStringLiteral("%1 was kept from opening."));
                break;
            }
        }
    }
    if (news.unknown && !toldUnknown_) {
        toldUnknown_ = true;
        engine::serviceLog(engine::Layout::forRoot(options_.root),
                           QStringLiteral("Blocked apps: whose a program start was couldn't be "
                                          "read from /proc; its folder there told instead."));
        tell(QStringLiteral("unknown"), QStringLiteral("apps-tamper"),
             QStringLiteral("The app blocker couldn't read whose a program start was, and "
                            "judged it by less."));
    }
    if (news.late && !toldLate_) {
        toldLate_ = true;
        engine::serviceLog(engine::Layout::forRoot(options_.root),
                           QStringLiteral("Blocked apps: a program start waited %1 ms for its "
                                          "answer and was let through.")
                               .arg(options_.answerLimitMs));
    }
}

void Enforcer::scanProcesses() {
    if (!owner_ || enforced_.isEmpty()) {
        return;
    }
    bool identities = false;
    bool flatpaks = false;
    for (const Resolved& r : enforced_) {
        identities = identities || !r.unitIds.isEmpty();
        flatpaks = flatpaks || !r.flatpak.isEmpty();
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    const pid_t self = getpid();
    QHash<QString, int> unitApps; // a unit's app, or -1
    while (dirent* entry = readdir(proc)) {
        bool ok = false;
        const pid_t pid = pid_t(QByteArray(entry->d_name).toInt(&ok));
        if (!ok || pid <= 1 || pid == self || closingPids_.contains(pid) || !ownersProcess(pid)) {
            continue;
        }
        int app = -1;
        if (const auto key =
                keyOf(QStringLiteral("/proc/%1/exe").arg(pid).toLatin1().constData())) {
            const QByteArray exe = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
            if (const auto found = marks_.find(*key);
                found != marks_.end() &&
                (!found->second.file.hasHandle() ||
                 hasFileHandle(AT_FDCWD, exe.constData(), AT_SYMLINK_FOLLOW,
                               found->second.file.handle()))) {
                app = found->second.app;
            }
        }
        if (app < 0 && !scriptPaths_.isEmpty()) {
            const QList<QByteArray> args =
                readProc(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
            for (int i = 1; i < std::min<qsizetype>(args.size(), 4) && app < 0; ++i) {
                app = scriptPaths_.value(QString::fromLocal8Bit(args[i]), -1);
            }
        }
        if (app < 0 && identities) {
            // Launchers start each app in a unit of its own; snapd in one
            // named by the snap.
            // Many processes share a unit: each unit is matched against the
            // apps once a scan, so a scan costs units times apps at most.
            const QString unit = unitOf(readProc(QStringLiteral("/proc/%1/cgroup").arg(pid)));
            if (const auto known = unitApps.constFind(unit); known != unitApps.cend()) {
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
                unitApps.insert(unit, app);
            }
            // A Flatpak sandbox says what it is in its own root.
            const auto info =
                flatpaks ? readPlainFile(QStringLiteral("/proc/%1/root/.flatpak-info").arg(pid),
                                         FileOwner{FileOwner::Kind::anyone, 0}, 64 * 1024, false)
                         : std::nullopt;
            const auto flatpak = info ? flatpakAppOfInfo(*info) : std::nullopt;
            for (int i = 0; i < enforced_.size() && app < 0 && flatpak; ++i) {
                if (!enforced_[i].flatpak.isEmpty() && enforced_[i].flatpak == *flatpak) {
                    app = i;
                }
            }
        }
        if (app >= 0) {
            close(pid, app);
        }
    }
    closedir(proc);
}

void Enforcer::close(pid_t pid, int app) {
    if (closing_.size() >= kClosingMax) {
        return; // the next scan finds it again
    }
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        return;
    }
    if (pidfdSignal(pidfd, SIGTERM) != 0) {
        ::close(pidfd);
        return;
    }
    closing_.push_back(
        Closing{pidfd, pid, Clock::now() + std::chrono::milliseconds(options_.graceMs)});
    closingPids_.insert(pid);
    report(app, QStringLiteral("%1 was closed."));
}

void Enforcer::finishClosing() {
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

void Enforcer::report(int app, const QString& what) {
    if (app < 0 || app >= enforced_.size()) {
        return;
    }
    const BlockedApp& blocked = enforced_[app].app;
    const auto now = Clock::now();
    const auto last = lastReport_.constFind(blocked.id);
    if (last != lastReport_.constEnd() &&
        now - *last < std::chrono::seconds(options_.reportEverySeconds)) {
        return;
    }
    lastReport_.insert(blocked.id, now);
    // Each app's refusals have an hour's budget of their own: other apps'
    // (a person can list and start as many as they like) never push them
    // into the summary.
    tell(blocked.id, QStringLiteral("app-blocked"), what.arg(blocked.name.left(200)),
         ReportQueue::Budget::perKey);
}

void Enforcer::tell(const QString& key, const QString& event, const QString& detail,
                    ReportQueue::Budget budget) {
    reports_.add(key, Report{event, detail}, Clock::now(), budget);
    pump();
}

void Enforcer::pump() {
    if (writer_ != 0) {
        return;
    }
    const auto report = reports_.next(Clock::now());
    if (!report) {
        return;
    }
    // The service's own log command writes the message, under the state
    // folder's lock, in a process of its own: nothing here waits for it,
    // and the next report is written once it is done.
    const QByteArray tool =
        QFile::encodeName(stateDir_ + QLatin1Char('/') + stateName(statefile::kTool));
    const QByteArray root = QFile::encodeName(options_.root);
    const QByteArray name = report->event.toUtf8();
    const QByteArray text = report->detail.toUtf8();
    process::Child writer;
    writer.argv = {tool.toStdString(), "--root",          root.toStdString(), "log",
                   name.toStdString(), text.toStdString()};
    // The child starts with no signal held back: this process holds its
    // own for its signal descriptor.
    writer.noSignalsHeld = true;
    const process::Started started = process::start(writer);
    if (started.error == 0) {
        writer_ = started.pid;
        return;
    }
    if (started.pid > 0) {
        process::waitFor(started.pid); // it ended without running the tool
    }
    if (!toldWriter_) {
        toldWriter_ = true;
        engine::serviceLog(engine::Layout::forRoot(options_.root),
                           QStringLiteral("Blocked apps: a report couldn't be written: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(started.error))));
    }
}

void Enforcer::reaped(pid_t pid, int status) {
    if (pid != writer_) {
        return;
    }
    writer_ = 0;
    if ((!WIFEXITED(status) || WEXITSTATUS(status) != 0) && !toldWriter_) {
        toldWriter_ = true;
        engine::serviceLog(engine::Layout::forRoot(options_.root),
                           QStringLiteral("Blocked apps: a report couldn't be written to the "
                                          "message log."));
    }
}

void Enforcer::logOnce(const QList<Said>& lines) {
    const engine::Layout layout = engine::Layout::forRoot(options_.root);
    const QString path = stateDir_ + QLatin1Char('/') + kLogged;
    QFile in(path);
    QSet<QString> logged;
    if (in.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : in.readAll().split('\n')) {
            if (!line.isEmpty()) {
                logged.insert(QString::fromUtf8(line));
            }
        }
    }
    QStringList now;
    for (const Said& said : lines) {
        const QString clean = QString(said.line).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (now.contains(clean)) {
            continue;
        }
        if (!logged.contains(clean)) {
            engine::serviceLog(layout, clean);
            if (said.circle) {
                tell(clean, QStringLiteral("apps-tamper"), clean.left(500));
            }
        }
        now.append(clean);
    }
    // Only what still holds is kept, so an entry taken out and added again
    // is told again.
    QStringList before(logged.begin(), logged.end());
    before.sort();
    now.sort();
    if (before != now) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(now.isEmpty() ? QByteArray() : now.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }
}

} // namespace steward::apps
