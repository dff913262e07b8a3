// The watchdog's loop: the helper program's own "watch" command, run for real
// on a sandbox root whose state folder holds a stand-in for the helper it
// starts, so each test decides how a round or a background job behaves.
#include "InstalledService.h"

#include "watchdog/Watch.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>
#include <functional>

using namespace steward;
using namespace steward::engine;
using namespace steward::test;

namespace {

// What the watchdog starts: each run is logged ("VERB start PID", "VERB end
// PID"); a round fails or crashes when told to by a file; a background job
// holds until released (or stopped), and ends by itself once the test's
// sandbox is gone, so a test that fails midway leaves nothing running.
const char* kStandIn = R"(#!/bin/bash
control=@CONTROL@
verb=$3
echo "$verb start $$" >>"$control/calls"
case $verb in
  tick)
    if [ -e "$control/fail" ]; then rm -f "$control/fail"; echo "this round failed" >&2; exit 1; fi
    if [ -e "$control/crash" ]; then rm -f "$control/crash"; kill -KILL $$; fi
    ;;
  *)
    echo $$ >"$control/$verb.pid"
    while [ -d "$control" ] && [ ! -e "$control/release-$verb" ]; do sleep 0.02; done
    rm -f "$control/release-$verb"
    ;;
esac
echo "$verb end $$" >>"$control/calls"
)";

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sandbox::write(box.unit(), "[Service]\n");
        QByteArray script(kStandIn);
        script.replace("@CONTROL@", QFile::encodeName(control()));
        QDir().mkpath(control());
        Sandbox::write(box.state(QStringLiteral("steward-engine-tool")), script);
        QFile::setPermissions(box.state(QStringLiteral("steward-engine-tool")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // TERM, as the service manager stops it: the watchdog stops the jobs
    // it started (each in a process group of its own) before it ends. A
    // kill would leave them to run on.
    void TearDown() override {
        if (watchdog.state() != QProcess::NotRunning) {
            watchdog.terminate();
            if (!watchdog.waitForFinished(10000)) {
                watchdog.kill();
                watchdog.waitForFinished(10000);
            }
        }
    }

    QString control() const { return box.home() + QStringLiteral("/control"); }
    void tell(const QString& name) { Sandbox::write(control() + QLatin1Char('/') + name, ""); }

    // The helper program of this build, as the unit starts it.
    void start() {
        watchdog.start(Sandbox::engineDir() + QStringLiteral("/steward-engine-tool"),
                       {QStringLiteral("--root"), box.root(), QStringLiteral("watch"),
                        QStringLiteral("--every"), QStringLiteral("0.02")});
        ASSERT_TRUE(watchdog.waitForStarted(10000));
    }

    QStringList calls() const { return lines(Sandbox::read(control() + QStringLiteral("/calls"))); }
    int count(const QString& line) const {
        int n = 0;
        for (const QString& call : calls()) {
            n += call.startsWith(line) ? 1 : 0;
        }
        return n;
    }
    pid_t pidOf(const QString& verb) const {
        return pid_t(Sandbox::read(control() + QLatin1Char('/') + verb + QStringLiteral(".pid"))
                         .trimmed()
                         .toInt());
    }

    // Waits for a condition while the watchdog runs; false after 30 s.
    bool waitFor(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired() || watchdog.waitForFinished(20)) {
                return condition();
            }
        }
        return true;
    }

    static bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

    Sandbox box;
    QProcess watchdog;
};

} // namespace

