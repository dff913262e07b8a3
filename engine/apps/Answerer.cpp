#include "Answerer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::apps {
namespace {

constexpr uint64_t kPermission = FAN_OPEN_EXEC_PERM | FAN_OPEN_PERM;

void respond(int fanotify, int fd, uint32_t response) {
    const fanotify_response reply{fd, response};
    if (write(fanotify, &reply, sizeof reply) != sizeof reply) {
        // The event is gone (its process ended): nothing waits for it.
    }
}

void signal(int eventFd) {
    const uint64_t one = 1;
    if (write(eventFd, &one, sizeof one) != sizeof one) {
        // The counter is already set: a wake is pending.
    }
}

} // namespace

bool hasFileHandle(int dirFd, const char* path, int flags, const QByteArray& handle) {
    constexpr std::size_t kMaxBytes = 128; // the kernel's own bound on a handle
    alignas(file_handle) char buffer[sizeof(file_handle) + kMaxBytes];
    auto* found = reinterpret_cast<file_handle*>(buffer);
    found->handle_bytes = kMaxBytes;
    int mountId = 0;
    if (name_to_handle_at(dirFd, path, found, &mountId, flags) != 0) {
        return false;
    }
    const std::size_t size = sizeof(file_handle) + found->handle_bytes;
    return size == std::size_t(handle.size()) && std::memcmp(buffer, handle.constData(), size) == 0;
}

Answerer::Answerer(int fanotify, Options options)
    : fanotify_(fanotify), options_(std::move(options)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      proc_(open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC)),
      table_(std::make_shared<const Table>()) {
    for (int& spare : spares_) {
        spare = proc_ >= 0 ? fcntl(proc_, F_DUPFD_CLOEXEC, 0) : -1;
    }
    answering_ = std::thread([this] { answerLoop(); });
    watching_ = std::thread([this] { watchLoop(); });
}

