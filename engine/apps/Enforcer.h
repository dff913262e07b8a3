#pragma once

#include "Answerer.h"
#include "Kept.h"
#include "MarkTable.h"
#include "ProcessScan.h"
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

    // When the next resolution, process scan and timed rescan are due.
    struct Due {
        Clock::time_point reload;
        Clock::time_point scan;
        Clock::time_point rescan;
    };

    // Holds back the signals the loop takes, opens the descriptors it
    // watches and starts the answerer; false (said in service.log) if it
    // can't.
    bool startWatching();
    // How long the loop may wait for an event before something is due.
    int waitMs(const Due& due) const;
    // A change was seen: the next resolution comes soon, bursts and the
    // spacing of resolutions allowing.
    void reloadSoon(Due& due) const;
    // Drains the signals: whether the service is to stop. Ended children
    // are reaped.
    bool takeSignals();
    // Resolves and scans for running programs, each when it is due.
    void runDue(Due& due);
    void reload();
    // The apps to block: every app ever listed, the new ones of `listed`
    // added to the service's own record of them.
    QList<BlockedApp> keep(const QList<BlockedApp>& listed);
    // Each app's resolution joined with what it resolved to before; a
    // changed resolution is reported.
    QList<Resolved> remember(const QList<Resolved>& all);
    void applyMarks(const QList<Resolved>& enforced);
    void rewatch();
    bool changed(); // drains the watch events: whether any may change a resolution
    void takeNews();
    void scanProcesses();
    void report(int app, const QString& what);
    // Queues a report about `key` for the circle.
    void tell(const QString& key, const QString& event, const QString& detail,
              ReportQueue::Budget budget = ReportQueue::Budget::perEvent);
    // Starts the writer of the next report, unless one is still writing.
    void pump();
    void reaped(pid_t pid, int status);
    // What can't be blocked, said once while it holds: each line in
    // service.log, and those a person may have caused told to the circle.
    void logOnce(const QList<Said>& lines);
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
    MarkTable marks_;
    QHash<int, QStringList> watches_; // each watch's names that matter (none: any)
    ProcessScan processes_;
    QHash<QString, Clock::time_point> lastReport_;
    bool wasPaused_ = false;
    QString ownerProblem_; // logged once until it changes
};

} // namespace steward::apps
