// Starting a program the one way the root side does: what reaches the
// child, where its streams go, what it keeps, and what its caller learns
// when it can't be started.
#include "StewardProcess/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;

namespace {

process::Child shell(const std::string& script) {
    process::Child child;
    child.argv = {"/bin/sh", "-c", script};
    return child;
}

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
    process::Child child = shell("test \"$ONLY\" = this && test -z \"$HOME\"");
    child.environment = std::vector<std::string>{"ONLY=this"};
    const process::Started started = process::start(child);
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(process::waitFor(started.pid), 0);
}

TEST(ChildProcess, OtherDescriptorsAreClosedOnlyWhenAsked) {
    const int kept = ::open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_GT(kept, 2);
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
    EXPECT_EQ(::getpgid(started.pid), started.pid);
    ::kill(-started.pid, SIGTERM);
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
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(started.error, ENOENT);
    EXPECT_EQ(process::waitFor(started.pid), 127);
    EXPECT_EQ(contents(log), QByteArray("Couldn't start it.\n"));
}