Answerer::~Answerer() {
    {
        const std::lock_guard lock(stopLock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    signal(stop_);
    answering_.join();
    watching_.join();
    // Whatever was read and not answered yet is let through.
    for (const Waiting& w : waiting_) {
        if (!w.letThrough) {
            respond(fanotify_, w.fd, FAN_ALLOW);
        }
        close(w.fd);
    }
    for (const int fd : {wake_, stop_, proc_, spares_[0], spares_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Read into a buffer of its own: no allocation, no file other than the
// kernel's own view of the process, and no descriptor it can't count on.
std::optional<std::pair<uid_t, uid_t>> Answerer::usersFromProc(pid_t pid, bool& unknown) {
    char name[32];
    std::snprintf(name, sizeof name, "%d/status", int(pid));
    int fd = openat(proc_, name, O_RDONLY | O_CLOEXEC);
    for (int& spare : spares_) {
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) {
            break;
        }
        if (spare >= 0) {
            close(spare);
            spare = -1;
            fd = openat(proc_, name, O_RDONLY | O_CLOEXEC);
        }
    }
    if (fd < 0) {
        unknown = errno != ENOENT && errno != ESRCH;
        return std::nullopt;
    }
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    // The descriptor just given back is set aside again.
    for (int& spare : spares_) {
        if (spare < 0) {
            spare = fcntl(proc_, F_DUPFD_CLOEXEC, 0);
        }
    }
    if (n <= 0) {
        unknown = n < 0 && errno != ESRCH;
        return std::nullopt;
    }
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUid:");
    if (line == nullptr) {
        unknown = true;
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long real = std::strtoul(line + 5, &end, 10);
    const char* rest = end;
    const unsigned long effective = std::strtoul(rest, &end, 10);
    if (end == rest) {
        unknown = true;
        return std::nullopt;
    }
    return std::pair{uid_t(real), uid_t(effective)};
}

void Answerer::setRules(std::optional<engine::PersonIds> person, Rules rules) {
    auto table = std::make_shared<const Table>(Table{std::move(person), std::move(rules)});
    const std::lock_guard lock(tableLock_);
    table_ = std::move(table);
}

Answerer::News Answerer::take() {
    uint64_t count = 0;
    if (read(wake_, &count, sizeof count) != sizeof count) {
        // Nothing was signalled; the news may still hold something.
    }
    const std::lock_guard lock(newsLock_);
    return std::exchange(news_, News{});
}

void Answerer::tell(const QString& app, bool late, bool unknown) {
    {
        const std::lock_guard lock(newsLock_);
        if (!app.isEmpty() && news_.refused.size() < 1000) {
            news_.refused.append(app);
        }
        news_.late = news_.late || late;
        news_.unknown = news_.unknown || unknown;
    }
    signal(wake_);
}

uint32_t Answerer::decide(int fd, pid_t pid, uint64_t mask, const Table& table, QString& app) {
    struct stat st {};
    if (!table.person || table.rules.empty() || fstat(fd, &st) != 0) {
        return FAN_ALLOW;
    }
    const auto found = table.rules.find(FileKey{st.st_dev, st.st_ino});
    if (found == table.rules.end() ||
        (!found->second.handle.isEmpty() &&
         !hasFileHandle(fd, "", AT_EMPTY_PATH, found->second.handle))) {
        return FAN_ALLOW;
    }
    bool unknown = false;
    auto users = options_.usersOf ? options_.usersOf(pid) : usersFromProc(pid, unknown);
    if (unknown) {
        // Still no status: the owner of the process's folder in /proc (its
        // effective user; root's for a process that made itself
        // undumpable) decides, and the circle hears that it had to.
        tell(QString(), false, true);
        char name[32];
        std::snprintf(name, sizeof name, "%d", int(pid));
        struct stat folder {};
        if (fstatat(proc_, name, &folder, 0) == 0) {
            users = std::pair{folder.st_uid, folder.st_uid};
        }
    }
    if (!users || (!table.person->hasUid(users->first) && !table.person->hasUid(users->second))) {
        return FAN_ALLOW;
    }
    // An open of a program is no start of it; an open of a script is.
    if ((mask & FAN_OPEN_EXEC_PERM) || found->second.script) {
        app = found->second.app;
    }
    return FAN_DENY;
}

bool Answerer::answer(int fd, unsigned long long number, uint32_t response, const QString& app) {
    const std::lock_guard lock(waitingLock_);
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Waiting& w) { return w.number == number; });
    if (it == waiting_.end()) {
        return false;
    }
    if (it->letThrough) {
        close(fd);
        waiting_.erase(it);
        return false;
    }
    // The news is there before the answer: whoever sees the answer sees it.
    if (!app.isEmpty()) {
        tell(app, false);
    }
    respond(fanotify_, fd, response);
    close(fd);
    waiting_.erase(it);
    return true;
}

void Answerer::answerLoop() {
    alignas(fanotify_event_metadata) char buffer[8192];
    while (true) {
        pollfd fds[2] = {{fanotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            return;
        }
        const ssize_t n = read(fanotify_, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        struct Read {
            int fd;
            pid_t pid;
            uint64_t mask;
            unsigned long long number;
        };
        std::vector<Read> events;
        {
            const std::lock_guard lock(waitingLock_);
            busySince_ = std::chrono::steady_clock::now();
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            ssize_t left = n;
            for (; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->fd < 0) {
                    continue;
                }
                if (event->vers != FANOTIFY_METADATA_VERSION || !(event->mask & kPermission)) {
                    respond(fanotify_, event->fd, FAN_ALLOW);
                    close(event->fd);
                    continue;
                }
                waiting_.push_back(Waiting{event->fd, ++next_});
                events.push_back(Read{event->fd, event->pid, event->mask, next_});
            }
        }
        std::shared_ptr<const Table> table;
        {
            const std::lock_guard lock(tableLock_);
            table = table_;
        }
        for (const Read& e : events) {
            QString app;
            const uint32_t response = decide(e.fd, e.pid, e.mask, *table, app);
            answer(e.fd, e.number, response, app);
        }
        const std::lock_guard lock(waitingLock_);
        busySince_.reset();
    }
}

void Answerer::watchLoop() {
    const auto step = std::max(options_.limit / 4, std::chrono::milliseconds(1));
    std::unique_lock stopLock(stopLock_);
    while (!stopped_.wait_for(stopLock, step, [this] { return stopping_; })) {
        {
            const std::lock_guard lock(waitingLock_);
            if (!busySince_ || std::chrono::steady_clock::now() - *busySince_ < options_.limit) {
                continue;
            }
            tell(QString(), true);
            // The answering thread may be looking at these descriptors right
            // now: it closes them when it comes back to them.
            for (Waiting& w : waiting_) {
                if (!w.letThrough) {
                    respond(fanotify_, w.fd, FAN_ALLOW);
                    w.letThrough = true;
                }
            }
        }
        // The answering thread is held up: what else waits in the queue is
        // let through here, a bounded amount at every step, so the answering
        // thread takes over again as soon as it is back.
        alignas(fanotify_event_metadata) char buffer[8192];
        ssize_t n = 0;
        for (int reads = 0; reads < 64 && (n = read(fanotify_, buffer, sizeof buffer)) > 0;
             ++reads) {
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
                if (event->fd >= 0) {
                    respond(fanotify_, event->fd, FAN_ALLOW);
                    close(event->fd);
                }
            }
        }
    }
}

} // namespace steward::apps