TEST_F(WatchTest, RoundsGoOnPastARoundThatFailsOrCrashes) {
    start();
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("tick end")) >= 2; }));
    tell(QStringLiteral("fail"));
    ASSERT_TRUE(waitFor([&] { return !Sandbox::exists(control() + QStringLiteral("/fail")); }));
    const int afterFailure = count(QStringLiteral("tick start"));
    tell(QStringLiteral("crash"));
    ASSERT_TRUE(waitFor([&] { return !Sandbox::exists(control() + QStringLiteral("/crash")); }));
    const int afterCrash = count(QStringLiteral("tick start"));
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("tick start")) >= afterCrash + 3; }));
    EXPECT_GT(afterCrash, afterFailure);
    EXPECT_EQ(watchdog.state(), QProcess::Running);

    watchdog.terminate();
    ASSERT_TRUE(watchdog.waitForFinished(10000));
    EXPECT_EQ(watchdog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watchdog.exitCode(), 0);
    // The round's own failure reaches the watchdog's output, and a crash is
    // told there.
    const QByteArray err = watchdog.readAllStandardError();
    EXPECT_TRUE(err.contains("this round failed\n")) << err.toStdString();
    EXPECT_TRUE(err.contains("A watchdog round (tick) ended on signal 9.\n")) << err.toStdString();
}

// Without the network unit (as in any sandbox root) each background job
// starts with the first round; a job still running is never started again,
// however many rounds pass, and starts again once it has ended (the relay
// at the next round; the others every ten minutes, see the schedule below).
TEST_F(WatchTest, EachBackgroundJobRunsOneAtATime) {
    start();
    const QStringList jobs{QStringLiteral("relay-flush"), QStringLiteral("lists-refresh"),
                           QStringLiteral("rewrite-maps-refresh"),
                           QStringLiteral("network-refresh")};
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(jobs.begin(), jobs.end(),
                           [&](const QString& job) { return pidOf(job) > 0; });
    }));
    const int rounds = count(QStringLiteral("tick end"));
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("tick end")) >= rounds + 10; }));
    for (const QString& job : jobs) {
        EXPECT_EQ(count(job + QStringLiteral(" start")), 1) << job.toStdString();
    }

    const pid_t first = pidOf(QStringLiteral("relay-flush"));
    tell(QStringLiteral("release-relay-flush"));
    EXPECT_TRUE(waitFor([&] { return count(QStringLiteral("relay-flush start")) == 2; }));
    EXPECT_NE(pidOf(QStringLiteral("relay-flush")), first);
    // Each start came after the one before had ended.
    int running = 0;
    for (const QString& call : calls()) {
        if (call.startsWith(QLatin1String("relay-flush "))) {
            running += call.contains(QLatin1String(" start ")) ? 1 : -1;
            EXPECT_LE(running, 1) << calls().join(QLatin1Char('\n')).toStdString();
        }
    }
}

// TERM stops what the watchdog started, and it ends well.
TEST_F(WatchTest, TermStopsItsJobsAndEndsWithStatusZero) {
    start();
    ASSERT_TRUE(waitFor([&] {
        return pidOf(QStringLiteral("lists-refresh")) > 0 &&
               pidOf(QStringLiteral("relay-flush")) > 0;
    }));
    const pid_t lists = pidOf(QStringLiteral("lists-refresh"));
    const pid_t relay = pidOf(QStringLiteral("relay-flush"));
    ASSERT_EQ(::kill(lists, 0), 0);
    watchdog.terminate();
    ASSERT_TRUE(watchdog.waitForFinished(10000));
    EXPECT_EQ(watchdog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watchdog.exitCode(), 0);
    // The watchdog waited for them: they are gone, not left to anyone.
    EXPECT_TRUE(gone(lists));
    EXPECT_TRUE(gone(relay));
    EXPECT_EQ(count(QStringLiteral("lists-refresh end")), 0);
}

// Once protection is removed the watchdog stops by itself, and its jobs
// with it.
TEST_F(WatchTest, EndsOnceProtectionIsRemoved) {
    Sandbox::write(box.state(QStringLiteral("partner.pending")), "x\n");
    start();
    ASSERT_TRUE(waitFor([&] { return pidOf(QStringLiteral("network-refresh")) > 0; }));
    const pid_t network = pidOf(QStringLiteral("network-refresh"));
    // Any mark of an installation keeps it going.
    ASSERT_TRUE(QFile::remove(box.unit()));
    const int rounds = count(QStringLiteral("tick end"));
    ASSERT_TRUE(waitFor([&] { return count(QStringLiteral("tick end")) >= rounds + 3; }));
    ASSERT_EQ(watchdog.state(), QProcess::Running);

    ASSERT_TRUE(QFile::remove(box.state(QStringLiteral("partner.pending"))));
    ASSERT_TRUE(watchdog.waitForFinished(30000));
    EXPECT_EQ(watchdog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watchdog.exitCode(), 0);
    EXPECT_TRUE(gone(network));
}

