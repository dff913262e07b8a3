#pragma once

#include "state/State.h"

#include <QStringList>

#include <array>
#include <vector>

namespace steward::engine {

// The watchdog's background work: each runs as a program of its own beside
// the rounds, one of a kind at a time, so a slow server or a slow lookup
// never holds up a round.
enum class WatchJob { RelayFlush, ListsRefresh, RewriteMapsRefresh, NetworkRefresh };
constexpr std::size_t kWatchJobs = 4;

// The tool's arguments (after "--root R") each job runs.
QStringList watchJobArguments(WatchJob job);

// When each job is started, on the loop's own clock (seconds since it
// began). Without the network unit the watchdog does the network's work
// itself: the relay delivers whenever its last delivery is over, and the
// lists and the rewrite maps' services are looked up again when due (the
// tool knows when; it is asked every ten minutes). The public encrypted-DNS
// servers' addresses are looked up every ten minutes either way.
class WatchSchedule {
public:
    static constexpr double kEvery = 600;

    explicit WatchSchedule(bool networkUnit) : networkUnit_(networkUnit) {}

    // The jobs to start now, given which are still running; each one
    // returned counts as started.
    std::vector<WatchJob> due(double now, const std::array<bool, kWatchJobs>& running);

private:
    bool networkUnit_;
    std::array<double, kWatchJobs> next_{};
};

// watch [--every SECONDS]: the watchdog. A round of "tick" every SECONDS
// (default 1, decimals allowed), each its own program, so a round that
// fails or crashes is reported and the next one tried; under the network
// unit each round also hands the relay's calls over ("relay-hand-over").
// It ends, with status 0, once protection is removed, or on TERM or INT:
// a round under way finishes first, the background programs are stopped.
int watch(const Layout& layout, const QStringList& args);

} // namespace steward::engine
