/*
 * Runs the watchdog as a loop that starts the tool again and again as child processes and does
 * none of the guarding itself. Each turn runs "tick" to its end, then starts the background jobs
 * that WatchSchedule finds due, then sleeps for the interval. TERM, INT and CHLD stay blocked and
 * are picked up only inside the waits, so one thread handles timing, reaping and stopping without
 * signal handlers. The pids in jobs_ and round_ tie this together: starting fills them, reaping
 * clears them, and stopping signals whatever is left.
 */
#include "watchdog/Watch.h"

#include "machine/SystemPrograms.h"
#include "machine/SystemRecord.h"
#include "state/Files.h"

#include "StewardProcess/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/wait.h>

namespace steward::engine {

QStringList watchJobArguments(WatchJob job) {
    switch (job) {
    case WatchJob::RelayFlush:
        return {QStringLiteral("relay-flush")};
    case WatchJob::ListsRefresh:
        // With --if-due the tool itself decides whether there is work, so starting it too often
        // costs little.
        return {QStringLiteral("lists-refresh"), QStringLiteral("--if-due")};
    case WatchJob::RewriteMapsRefresh:
        return {QStringLiteral("rewrite-maps-refresh"), QStringLiteral("--if-due")};
    case WatchJob::NetworkRefresh:
        return {QStringLiteral("network-refresh")};
    }
    // Reached only by a value outside the enum.
    return {};
}

// A job's enum value is also its index in running and next_, so the enum must count up from 0
// without gaps. With the network unit present, NetworkRefresh is the only job left here.
std::vector<WatchJob> WatchSchedule::due(double now, const std::array<bool, kWatchJobs>& running) {
    std::vector<WatchJob> start;
    for (std::size_t i = 0; i < kWatchJobs; ++i) {
        const auto job = WatchJob(i);
        // A job still running is passed over without moving its time, so an overdue one starts on
        // the first call after it has ended.
        if (running[i] || (networkUnit_ && job != WatchJob::NetworkRefresh)) {
            continue;
        }
        // The flush has no time of its own: it is due on every call that finds it not running.
        if (job == WatchJob::RelayFlush) {
            start.push_back(job);
        } else if (now >= next_[i]) {
            start.push_back(job);
            // Counted from this start and not from the planned time, so turns missed during a long
            // sleep aren't made up for.
            next_[i] = now + kEvery;
        }
    }
    return start;
}

namespace {

constexpr int kStopGraceSeconds = 5;

// Starts the tool in a process group of its own (so stopping it stops what
// it started too), with standard input from /dev/null and, when quiet, its
// output there as well. A tool that can't be started ends with 127, reaped
// like any other.
process::Started startTool(const Layout& layout, const QStringList& arguments, bool quiet) {
    process::Child tool;
    tool.argv.push_back(QFile::encodeName(layout.file(statefile::kTool)).toStdString());
    tool.argv.push_back("--root");
    tool.argv.push_back(QFile::encodeName(layout.root).toStdString());
    for (const QString& a : arguments) {
        tool.argv.push_back(a.toStdString());
    }
    tool.input = process::Child::Input::null;
    tool.output = quiet ? process::Child::Output::null : process::Child::Output::inherit;
    tool.closeOtherFds = true;
    // signalAll reaches the tool's own children through this group.
    tool.newGroup = true;
    // A blocked signal stays blocked across exec. Without this the tool would inherit the
    // watchdog's mask and SIGTERM would not stop it.
    tool.noSignalsHeld = true;
    tool.defaultSigpipe = true;
    tool.cantStartMessage = "Couldn't start the protection service's helper program.\n";
    return process::start(tool);
}

class Watchdog {
public:
    Watchdog(const Layout& layout, double interval)
        : layout_(layout), interval_(interval),
          networkUnit_(layout.root.isEmpty() && programs::systemdRunning() &&
                       QFileInfo::exists(SystemFiles::forLayout(layout).unitsDir +
                                         QLatin1Char('/') + kNetworkUnitName)),
          schedule_(networkUnit_) {
        sigemptyset(&signals_);
        for (int s : {SIGTERM, SIGINT, SIGCHLD}) {
            // An inherited "ignore" for SIGCHLD would have the kernel reap the children itself,
            // and their exit status would be lost.
            signal(s, SIG_DFL);
            sigaddset(&signals_, s);
        }
        // Blocked before the first child is started: a signal that comes between two waits stays
        // pending for the next one and isn't lost.
        sigprocmask(SIG_BLOCK, &signals_, nullptr);
        clock_gettime(CLOCK_MONOTONIC, &began_);
    }

    int run() {
        for (;;) {
            // Once protection is removed there is nothing left to watch.
            if (!isInstalled(layout_)) {
                stopAll();
                return 0;
            }
            if (!round({QStringLiteral("tick")}, false)) {
                break;
            }
            if (networkUnit_ && !round({QStringLiteral("relay-hand-over")}, true)) {
                break;
            }
            std::array<bool, kWatchJobs> running{};
            for (std::size_t i = 0; i < kWatchJobs; ++i) {
                // A slot holds the job's pid, or 0 when it is free.
                running[i] = jobs_[i] > 0;
            }
            for (WatchJob job : schedule_.due(seconds(), running)) {
                const pid_t pid = startTool(layout_, watchJobArguments(job), true).pid;
                // A job that couldn't be started leaves its slot free. Its next time has already
                // been moved on, so a timed job isn't tried again on every turn.
                jobs_[std::size_t(job)] = pid > 0 ? pid : 0;
            }
            // The pause begins after the round: with an interval of 1 second and a round of 0.4,
            // rounds start about 1.4 seconds apart.
            if (!waitUntil(seconds() + interval_)) {
                break;
            }
        }
        stopAll();
        return 0;
    }

private:
    double seconds() const {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // The nanosecond part may be negative and still adds up: begun at 5.9 and now at 7.1 gives
        // 2 - 0.8 = 1.2 seconds.
        return double(t.tv_sec - began_.tv_sec) + double(t.tv_nsec - began_.tv_nsec) / 1e9;
    }

