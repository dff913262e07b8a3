// Starting a program the one way the root side does: what reaches the
// child, where its streams go, what it keeps, and what its caller learns
// when it can't be started; and running one to its end within a limit.
#include "StewardProcess/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;

namespace {

// Only argv is set, so each test adds just the fields it is about. The script reaches /bin/sh as a
// single argument, and any path put into it needs its own quotes.
process::Child shell(const std::string& script) {
    process::Child child;
    child.argv = {"/bin/sh", "-c", script};
    return child;
}

// A file that is missing or can't be opened reads as empty, which lets callers poll for one that
// is yet to be written.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ChildProcess, TheTextIsItsInputAndItsExitCodeIsWaitedFor) {
    QTemporaryDir dir;
    const std::string copy = QFile::encodeName(dir.filePath(QStringLiteral("copy"))).toStdString();
    process::Child child = shell("cat > '" + copy + "'; exit 3");
    child.input = process::Child::Input::text;
    child.text = "the body\n";
    const process::Started started = process::start(child);
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(started.error, 0);
    // Waiting comes before reading the copy: cat has surely written it all only once the shell has
    // exited.
    EXPECT_EQ(process::waitFor(started.pid), 3);
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("copy"))), QByteArray("the body\n"));
}

TEST(ChildProcess, BothStreamsAreAppendedToAFileOfTheOwnersAlone) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    process::Child child = shell("echo out; echo err >&2; read line && echo \"read $line\"");
    child.input = process::Child::Input::null;
    child.output = process::Child::Output::appendTo;
    child.outputFile = QFile::encodeName(log).toStdString();
    // The second round tells appending from truncating: a file opened afresh would hold
    // "out\nerr\n" only once.
    for (int round = 0; round < 2; ++round) {
        const process::Started started = process::start(child);
        ASSERT_GT(started.pid, 0);
        EXPECT_EQ(process::waitFor(started.pid), 1); // /dev/null has no line
    }
    EXPECT_EQ(contents(log), QByteArray("out\nerr\nout\nerr\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ChildProcess, TheEnvironmentGivenIsAllItHas) {
    // The exit code is 0 only if both tests hold: the given variable arrived, and HOME did not
    // come along from this process.
    process::Child child = shell("test \"$ONLY\" = this && test -z \"$HOME\"");
    child.environment = std::vector<std::string>{"ONLY=this"};
    const process::Started started = process::start(child);
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(process::waitFor(started.pid), 0);
}

TEST(ChildProcess, OtherDescriptorsAreClosedOnlyWhenAsked) {
    const int kept = ::open("/dev/null", O_RDONLY); // without close-on-exec
    // Above 2, the number can't be one of the standard streams, which would spoil the check by
    // being open in the child anyway.
    ASSERT_GT(kept, 2);
    // The script's exit code is the answer: 0 where the descriptor is open in the child, 1 where
    // it isn't.
    process::Child child = shell("test -e /proc/self/fd/" + std::to_string(kept));
    const process::Started inherited = process::start(child);
    ASSERT_GT(inherited.pid, 0);
    EXPECT_EQ(process::waitFor(inherited.pid), 0);
    child.closeOtherFds = true;
    const process::Started closed = process::start(child);
    ASSERT_GT(closed.pid, 0);
    EXPECT_EQ(process::waitFor(closed.pid), 1);
    ::close(kept);
}

TEST(ChildProcess, AGroupOfItsOwnIsMadeBeforeStartReturns) {
    process::Child child;
    child.argv = {"/bin/sleep", "60"};
    child.newGroup = true;
    const process::Started started = process::start(child);
    ASSERT_GT(started.pid, 0);
    // Asked at once, with no wait: a group made some time after the return would make this fail,
    // and the signal to the negative pid below would have no group to reach.
    EXPECT_EQ(::getpgid(started.pid), started.pid);
    ::kill(-started.pid, SIGTERM);
    // Death by a signal comes back in the shell's way, 128 plus its number: 143 for SIGTERM, which
    // is 15.
    EXPECT_EQ(process::waitFor(started.pid), 128 + SIGTERM);
}

TEST(ChildProcess, AProgramThatCantStartIsToldWithItsReason) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    process::Child child;
    child.argv = {QFile::encodeName(dir.filePath(QStringLiteral("missing"))).toStdString()};
    child.output = process::Child::Output::appendTo;
    child.outputFile = QFile::encodeName(log).toStdString();
    child.cantStartMessage = "Couldn't start it.\n";
    const process::Started started = process::start(child);
    // There is a pid even though the program never ran, so the child must still be waited for; the
    // reason is told apart from it, in error.
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(started.error, ENOENT);
    EXPECT_EQ(process::waitFor(started.pid), 127);
    EXPECT_EQ(contents(log), QByteArray("Couldn't start it.\n"));
}

// ---- a run waited for ------------------------------------------------------

namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// Whether `pid` is gone (or only waits to be reaped by whoever took it).
bool gone(pid_t pid) {
    // The line reads like "42 (sleep) S 1 ...": pid, name in brackets, then a one-letter state.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // The name may itself hold brackets or spaces, so the last ')' is what ends it. In "42 (sleep)
    // Z" that is index 9, and the state is two further on, at 11.
    const qsizetype close = line.lastIndexOf(')');
    // An empty read, from a process that vanished after the open, finds no bracket and counts as
    // gone too.
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ChildProcessRun, ItsExitOrSignalIsToldWithWhatItWrote) {
    // What status means depends on end: the exit code for a program that exited, the bare signal
    // number for one that was killed, without the 128 that waitFor adds.
    const struct {
        const char* script;
        process::Finished::End end;
        int status;
        const char* output;
        const char* errors;
    } rows[] = {
        {"echo out; echo err >&2", process::Finished::End::exited, 0, "out\n", "err\n"},
        {"printf 'no line'; exit 3", process::Finished::End::exited, 3, "no line", ""},
        {"echo before; kill -TERM $$", process::Finished::End::signalled, SIGTERM, "before\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        const process::Finished done = process::run(shell(row.script), 60s);
        EXPECT_EQ(done.end, row.end);
        EXPECT_EQ(done.status, row.status);
        EXPECT_EQ(done.output, row.output);
        EXPECT_EQ(done.errors, row.errors);
        EXPECT_EQ(done.succeeded(), row.end == process::Finished::End::exited && row.status == 0);
    }
}

// Megabytes each way at once: neither side waits on the other for good.
TEST(ChildProcessRun, LargeInputAndOutputOnBothStreamsFlowTogether) {
    // tee sends its input to both streams. If all the input were written before any output was
    // read, tee would block on a full pipe, stop reading, and both sides would hang.
    process::Child child = shell("tee /dev/stderr");
    child.input = process::Child::Input::text;
    child.text.assign(4 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < child.text.size(); i += 4096) {
        child.text[i] = '\n';
    }
    const process::Finished done = process::run(child, 120s);
    EXPECT_TRUE(done.succeeded());
    // Compared inside EXPECT_TRUE so that a failure prints a size and not megabytes of text.
    EXPECT_TRUE(done.output == child.text) << done.output.size();
    EXPECT_TRUE(done.errors == child.text) << done.errors.size();
}

// A program that stops reading its input is no end of this process.
TEST(ChildProcessRun, InputNobodyReadsIsLeftUnwritten) {
    process::Child child = shell("exec 0<&-; echo closed");
    child.input = process::Child::Input::text;
    // More than a pipe holds by default, so the write can't simply finish into the buffer before
    // the shell closes its end.
    child.text.assign(1024 * 1024, 'x');
    const process::Finished done = process::run(child, 60s);
    EXPECT_TRUE(done.succeeded());
    EXPECT_EQ(done.output, "closed\n");
}

TEST(ChildProcessRun, PastItsLimitItIsKilledWithItsGroup) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    process::Child child =
        shell("sleep 600 & echo $! > '" + QFile::encodeName(pidFile).toStdString() + "'; wait");
    // The sleep is in the shell's group, so killing the group reaches it; killing the shell alone
    // would leave it running.
    child.newGroup = true;
    // The limit is reached once the program it starts is known.
    const process::Finished done = process::run(child, 500ms, [&](pid_t) {
        QDeadlineTimer known(30000);
        // The shell creates the file before echo fills it, so the wait is for content, not for
        // existence.
        while (contents(pidFile).trimmed().isEmpty() && !known.hasExpired()) {
            QThread::msleep(5);
        }
    });
    EXPECT_EQ(done.end, process::Finished::End::timedOut);
    const pid_t started = pid_t(contents(pidFile).trimmed().toInt());
    ASSERT_GT(started, 0);
    // The sleep is not this process's child and can't be waited for here, so its end is polled
    // for.
    QDeadlineTimer reaped(30000);
    while (!gone(started) && !reaped.hasExpired()) {
        QThread::msleep(5);
    }
    EXPECT_TRUE(gone(started));
}

// Its streams held open by a program it left running don't hold the run.
TEST(ChildProcessRun, ItEndsWithItsProgramNotWithWhatThatLeftRunning) {
    // The sleep inherits both output streams and outlasts the 300-second limit, so a run that
    // waited for them to close would time out instead of succeeding.
    process::Child child = shell("sleep 600 & echo $!");
    const process::Finished done = process::run(child, 300s);
    EXPECT_TRUE(done.succeeded());
    const pid_t left = pid_t(std::stoi(done.output));
    // This must stop the test on 0: kill would then signal the test's own process group.
    ASSERT_GT(left, 0);
    ::kill(left, SIGKILL);
}

TEST(ChildProcessRun, AProgramThatCantStartIsToldWithItsReason) {
    QTemporaryDir dir;
    process::Child child;
    child.argv = {QFile::encodeName(dir.filePath(QStringLiteral("missing"))).toStdString()};
    bool heard = false;
    const process::Finished done = process::run(child, 60s, [&](pid_t) { heard = true; });
    EXPECT_EQ(done.end, process::Finished::End::cantStart);
    // With cantStart, status carries the errno value, not an exit code.
    EXPECT_EQ(done.status, ENOENT);
    EXPECT_FALSE(heard);
    EXPECT_FALSE(done.succeeded());
}

TEST(ChildProcessRun, ItsFilesAreMadeWithTheMaskGiven) {
    QTemporaryDir dir;
    const std::string made = QFile::encodeName(dir.filePath(QStringLiteral("made"))).toStdString();
    process::Child child = shell("echo > '" + made + "'");
    // The shell asks for 0666 when it creates a file; taking away 077 leaves 0600.
    child.umask = 077;
    ASSERT_TRUE(process::run(child, 60s).succeeded());
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
