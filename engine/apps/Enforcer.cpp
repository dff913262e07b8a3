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
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::apps {
namespace {

constexpr std::size_t kBlockedAppsMaxBytes = 1024 * 1024;
constexpr int kReloadDelayMs = 100; // changes come in bursts: one resolution for each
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

} // namespace

Enforcer::Enforcer(Options options)
    : options_(std::move(options)), stateDir_(engine::Layout::forRoot(options_.root).stateDir),
      processes_(options_.graceMs) {}

Enforcer::~Enforcer() {
    // The marks go with the fanotify descriptor.
    answerer_.reset();
    processes_.letGo();
    for (int fd : {fanotify_, inotify_, signals_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

int Enforcer::run() {
    if (!startWatching()) {
        return 1;
    }
    reload();
    Due due{Clock::time_point::max(), Clock::now() + std::chrono::milliseconds(options_.scanMs),
            Clock::now() + std::chrono::milliseconds(kRescanMs)};
    while (true) {
        pollfd fds[3] = {
            {answerer_->wakeFd(), POLLIN, 0}, {inotify_, POLLIN, 0}, {signals_, POLLIN, 0}};
        if (poll(fds, 3, waitMs(due)) < 0 && errno != EINTR) {
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            takeNews();
        }
        if ((fds[1].revents & POLLIN) && changed()) {
            reloadSoon(due);
        }
        if ((fds[2].revents & POLLIN) && takeSignals()) {
            return 0;
        }
        runDue(due);
        processes_.finishClosing();
        pump();
    }
}

bool Enforcer::startWatching() {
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
        return false;
    }
    marks_.attach(fanotify_);
    answerer_ = std::make_unique<Answerer>(
        fanotify_, Answerer::Options{std::chrono::milliseconds(options_.answerLimitMs), {}});
    return true;
}

int Enforcer::waitMs(const Due& due) const {
    const auto now = Clock::now();
    auto next = std::min(due.reload, due.scan);
    if (rescan_) {
        next = std::min(next, due.rescan);
    }
    if (const auto kill = processes_.nextKill()) {
        next = std::min(next, *kill);
    }
    if (const auto summary = reports_.summaryAt(); summary && writer_ == 0) {
        next = std::min(next, *summary);
    }
    return int(std::clamp<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count(), 0, 60000));
}

void Enforcer::reloadSoon(Due& due) const {
    due.reload =
        std::min(due.reload, std::max(Clock::now() + std::chrono::milliseconds(kReloadDelayMs),
                                      lastReload_ + std::chrono::milliseconds(kReloadSpacingMs)));
}

bool Enforcer::takeSignals() {
    signalfd_siginfo info{};
    while (read(signals_, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) {
            return true;
        }
    }
    int status = 0;
    pid_t pid = 0;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        reaped(pid, status);
    }
    return false;
}

void Enforcer::runDue(Due& due) {
    if (rescan_ && Clock::now() >= due.rescan) {
        due.reload = std::min(due.reload, Clock::now());
    }
    if (Clock::now() >= due.reload) {
        due.reload = Clock::time_point::max();
        due.rescan = Clock::now() + std::chrono::milliseconds(kRescanMs);
        reload();
    }
    if (Clock::now() >= due.scan) {
        due.scan = Clock::now() + std::chrono::milliseconds(options_.scanMs);
        // A pause starting or ending changes what holds.
        if (paused() != wasPaused_) {
            reload();
        }
        scanProcesses();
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
    MarkTable::Round round = marks_.plan(enforced, enforced_, failures_);
    // What is no longer blocked comes free only after the new marks hold.
    answerer_->setRules(owner_ ? std::optional(person_) : std::nullopt, round.rules(enforced));
    marks_.take(std::move(round), failures_);
    enforced_ = enforced;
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
    processes_.scan(person_, marks_, enforced_,
                    [this](int app) { report(app, QStringLiteral("%1 was closed.")); });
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
