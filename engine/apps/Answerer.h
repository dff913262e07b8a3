#pragma once

#include "state/PersonIds.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// The answers to the kernel's permission events for blocked files. Every
// program start and every open of a marked file waits for one, root's
// included, so the thread that gives them only looks things up: a table of
// the marked files and the process's user ids from /proc, read through
// descriptors it set aside ahead, so a process that runs out of them still
// tells whose a start is. Whatever may open
// a file or start a process (resolving entries, closing instances,
// reporting) happens on other threads and reaches this one only through a
// new table. A watch thread lets through, once a time limit has passed, any
// event still waiting, so nothing can hold starts on the machine for long.
namespace steward::apps {

struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept {
        return std::hash<unsigned long long>()((static_cast<unsigned long long>(key.dev) << 32) ^
                                               static_cast<unsigned long long>(key.ino));
    }
};

// What a marked file is refused as.
struct Rule {
    QString app;         // the blocked app's id
    bool script = false; // run by an interpreter: opening it is starting it
    // The file system's handle for the very file (MarkedFile), where it gives
    // one: a file that lost its last name stays refused while the kernel
    // keeps it, and once it is gone its inode number may come back as
    // another file, which the handle tells apart.
    QByteArray handle;
};

// Whether the file at `path` below `dirFd` (`flags` as name_to_handle_at
// takes them) has the file system's handle `handle`. Allocates nothing.
bool hasFileHandle(int dirFd, const char* path, int flags, const QByteArray& handle);
using Rules = std::unordered_map<FileKey, Rule, FileKeyHash>;

class Answerer {
public:
    // The real and effective user of a process; nothing once it is gone.
    using UsersOf = std::function<std::optional<std::pair<uid_t, uid_t>>(pid_t)>;

    struct Options {
        std::chrono::milliseconds limit{1000};
        UsersOf usersOf; // empty: read from /proc
    };

    // Answers the events of `fanotify`, which stays the caller's.
    Answerer(int fanotify, Options options);
    ~Answerer();
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;

    // Refuses the marked files of `rules` to the processes of `person` (by
    // their real or effective user, any id the person can become) from now
    // on; nothing for no person.
    void setRules(std::optional<engine::PersonIds> person, Rules rules);

    // Readable while there is news to take.
    int wakeFd() const { return wake_; }

    struct News {
        QStringList refused;  // apps whose start was refused, one entry per start
        bool late = false;    // an event waited past the limit and was let through
        bool unknown = false; // a start's user couldn't be read from /proc
    };
    News take();

private:
    struct Table {
        std::optional<engine::PersonIds> person;
        Rules rules;
    };
    struct Waiting {
        int fd = -1; // closed only by the answering thread, which may be reading it
        unsigned long long number = 0;
        bool letThrough = false; // answered by the watch thread
    };

    void answerLoop();
    void watchLoop();
    uint32_t decide(int fd, pid_t pid, uint64_t mask, const Table& table, QString& app);
    // The real and effective user of a process from /proc/PID/status;
    // nothing once it is gone, and `unknown` when it can't be read.
    std::optional<std::pair<uid_t, uid_t>> usersFromProc(pid_t pid, bool& unknown);
    // Answers an event still waiting, telling of a refused start of `app`;
    // false when the watch thread has answered it.
    bool answer(int fd, unsigned long long number, uint32_t response, const QString& app);
    void tell(const QString& app, bool late, bool unknown = false);

    const int fanotify_;
    const Options options_;
    int wake_ = -1; // eventfd: news waits
    int stop_ = -1; // eventfd: the threads end
    int proc_ = -1; // /proc, held: a process's status is opened below it
    // Descriptors set aside for the answering thread alone: when the process
    // has none left, one is given up to read a status and taken back after.
    int spares_[2] = {-1, -1};

    std::mutex tableLock_;
    std::shared_ptr<const Table> table_;

    std::mutex waitingLock_;
    std::vector<Waiting> waiting_; // read and not answered yet
    unsigned long long next_ = 0;
    std::optional<std::chrono::steady_clock::time_point> busySince_; // answering a batch

    std::mutex newsLock_;
    News news_;

    std::mutex stopLock_;
    std::condition_variable stopped_;
    bool stopping_ = false;

    std::thread answering_;
    std::thread watching_;
};

} // namespace steward::apps
