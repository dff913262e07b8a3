#include "Answerer.h"

#include <QTemporaryDir>

#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace steward::apps;
using steward::engine::IdRange;
using steward::engine::PersonIds;

namespace {

constexpr uid_t kOwner = 4242;
constexpr pid_t kOwners = 10;
constexpr pid_t kRoots = 20;
constexpr pid_t kGone = 30;
constexpr pid_t kHeld = 40; // looking up its users waits until released
// Processes running as an id of the owner's subordinate range, and as the
// first id past it.
constexpr pid_t kSubordinate = 50;
constexpr pid_t kPastTheRange = 60;

// The owner, with the subordinate range a user namespace of theirs maps.
PersonIds owner() {
    PersonIds person = PersonIds::only(kOwner, std::nullopt);
    person.uids.append(IdRange{100000, 165535});
    return person;
}

// The kernel's side of a fanotify descriptor, played over a socket pair:
// events go in as the kernel writes them, answers come back as the kernel
// reads them. The descriptors an event carries are this process's own.
class AppAnswererTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        kernel_ = pair[0];
        service_ = pair[1];
        ASSERT_TRUE(dir_.isValid());
        blocked_ = file("blocked");
        script_ = file("script");
        other_ = file("other");
    }
    void TearDown() override {
        release();
        answerer_.reset();
        close(kernel_);
        close(service_);
    }

    QString file(const char* name) {
        const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(name);
        const int fd =
            open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        close(fd);
        return path;
    }
    static FileKey keyOf(const QString& path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        return FileKey{st.st_dev, st.st_ino};
    }

    void start(std::chrono::milliseconds limit) {
        Answerer::Options options;
        options.limit = limit;
        options.usersOf = [this](pid_t pid) -> std::optional<std::pair<uid_t, uid_t>> {
            if (pid == kHeld) {
                std::unique_lock lock(holdLock_);
                held_ = true;
                holdChanged_.notify_all();
                holdChanged_.wait(lock, [this] { return released_; });
                return std::pair{kOwner, kOwner};
            }
            if (pid == kGone) {
                return std::nullopt;
            }
            if (pid == kSubordinate || pid == kPastTheRange) {
                const uid_t id = pid == kSubordinate ? 165535 : 165536;
                return std::pair{id, id};
            }
            return pid == kOwners ? std::pair{uid_t(1), kOwner} : std::pair{uid_t(0), uid_t(0)};
        };
        answerer_ = std::make_unique<Answerer>(service_, options);
        Rules rules;
        rules.emplace(keyOf(blocked_), Rule{QStringLiteral("game.desktop"), false, {}});
        rules.emplace(keyOf(script_), Rule{QStringLiteral("tool.desktop"), true, {}});
        answerer_->setRules(owner(), rules);
    }

    // Sends an event for a fresh descriptor of `path`; returns its number.
    int send(const QString& path, pid_t pid, uint64_t mask) {
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        post(fd, pid, mask);
        return fd;
    }
    // Sends an event for the descriptor `fd`.
    void post(int fd, pid_t pid, uint64_t mask) {
        fanotify_event_metadata event{};
        event.event_len = sizeof event;
        event.vers = FANOTIFY_METADATA_VERSION;
        event.metadata_len = sizeof event;
        event.mask = mask;
        event.fd = fd;
        event.pid = pid;
        EXPECT_EQ(write(kernel_, &event, sizeof event), ssize_t(sizeof event));
    }

    // The next answer, waited for.
    fanotify_response answer() {
        pollfd p{kernel_, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 30000), 1) << "no answer came";
        fanotify_response response{-1, 0};
        EXPECT_EQ(read(kernel_, &response, sizeof response), ssize_t(sizeof response));
        return response;
    }

    void waitUntilHeld() {
        std::unique_lock lock(holdLock_);
        holdChanged_.wait(lock, [this] { return held_; });
    }
    void release() {
        const std::lock_guard lock(holdLock_);
        released_ = true;
        holdChanged_.notify_all();
    }

    QTemporaryDir dir_;
    QString blocked_;
    QString script_;
    QString other_;
    int kernel_ = -1;
    int service_ = -1;
    std::unique_ptr<Answerer> answerer_;
    std::mutex holdLock_;
    std::condition_variable holdChanged_;
    bool held_ = false;
    bool released_ = false;
};