TEST(WatchCommand, AMistakenCommandLineIsAUsageLineAndStatusTwo) {
    Sandbox box;
    Sandbox::write(box.unit(), "[Service]\n");
    for (const QStringList& args :
         {QStringList{QStringLiteral("--every")},
          QStringList{QStringLiteral("--every"), QStringLiteral("1;id")},
          QStringList{QStringLiteral("--every"), QStringLiteral("-1")},
          QStringList{QStringLiteral("--every"), QStringLiteral("1e3")},
          QStringList{QStringLiteral("--every"), QStringLiteral(".5")},
          QStringList{QStringLiteral("--often"), QStringLiteral("1")},
          QStringList{QStringLiteral("--every"), QStringLiteral("1"), QStringLiteral("2")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const auto r = box.run(
            Sandbox::engineDir() + QStringLiteral("/steward-engine-tool"),
            QStringList{QStringLiteral("--root"), box.root(), QStringLiteral("watch")} + args);
        expectOneLineFailure(r, 2, "usage: watch [--every SECONDS]");
    }
}

// The background jobs' schedule on the loop's own clock, in seconds.
TEST(WatchSchedule, StartsEachJobWhenDueAndNotRunning) {
    using J = WatchJob;
    const auto running = [](std::initializer_list<J> jobs) {
        std::array<bool, kWatchJobs> r{};
        for (J j : jobs) {
            r[std::size_t(j)] = true;
        }
        return r;
    };
    const struct Step {
        double now;
        std::array<bool, kWatchJobs> running;
        std::vector<J> started;
    } withoutNetworkUnit[] = {
        {0,
         running({}),
         {J::RelayFlush, J::ListsRefresh, J::RewriteMapsRefresh, J::NetworkRefresh}},
        {1, running({J::RelayFlush, J::ListsRefresh}), {}},
        {2, running({}), {J::RelayFlush}},
        {599.9, running({}), {J::RelayFlush}},
        // Due, but the lists' refresh still runs: it starts once it ended.
        {600,
         running({J::ListsRefresh}),
         {J::RelayFlush, J::RewriteMapsRefresh, J::NetworkRefresh}},
        {601, running({J::RelayFlush}), {J::ListsRefresh}},
        {1200, running({J::RelayFlush}), {J::RewriteMapsRefresh, J::NetworkRefresh}},
        {1201, running({J::RelayFlush}), {J::ListsRefresh}},
    };
    WatchSchedule schedule(false);
    for (const Step& step : withoutNetworkUnit) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(schedule.due(step.now, step.running), step.started);
    }

    // The network unit delivers and downloads; the encrypted-DNS servers'
    // addresses are still looked up here.
    const Step withNetworkUnit[] = {
        {0, running({}), {J::NetworkRefresh}},
        {5, running({}), {}},
        {600, running({J::NetworkRefresh}), {}},
        {605, running({}), {J::NetworkRefresh}},
        {1204, running({}), {}},
    };
    WatchSchedule underSystemd(true);
    for (const Step& step : withNetworkUnit) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(underSystemd.due(step.now, step.running), step.started);
    }
    EXPECT_EQ(watchJobArguments(J::ListsRefresh),
              (QStringList{QStringLiteral("lists-refresh"), QStringLiteral("--if-due")}));
    EXPECT_EQ(watchJobArguments(J::RewriteMapsRefresh),
              (QStringList{QStringLiteral("rewrite-maps-refresh"), QStringLiteral("--if-due")}));
    EXPECT_EQ(watchJobArguments(J::RelayFlush), QStringList{QStringLiteral("relay-flush")});
}
