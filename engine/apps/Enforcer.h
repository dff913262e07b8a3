#pragma once

#include "Answerer.h"
#include "Kept.h"
#include "MarkedFile.h"
#include "Reports.h"
#include "Resolver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// The enforcer of blocked apps: the files each blocked app runs carry a
// permission mark, so the kernel asks before any process opens or runs
// them, and the answer (given by an Answerer of its own thread) for the
// installing user's processes is no; running instances are closed; each
// refused start and each closed program is reported, at most once a minute
// for each app. What a blocked app was once found to run stays marked.
// Whatever the person lists, its cost is bounded: a mark holds no
// descriptor, the programs marked have one cap, reports go through one
// bounded queue, and the folders watched have a budget past which a timed
// rescan takes over.
namespace steward::apps {

class Enforcer {
public:
    struct Options {
        QString root; // empty: the real system
        int scanMs = 1000;
        int graceMs = 3000;
        int reportEverySeconds = 60;
        int answerLimitMs = 1000; // a permission event waits at most this long
    };

    explicit Enforcer(Options options);
    ~Enforcer();
    Enforcer(const Enforcer&) = delete;
    Enforcer& operator=(const Enforcer&) = delete;

    // Runs until SIGTERM or SIGINT. Returns the exit status.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    struct Mark {
        MarkedFile file; // finds the file again to take the mark off
        int app = -1;    // index into enforced_
        bool script = false;
    };
    struct Closing {
        int pidfd = -1;
        pid_t pid = 0;
        Clock::time_point killAt;
    };

    void reload();
    // The apps to block: every app ever listed, the new ones of `listed`
    // added to the service's own record of them.
    QList<BlockedApp> keep(const QList<BlockedApp>& listed);
    // Each app's resolution joined with what it resolved to before; a
    // changed resolution is reported.
    QList<Resolved> remember(const QList<Resolved>& all);
    void applyMarks(const QList<Resolved>& enforced);
    // Takes the marks of `gone` off, whatever has become of their files.
    void unmark(const std::unordered_map<FileKey, Mark, FileKeyHash>& gone,
                const std::unordered_map<FileKey, Mark, FileKeyHash>& held);
    void rewatch();
    bool changed(); // drains the watch events: whether any may change a resolution
    void takeNews();
    void scanProcesses();
    void finishClosing();
    void close(pid_t pid, int app);
    void report(int app, const QString& what);
    // Queues a report about `key` for the circle.
    void tell(const QString& key, const QString& event, const QString& detail,
              ReportQueue::Budget budget = ReportQueue::Budget::perEvent);
    // Starts the writer of the next report, unless one is still writing.
    void pump();
    void reaped(pid_t pid, int status);
    // What can't be blocked, said once while it holds: each line in
    // service.log, and those a person may have caused told to the circle.
    struct Said {
        QString line;
        bool circle = false;
    };
    void logOnce(const QList<Said>& lines);
    // Whether the process is wholly the installing user's (by its real and
    // its effective user, each an id they can become), so it may be closed.
    bool ownersProcess(pid_t pid) const;
    bool paused() const;

    Options options_;
    QString stateDir_;
    std::optional<Owner> owner_;
    engine::PersonIds person_; // every id the owner can become
    int fanotify_ = -1;
    int inotify_ = -1;
    int signals_ = -1;
    std::unique_ptr<Answerer> answerer_;
    bool toldLate_ = false;
    bool toldUnknown_ = false;
    bool toldWriter_ = false;
    ReportQueue reports_;
    pid_t writer_ = 0;         // the report being written
    QList<Said> failures_;     // what this round couldn't mark
    QStringList entryFolders_; // the folders the listed entries are looked up in
    bool rescan_ = false;      // more folders matter than are watched
    Clock::time_point lastReload_;
    QList<Resolved> enforced_;
    std::unordered_map<FileKey, Mark, FileKeyHash> marks_;
    QHash<QString, int> scriptPaths_; // a script's path to its app
    QHash<int, QStringList> watches_; // each watch's names that matter (none: any)
    std::vector<Closing> closing_;
    QSet<pid_t> closingPids_;
    QHash<QString, Clock::time_point> lastReport_;
    bool wasPaused_ = false;
    QString ownerProblem_; // logged once until it changes
};

} // namespace steward::apps