TEST_F(AppAnswererTest, TheOwnersStartsOfMarkedFilesAloneAreRefused) {
    start(std::chrono::seconds(60));
    const struct {
        const char* what;
        QString path;
        pid_t pid;
        uint64_t mask;
        uint32_t response;
        const char* told; // the app told as kept from opening, or nothing
    } cases[] = {
        {"the owner starts a blocked program", blocked_, kOwners,
         FAN_OPEN_EXEC_PERM | FAN_OPEN_PERM, FAN_DENY, "game.desktop"},
        {"the owner opens a blocked program", blocked_, kOwners, FAN_OPEN_PERM, FAN_DENY, ""},
        {"the owner opens a blocked script", script_, kOwners, FAN_OPEN_PERM, FAN_DENY,
         "tool.desktop"},
        {"the owner starts it as a subordinate id", blocked_, kSubordinate, FAN_OPEN_EXEC_PERM,
         FAN_DENY, "game.desktop"},
        {"an id past the owner's range starts it", blocked_, kPastTheRange, FAN_OPEN_EXEC_PERM,
         FAN_ALLOW, ""},
        {"root starts a blocked program", blocked_, kRoots, FAN_OPEN_EXEC_PERM, FAN_ALLOW, ""},
        {"a process that is gone", blocked_, kGone, FAN_OPEN_EXEC_PERM, FAN_ALLOW, ""},
        {"the owner starts an unmarked file", other_, kOwners, FAN_OPEN_EXEC_PERM, FAN_ALLOW, ""},
    };
    for (const auto& c : cases) {
        const int fd = send(c.path, c.pid, c.mask);
        const fanotify_response response = answer();
        EXPECT_EQ(response.fd, fd) << c.what;
        EXPECT_EQ(response.response, c.response) << c.what;
        // The answered event's descriptor is closed by the answerer, just
        // after the answer.
        for (int i = 0; i < 1000000 && fcntl(fd, F_GETFD) != -1; ++i) {
            std::this_thread::yield();
        }
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << c.what;
        const Answerer::News news = answerer_->take();
        EXPECT_EQ(news.refused.join(QLatin1Char(',')), QString::fromUtf8(c.told)) << c.what;
        EXPECT_FALSE(news.late);
    }

    // Without an owner (a pause, protection installed by root) nothing is refused.
    answerer_->setRules(std::nullopt, {});
    send(blocked_, kOwners, FAN_OPEN_EXEC_PERM);
    EXPECT_EQ(answer().response, uint32_t(FAN_ALLOW));
}

// The file system's handle for a file, as a marked file keeps it.
QByteArray handleOf(const QString& path) {
    alignas(file_handle) char buffer[sizeof(file_handle) + 128];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    handle->handle_bytes = 128;
    int mountId = 0;
    if (name_to_handle_at(AT_FDCWD, QFile::encodeName(path).constData(), handle, &mountId, 0) !=
        0) {
        return {};
    }
    return QByteArray(buffer, qsizetype(sizeof(file_handle) + handle->handle_bytes));
}

TEST_F(AppAnswererTest, AnInodeNumberThatNamesAnotherFileIsNotRefused) {
    start(std::chrono::seconds(60));
    const QByteArray blocked = handleOf(blocked_);
    if (blocked.isEmpty()) {
        GTEST_SKIP() << "this file system gives no file handles";
    }
    // The marked file's own handle is refused; another file that comes to
    // carry its device and inode numbers (the marked one gone) is not.
    Rules rules;
    rules.emplace(keyOf(blocked_), Rule{QStringLiteral("game.desktop"), false, blocked});
    rules.emplace(keyOf(other_), Rule{QStringLiteral("gone.desktop"), false, blocked});
    answerer_->setRules(owner(), rules);
    send(blocked_, kOwners, FAN_OPEN_EXEC_PERM);
    EXPECT_EQ(answer().response, uint32_t(FAN_DENY));
    send(other_, kOwners, FAN_OPEN_EXEC_PERM);
    EXPECT_EQ(answer().response, uint32_t(FAN_ALLOW));
    EXPECT_EQ(answerer_->take().refused, QStringList{QStringLiteral("game.desktop")});
}

