#include "StewardDNS/Daemon.h"

#include "StewardDNS/ListLoader.h"
#include "StewardDNS/Log.h"
#include "StewardDNS/NetworkDNS.h"
#include "StewardDNS/Processors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace steward::dns {
namespace {

constexpr auto tickInterval = std::chrono::seconds(5);

// The 5-second maintenance timer: list files every fire, the upstream
// servers every second fire. One thread, so a fire never overlaps the last.
class MaintenanceTimer {
public:
    MaintenanceTimer(ListLoader& loader, SharedState& state, NetworkStoreProvider& store)
        : loader(loader), state(state), store(store), thread([this] { run(); }) {}

    ~MaintenanceTimer() {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void run() {
        std::int64_t tick = 0;
        auto next = std::chrono::steady_clock::now() + tickInterval;
        std::unique_lock guard(mutex);
        for (;;) {
            if (wake.wait_until(guard, next, [this] { return stopping; }))
                return;
            guard.unlock();
            loader.reloadIfNeeded();
            const std::int64_t seen = tick++;
            if (seen % 2 == 1)
                refreshUpstreams(state, store);
            guard.lock();
            // Fires stay on the 5-second grid from the start, even after a
            // long rebuild.
            next += tickInterval;
        }
    }

    ListLoader& loader;
    SharedState& state;
    NetworkStoreProvider& store;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

// One receiving thread per processor the daemon may run on (its affinity
// mask, which a container or `taskset` narrows), at most four: the threads
// sleep in the kernel until queries come, and four already answer far more
// than a computer asks of its own resolver.
size_t udpThreadCount() {
    return std::min<size_t>(usableProcessors(), 4);
}

} // namespace

std::string upstreamsLine(const Upstreams& table) {
    std::string line = "upstream DNS: ";
    for (size_t i = 0; i < table.primary.size(); ++i)
        line += (i ? ", " : "") + table.primary[i].host;
    if (!table.scoped.empty()) {
        line += "; split DNS for ";
        bool first = true;
        for (const auto& entry : table.scoped) { // a std::map: already in ascending order
            line += (first ? "" : ", ") + entry.first;
            first = false;
        }
    }
    return line;
}

void refreshUpstreams(SharedState& state, NetworkStoreProvider& store) {
    Upstreams next;
    if (!state.settings.upstream.empty())
        next.primary = state.settings.upstream;
    else
        next = NetworkDNS::read(store,
                                {state.settings.dir, state.settings.listen, state.settings.port});
    const auto current = state.upstreams.get();
    if (*current == next)
        return;
    // A table with servers is never traded for one without: a network that
    // is briefly gone (or a lookup of the system's settings that finds only
    // the filter itself) would otherwise fail every allowed name.
    const auto serverless = [](const Upstreams& table) {
        return table.primary.empty() && table.scoped.empty();
    };
    if (serverless(next) && !serverless(*current)) {
        if (!state.keepingUpstreams)
            log("upstream DNS: the system names no server but this filter; keeping " +
                upstreamsLine(*current).substr(std::string_view("upstream DNS: ").size()));
        state.keepingUpstreams = true;
        return;
    }
    state.keepingUpstreams = false;
    const std::string line = upstreamsLine(next);
    state.upstreams.replace(std::make_shared<const Upstreams>(std::move(next)));
    log(line);
}

int runDaemon(const std::vector<std::string>& arguments) {
    SharedState state;
    std::string unknown;
    state.settings = Settings::parse(arguments, unknown);
    // Asked for its usage or version, the program answers and ends before
    // anything is read or bound.
    if (state.settings.help || state.settings.version) {
        std::fputs(state.settings.help ? kUsage.c_str() : "steward-dns " STEWARD_DNS_VERSION "\n",
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    writeStderr(unknown);

    // Termination signals are taken by the main thread alone (sigwait below);
    // every thread started from here on inherits the blocked mask.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    Server server(state, {.udpThreads = udpThreadCount()});
    std::signal(SIGPIPE, SIG_IGN);

    ListLoader loader(state.settings.dir, state.policy);
    loader.reloadIfNeeded();
    const auto store = makeSystemStore();
    refreshUpstreams(state, *store);

    if (!server.bind()) {
        log("not started: could not listen");
        return 1;
    }
    if (!server.start())
        log("cannot listen on TCP");
    log("listening on " + state.settings.listen + ":" + std::to_string(state.settings.port) +
        " (UDP and TCP)");

    {
        MaintenanceTimer timer(loader, state, *store);
        int signal = 0;
        while (sigwait(&termination, &signal) != 0) {
        }
    }
    server.stop();
    return 0;
}

} // namespace steward::dns
