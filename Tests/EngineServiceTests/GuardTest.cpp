// The watchdog's judgement of a part it puts back by starting a program:
// the program is judged once it is ready or once it has had its time, on a
// clock of the test's own, so nothing here depends on the machine's speed.
#include "InstalledService.h"

#include "system/GuardedPart.h"
#include "system/SystemParts.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <optional>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace steward;
using namespace steward::engine;
using namespace steward::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Time that passes only when a wait sleeps, or a look takes a while.
struct VirtualTime {
    std::chrono::steady_clock::time_point now{};

    WaitClock clock() {
        return {[this] { return now; }, [this](milliseconds pause) { now += pause; }};
    }
    milliseconds since(std::chrono::steady_clock::time_point then) const {
        return std::chrono::duration_cast<milliseconds>(now - then);
    }
};

// A program the part starts: running (its process there) `runningAfter`
// each start, ready (its socket answering) `readyAfter` each start; never
// where empty. It is stopped when the test begins.
struct StandIn {
    VirtualTime& time;
    std::optional<milliseconds> runningAfter;
    std::optional<milliseconds> readyAfter;
    bool failsToStart = false;
    std::optional<std::chrono::steady_clock::time_point> startedAt = {};
    int starts = 0;

    bool after(const std::optional<milliseconds>& delay) const {
        return startedAt && delay && time.now - *startedAt >= *delay;
    }
    GuardedPart part() {
        return {QStringLiteral("stand-in"),
                QStringLiteral("stand-in-tamper"),
                QStringLiteral("The stand-in had stopped; it was started again."),
                QStringLiteral("The stand-in stopped and couldn't be started again."),
                [this] { return after(runningAfter); },
                [this] {
                    ++starts;
                    if (failsToStart) {
                        throw Failure(QStringLiteral("the stand-in's program is missing"));
                    }
                    startedAt = time.now;
                },
                [this] { return after(readyAfter); }};
    }
};

QStringList told(const Sandbox& box) {
    QStringList details;
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.event, QStringLiteral("stand-in-tamper"));
        details.append(m.detail);
    }
    return details;
}

} // namespace

TEST(Guard, AProgramIsJudgedOnceReadyOrOnceItHadItsTime) {
    const QString restored = QStringLiteral("The stand-in had stopped; it was started again.");
    const QString unrestored =
        QStringLiteral("The stand-in stopped and couldn't be started again.");
    const struct Case {
        const char* name;
        std::optional<milliseconds> runningAfter;
        std::optional<milliseconds> readyAfter;
        bool failsToStart;
        bool back;
        milliseconds waited; // how long the round waited, at the least
    } cases[] = {
        {"ready at once", 0ms, 0ms, false, true, 0ms},
        {"ready after a few seconds", 0ms, 3s, false, true, 3s},
        {"running at once, ready just before the bound", 0ms, 9900ms, false, true, 9900ms},
        {"its process shows up late", 2s, 2s, false, true, 2s},
        {"never comes up", std::nullopt, std::nullopt, false, false, kStartBound},
        {"running, never ready", 0ms, std::nullopt, false, false, kStartBound},
        {"ready only after the bound", 0ms, kStartBound + 1s, false, false, kStartBound},
        {"can't be started at all", std::nullopt, std::nullopt, true, false, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        ASSERT_TRUE(QDir().mkpath(box.stateDir()));
        const Layout layout = Layout::forRoot(box.root());
        VirtualTime time;
        StandIn standIn{time, c.runningAfter, c.readyAfter, c.failsToStart};
        const std::vector<GuardedPart> parts{standIn.part()};

        const auto began = time.now;
        guardParts(layout, parts, time.clock());
        const milliseconds waited = time.since(began);
        EXPECT_EQ(standIn.starts, 1);
        EXPECT_GE(waited, c.waited);
        // Judged as soon as it is ready (within one look), never later than
        // the bound.
        EXPECT_LE(waited, std::min(c.waited + 100ms, milliseconds(kStartBound)));
        EXPECT_EQ(told(box), QStringList{c.back ? restored : unrestored});
        const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
        EXPECT_EQ(log.contains("stand-in not put back"), !c.back) << log.toStdString();

        // The next round tells nothing more: one that is back is left alone,
        // one still down is tried again but told only once.
        guardParts(layout, parts, time.clock());
        EXPECT_EQ(told(box).size(), 1);
        EXPECT_EQ(standIn.starts, c.back || c.runningAfter == 0ms ? 1 : 2);
    }
}

// The other parts of a round are judged as before, whatever one program
// takes.
TEST(Guard, APartThatStartsNothingIsJudgedAtOnce) {
    Sandbox box;
    ASSERT_TRUE(QDir().mkpath(box.stateDir()));
    VirtualTime time;
    bool fileBack = false;
    const std::vector<GuardedPart> parts{{QStringLiteral("file"), QStringLiteral("stand-in-tamper"),
                                          QStringLiteral("The file was put back."),
                                          QStringLiteral("The file couldn't be put back."),
                                          [&] { return fileBack; }, [&] { fileBack = true; }}};
    guardParts(Layout::forRoot(box.root()), parts, time.clock());
    EXPECT_EQ(time.now, std::chrono::steady_clock::time_point{});
    EXPECT_EQ(told(box), QStringList{QStringLiteral("The file was put back.")});
}

// A look that itself takes a while (a query waiting for its answer) counts
// towards the bound: the wait ends with it, not after as many looks.
TEST(WaitUntil, TheBoundHoldsWhateverTheLooksCost) {
    VirtualTime time;
    int looks = 0;
    const bool ready = waitUntil(
        [&] {
            ++looks;
            time.now += 3s;
            return false;
        },
        kStartBound, time.clock());
    EXPECT_FALSE(ready);
    EXPECT_EQ(looks, 4); // at 0, 3.1, 6.2 and 9.3 s: by its end the bound has passed
    EXPECT_LE(time.since({}), kStartBound + 3s);
}

// The app blocker's readiness as the kernel shows it: its fanotify group,
// and a watch in its inotify one (set up once its programs are marked).
// Looked at on this test's own process.
TEST(AppBlockerReadiness, MarksAreInPlaceOnceItAlsoWatches) {
    ASSERT_EQ(marksInPlace(getpid()), false);
    const int group = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (group < 0) {
        GTEST_SKIP() << "fanotify needs root";
    }
    EXPECT_EQ(marksInPlace(getpid()), false) << "a group alone";
    const int watches = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watches, 0);
    EXPECT_EQ(marksInPlace(getpid()), false) << "nothing watched yet";
    QTemporaryDir folder;
    ASSERT_GE(inotify_add_watch(watches, QFile::encodeName(folder.path()).constData(), IN_CREATE),
              0);
    EXPECT_EQ(marksInPlace(getpid()), true);
    // A process of fewer rights can't look: it says so rather than "not yet".
    const pid_t blocker = getpid();
    const pid_t looker = fork();
    ASSERT_GE(looker, 0);
    if (looker == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        _exit(marksInPlace(blocker).has_value() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(looker, &status, 0), looker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(group);
    EXPECT_EQ(marksInPlace(getpid()), false) << "watching without a group";
    ::close(watches);
    EXPECT_EQ(marksInPlace(999999999), false) << "no such process";
}