TEST_F(AppAnswererTest, AnEventThatWaitsTooLongIsLetThroughAndSoIsWhatQueuesBehindIt) {
    start(std::chrono::seconds(1));
    const int held = send(blocked_, kHeld, FAN_OPEN_EXEC_PERM);
    waitUntilHeld();
    const int queued = send(blocked_, kOwners, FAN_OPEN_EXEC_PERM);
    QList<int> allowed;
    for (int i = 0; i < 2; ++i) {
        const fanotify_response response = answer();
        EXPECT_EQ(response.response, uint32_t(FAN_ALLOW));
        allowed.append(response.fd);
    }
    std::sort(allowed.begin(), allowed.end());
    EXPECT_EQ(allowed, (QList<int>{std::min(held, queued), std::max(held, queued)}));
    // The held event's descriptor is still being looked at: it stays open
    // (its number can't go to another file) until the lookup is done.
    EXPECT_NE(fcntl(held, F_GETFD), -1) << "closed under the answering thread";
    // While the lookup is still held, what comes later is let through too.
    send(blocked_, kOwners, FAN_OPEN_EXEC_PERM);
    EXPECT_EQ(answer().response, uint32_t(FAN_ALLOW));
    const Answerer::News news = answerer_->take();
    EXPECT_TRUE(news.late);
    EXPECT_TRUE(news.refused.isEmpty());

    // Once the lookup returns, answers come from the table again (the
    // watch may still let one through while the answerer comes back), and
    // the late event is never answered twice.
    release();
    bool refused = false;
    int last = -1;
    for (int i = 0; i < 100 && !refused; ++i) {
        last = send(blocked_, kOwners, FAN_OPEN_EXEC_PERM);
        const fanotify_response response = answer();
        ASSERT_EQ(response.fd, last) << "an answer for another event";
        refused = response.response == FAN_DENY;
    }
    EXPECT_TRUE(refused);
    // The last event's descriptor (which may have taken the held one's
    // number) is closed just after its answer.
    for (int i = 0; i < 1000000 && fcntl(last, F_GETFD) != -1; ++i) {
        std::this_thread::yield();
    }
    EXPECT_EQ(fcntl(held, F_GETFD), -1) << "the held event's descriptor was never closed";
    pollfd p{kernel_, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "an event was answered twice";
}

TEST_F(AppAnswererTest, AStartIsToldWhoseWhenTheProcessHasNoDescriptorLeft) {
    // The real /proc, and this process as the owner's: its own status says so.
    Answerer::Options options;
    options.limit = std::chrono::seconds(60);
    answerer_ = std::make_unique<Answerer>(service_, options);
    Rules rules;
    rules.emplace(keyOf(blocked_), Rule{QStringLiteral("game.desktop"), false, {}});
    answerer_->setRules(PersonIds::only(geteuid(), std::nullopt), rules);

    // The event's descriptor first; then every other one taken.
    const int event = open(QFile::encodeName(blocked_).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(event, 0);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_max, rlim_t(event) + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd = 0; (fd = dup(kernel_)) >= 0;) {
        taken.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);

    post(event, getpid(), FAN_OPEN_EXEC_PERM);
    const fanotify_response response = answer();

    for (const int fd : taken) {
        close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(response.fd, event);
    EXPECT_EQ(response.response, uint32_t(FAN_DENY)) << "the owner's start went through";
    const Answerer::News news = answerer_->take();
    EXPECT_EQ(news.refused, QStringList{QStringLiteral("game.desktop")});
    EXPECT_FALSE(news.unknown);
}

} // namespace
