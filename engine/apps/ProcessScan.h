#pragma once

#include "MarkTable.h"
#include "Resolver.h"
#include "state/PersonIds.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// The running instances of blocked apps: a scan of the installing user's
// processes finds those that run a marked program, a listed script, or live
// in a blocked app's unit or sandbox, and closes them: asked to end first,
// ended after a grace. Signals go through a handle on each process, so a
// number used again by a new process is never signalled.
namespace steward::apps {

class ProcessScan {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProcessScan(int graceMs) : graceMs_(graceMs) {}
    ~ProcessScan();
    ProcessScan(const ProcessScan&) = delete;
    ProcessScan& operator=(const ProcessScan&) = delete;

    // Closes each of the processes of `person` (every id the owner can
    // become) that runs one of the `enforced` apps; `closed` hears of each
    // program being closed, with its app.
    void scan(const engine::PersonIds& person, const MarkTable& marks,
              const QList<Resolved>& enforced, const std::function<void(int app)>& closed);
    // Ends the programs whose grace has passed; lets go of those that ended.
    void finishClosing();
    // When the next program being closed is to be ended, if any is.
    std::optional<Clock::time_point> nextKill() const;
    // Lets go of the programs being closed (their handles).
    void letGo();

private:
    struct Closing {
        int pidfd = -1;
        pid_t pid = 0;
        Clock::time_point killAt;
    };

    // Whether `pid` was asked to end.
    bool close(pid_t pid);

    int graceMs_;
    std::vector<Closing> closing_;
    QSet<pid_t> closingPids_;
};

} // namespace steward::apps