    // One program run to its end. A failed round is reported (the tool says
    // why on its own; a crash is said here) and the next one tried. False
    // when TERM or INT came meanwhile.
    bool round(const QStringList& arguments, bool quiet) {
        const process::Started started = startTool(layout_, arguments, quiet);
        // Children are reaped only inside the waits, so even a tool that ends at once can't be
        // missed before its pid is stored here.
        round_ = started.pid;
        if (round_ < 0) {
            std::fprintf(stderr, "Couldn't start a watchdog round: %s.\n",
                         std::strerror(started.error));
            round_ = 0;
            // Not being able to start counts as a failed round, not as a stop: the loop goes on
            // and tries again after the interval.
            return true;
        }
        waitUntil(std::nullopt);
        if (WIFSIGNALED(roundStatus_) && !quiet) {
            std::fprintf(stderr, "A watchdog round (%s) ended on signal %d.\n",
                         arguments.join(QLatin1Char(' ')).toUtf8().constData(),
                         WTERMSIG(roundStatus_));
        }
        // A TERM or INT that came during the round was only noted in stopping_, which is read here
        // once the round is over.
        return !stopping_;
    }

    // Waits for the time given or, without one, for the round to end; ended
    // programs are reaped meanwhile. False on TERM or INT (a round is
    // waited for all the same).
    bool waitUntil(std::optional<double> until) {
        for (;;) {
            if (until ? seconds() >= *until : round_ == 0) {
                return true;
            }
            siginfo_t info{};
            int got = 0;
            if (until) {
                // One wait is at most a day, and the loop goes round for the rest: 100000 seconds
                // become 86400 and then 13600. The fraction turns into nanoseconds, so 1.25 is 1
                // second and 250000000.
                const double left = std::min(*until - seconds(), 86400.0);
                timespec wait{time_t(left), long((left - double(time_t(left))) * 1e9)};
                got = sigtimedwait(&signals_, &info, &wait);
            } else {
                got = sigwaitinfo(&signals_, &info);
            }
            if (got == SIGCHLD) {
                reap();
            } else if (got == SIGTERM || got == SIGINT) {
                // A round under way is let finish: it may be the removal
                // of protection that stops this watchdog.
                stopping_ = true;
                if (until) {
                    return false;
                }
            }
        }
    }

    void reap() {
        int status = 0;
        pid_t pid = 0;
        // Pending signals of one kind merge into one, so a single SIGCHLD may stand for several
        // ended children. All that have ended are collected, without waiting for the others.
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            if (pid == round_) {
                round_ = 0;
                roundStatus_ = status;
            }
            for (pid_t& job : jobs_) {
                if (job == pid) {
                    job = 0;
                }
            }
        }
    }

    bool anyRunning() const {
        return round_ > 0 || std::any_of(jobs_.begin(), jobs_.end(), [](pid_t p) { return p > 0; });
    }

    void signalAll(int sig) {
        for (pid_t pid : jobs_) {
            // The check on 0 matters: kill with 0 would signal the watchdog's own process group.
            if (pid > 0) {
                // First the whole group, then the process itself in case its group can't be
                // reached.
                kill(-pid, sig);
                kill(pid, sig);
            }
        }
        if (round_ > 0) {
            kill(-round_, sig);
            kill(round_, sig);
        }
    }

    // Everything it started is stopped, and gone, before the watchdog ends.
    void stopAll() {
        signalAll(SIGTERM);
        const double until = seconds() + kStopGraceSeconds;
        while (anyRunning() && seconds() < until) {
            const double left = until - seconds();
            timespec wait{time_t(left), long((left - double(time_t(left))) * 1e9)};
            siginfo_t info{};
            // A further TERM or INT is taken in here without effect, so it doesn't cut the grace
            // period short.
            if (sigtimedwait(&signals_, &info, &wait) == SIGCHLD) {
                reap();
            }
        }
        if (anyRunning()) {
            signalAll(SIGKILL);
            for (pid_t& pid : jobs_) {
                if (pid > 0) {
                    // SIGKILL can't be caught or held back, so this wait without a time limit
                    // comes to an end.
                    waitpid(pid, nullptr, 0);
                    pid = 0;
                }
            }
            if (round_ > 0) {
                waitpid(round_, nullptr, 0);
                round_ = 0;
            }
        }
    }

    Layout layout_;
    double interval_;
    // Must stay declared before schedule_, which is built from it: members are initialised in the
    // order of declaration.
    bool networkUnit_;
    WatchSchedule schedule_;
    sigset_t signals_{};
    timespec began_{};
    std::array<pid_t, kWatchJobs> jobs_{};
    pid_t round_ = 0;
    int roundStatus_ = 0;
    bool stopping_ = false;
};

} // namespace

int watch(const Layout& layout, const QStringList& args) {
    // Takes plain decimals such as "1" or "0.5" and refuses signs, exponents and a bare ".5". Nine
    // digits at most keep the number well within what the waits can add up.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})?$"));
    const Failure wrong(QStringLiteral("usage: watch [--every SECONDS]"), 2);
    double interval = 1;
    if (!args.isEmpty()) {
        if (args.size() != 2 || args[0] != QLatin1String("--every") ||
            !number.match(args[1]).hasMatch()) {
            throw wrong;
        }
        interval = args[1].toDouble();
    }
    return Watchdog(layout, interval).run();
}

} // namespace steward::engine
