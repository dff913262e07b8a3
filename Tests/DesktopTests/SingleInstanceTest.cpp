/*
 * Tests the local socket through which a later copy of the program asks the first one to show
 * itself. The first copy calls listen() and emits showRequested; the later one calls
 * askRunningCopyToShow() and learns from the result whether it was answered. The listening end
 * needs a running event loop, so the asking end goes on a second thread or process while the test
 * pumps events here. Other cases arrange folders by mode, owner and link and expect SingleInstance
 * to refuse those another user could reach. Cases that need a second user skip unless run as root.
 */
#include "Desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

using steward::SingleInstance;

namespace {

// The later copy runs on a thread of its own, as it would in its own process,
// while the first copy's event loop answers it here. The answer crosses back
// through atomics: QThread's own finishing is no ordering this file can see.
bool askFromAnotherThread(const QString& name) {
    std::atomic<bool> answered = false;
    std::atomic<bool> finished = false;
    QThread* thread = QThread::create([&] {
        // The temporary is built, used and destroyed inside this thread, so its socket never
        // crosses threads. The result is stored before finished is set, so a reader that sees
        // finished also sees the answer.
        answered = SingleInstance(name).askRunningCopyToShow();
        finished = true;
    });
    thread->start();
    // The first copy's server lives on the calling thread. Blocking here instead of pumping events
    // would leave the request unanswered. The 10 is the longest time in milliseconds given to one
    // round of events.
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The flag is set by the last statement of the lambda, while the thread itself is still
    // winding down. Deleting a QThread that is still running is fatal, so the wait has to come
    // first.
    thread->wait();
    delete thread;
    return answered;
}

TEST(SingleInstance, TheFirstCopyListensAndALaterOneAsksItToShow) {
    QTemporaryDir dir;
    const QString name = dir.filePath("app.socket");
    SingleInstance first(name);
    // Nothing listens at this fresh path yet, so the question comes back false, which is what
    // tells a copy that it is the first.
    EXPECT_FALSE(first.askRunningCopyToShow());
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_TRUE(askFromAnotherThread(name));
    // Delivers whatever is still queued before counting, so a second, late showRequested would be
    // caught too.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, ASocketLeftBehindIsTakenOver) {
    QTemporaryDir dir;
    const QString name = dir.filePath("app.socket");
    {
        // A copy that ended without closing its socket leaves the file.
        QLocalServer stale;
        stale.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(stale.listen(name));
        stale.close();
    }
    // Makes sure something exists at the path whatever close() did with the socket file. The next
    // copy then meets an entry that nobody answers, and has to find that out and still manage to
    // listen.
    QFile(name).open(QIODevice::WriteOnly);
    SingleInstance next(name);
    EXPECT_FALSE(next.askRunningCopyToShow());
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, OnlyTheShowRequestIsHeard) {
    QTemporaryDir dir;
    const QString name = dir.filePath("app.socket");
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    // A bare QLocalSocket is used because askRunningCopyToShow() offers no way to send other
    // words. This thread checks nothing itself: it sends its line and then waits up to two seconds
    // for the other end to hang up.
    QThread* thread = QThread::create([&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(2000)) {
            socket.write("quit\n");
            socket.waitForBytesWritten(2000);
            socket.waitForDisconnected(2000);
        }
    });
    thread->start();
    // Pumping must go on until the client is done, since reading "quit" and closing the connection
    // both happen in the first copy's event loop.
    while (!thread->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    thread->wait();
    delete thread;
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
}

// ---- who may use the socket ------------------------------------------------

mode_t modeOf(const QString& path) {
    // lstat() reports on a link itself rather than on what it points to. The mask keeps the
    // permission bits with setuid, setgid and sticky, and a path that can't be read gives 0, which
    // matches no mode expected of a folder that was made.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A user that is not this one, for what only root can arrange.
constexpr uid_t kOtherUser = 65534;

struct SquatCase {
    const char* name;
    // Turns `folder` (a fresh private folder) into something another user
    // could have put there or can reach.
    std::function<void(const QString& folder, const QString& elsewhere)> arrange;
    // True where arrange() calls chown(), which an ordinary user may not use to give a folder
    // away.
    bool needsRoot;
};

class SquattedFolder : public ::testing::TestWithParam<SquatCase> {};

// A socket in a folder another user can enter, replace or own: no copy
// listens there, and whatever answers there cannot make this copy end.
TEST_P(SquattedFolder, IsNeitherListenedOnNorBelieved) {
    if (GetParam().needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a folder to another user";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("steward");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    // mkdir() leaves the mode to the umask, so it is set outright. Both folders start out private,
    // and a refusal can then come only from what arrange() changes.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    // Someone already answers there.
    QLocalServer squatter;
    ASSERT_TRUE(squatter.listen(folder + "/app.socket"));
    // Runs after the squatter listens, so the socket is already live when the folder is opened up,
    // replaced or given away.
    GetParam().arrange(folder, elsewhere);

    SingleInstance later(folder + "/app.socket");
    EXPECT_FALSE(later.askRunningCopyToShow());
    EXPECT_FALSE(later.listen());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SquattedFolder,
    ::testing::Values(SquatCase{"OpenToOthers",
                                [](const QString& folder, const QString&) {
                                    ::chmod(QFile::encodeName(folder).constData(), 0777);
                                },
                                false},
                      SquatCase{"ReadableByOthers",
                                [](const QString& folder, const QString&) {
                                    ::chmod(QFile::encodeName(folder).constData(), 0755);
                                },
                                false},
                      SquatCase{"ALinkToAnotherFolder",
                                [](const QString& folder, const QString& elsewhere) {
                                    // The socket moves out first because rmdir() removes only an
                                    // empty folder. The link then takes the folder's old name, so
                                    // the same path still leads to the squatter's socket, now
                                    // through a link.
                                    QFile::rename(folder + "/app.socket",
                                                  elsewhere + "/app.socket");
                                    QDir().rmdir(folder);
                                    QFile::link(elsewhere, folder);
                                },
                                false},
                      SquatCase{"OwnedByAnotherUser",
                                [](const QString& folder, const QString&) {
                                    ::chown(QFile::encodeName(folder).constData(), kOtherUser,
                                            kOtherUser);
                                },
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    std::function<void(const QString& base)> arrange;
    // When false, privateFolder() must return nothing and explain itself through its second
    // argument.
    bool made;   // the private folder is had
    mode_t mode; // of base/steward afterwards, when made
    bool needsRoot;
};

class PrivateFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolder, IsMadeOnlyWhereNoOtherUserReaches) {
    if (GetParam().needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "only root can hand a folder to another user";
    }
    QTemporaryDir dir;
    const QString base = dir.filePath("base");
    ASSERT_TRUE(QDir().mkdir(base));
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
    // Changes the base, or what lies at base/steward, before the call. The base starts at 0700, so
    // the "Fresh" case, which changes nothing, shows the plain success.
    GetParam().arrange(base);
    QString why;
    const auto folder = SingleInstance::privateFolder(base, &why);
    EXPECT_EQ(folder.has_value(), GetParam().made) << why.toStdString();
    // The second condition keeps the dereferences below from touching an empty result when the
    // expectation above has already failed. That failure then goes to the other branch, which
    // still asks for a reason.
    if (GetParam().made && folder) {
        EXPECT_EQ(*folder, base + "/steward");
        EXPECT_EQ(modeOf(*folder), GetParam().mode);
        EXPECT_FALSE(QFileInfo(*folder).isSymLink());
    } else {
        EXPECT_FALSE(why.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrivateFolder,
    ::testing::Values(
        FolderCase{"Fresh", [](const QString&) {}, true, 0700, false},
        FolderCase{"KeptAndNarrowed",
                   [](const QString& base) {
                       // A folder that is already there is kept, but its mode goes from 0755 to
                       // 0700, the mode this case expects afterwards.
                       QDir().mkdir(base + "/steward");
                       ::chmod(QFile::encodeName(base + "/steward").constData(), 0755);
                   },
                   true, 0700, false},
        FolderCase{"InASharedFolderLikeTmp",
                   [](const QString& base) { ::chmod(QFile::encodeName(base).constData(), 01777); },
                   false, 0, false},
        FolderCase{"ALinkInItsPlace",
                   [](const QString& base) {
                       // The link's target is a private folder of this user, so the link is the
                       // one thing left to refuse.
                       QDir().mkdir(base + "/real");
                       ::chmod(QFile::encodeName(base + "/real").constData(), 0700);
                       QFile::link(base + "/real", base + "/steward");
                   },
                   false, 0, false},
        FolderCase{"AFileInItsPlace",
                   [](const QString& base) {
                       QFile f(base + "/steward");
                       f.open(QIODevice::WriteOnly);
                   },
                   false, 0, false},
        FolderCase{"NoBase", [](const QString& base) { QDir(base).removeRecursively(); }, false, 0,
                   false},
        FolderCase{"OwnedByAnotherUser",
                   [](const QString& base) {
                       // The mode is already 0700, so ownership alone decides this case.
                       QDir().mkdir(base + "/steward");
                       ::chmod(QFile::encodeName(base + "/steward").constData(), 0700);
                       ::chown(QFile::encodeName(base + "/steward").constData(), kOtherUser,
                               kOtherUser);
                   },
                   false, 0, true},
        FolderCase{"InAFolderOfAnotherUser",
                   [](const QString& base) {
                       ::chown(QFile::encodeName(base).constData(), kOtherUser, kOtherUser);
                   },
                   false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstance, TheDefaultSocketLiesInAPrivateFolderOfTheRuntimeFolder) {
    QTemporaryDir runtime;
    // A null value means the variable was not set, and it is then unset again below rather than
    // left behind as an empty string.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = SingleInstance::defaultSocketName();
    // The environment is shared by the whole process, so it is restored before the expectations;
    // the name and the folder have been made by then.
    saved.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_EQ(name, runtime.path() + "/steward/app.socket");
    EXPECT_EQ(modeOf(runtime.path() + "/steward"), 0700u);
    EXPECT_FALSE(name.startsWith(QDir::tempPath() + "/steward-app"));
}

// A process of another user that reaches the socket all the same (here the
// folder is opened to it on purpose) is not heard: no window is shown for it.
TEST(SingleInstance, AConnectionFromAnotherUserIsNotHeard) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a process as another user";
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("steward");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString name = folder + "/app.socket";
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    // Mode 0711 lets others pass through a folder without listing it. The temporary folder, the
    // folder inside it and the socket must all admit the other user, or the connection would fail
    // on file permissions and never reach the first copy.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0777), 0);

    // Connects, says "show", and reports how far it got on its exit status.
    const char* peer = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
except OSError:
    sys.exit(3)
s.sendall(b"show\n")
s.settimeout(5)
try:
    s.recv(1)
except OSError:
    pass
)";
    // Exit status 3 means the peer could not connect. Once connected it sends its line, then waits
    // until the first copy closes the connection or five seconds pass, and ends with 0 in either
    // case.
    QProcess other;
    other.start("/usr/bin/setpriv",
                {"--reuid", QString::number(kOtherUser), "--regid", QString::number(kOtherUser),
                 "--clear-groups", "/usr/bin/python3", "-c", peer, name});
    ASSERT_TRUE(other.waitForStarted(5000));
    while (other.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Without this check, a peer that never reached the socket would also leave the count at 0,
    // and the test would pass without having tried anything.
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);

    // The same words from this user are heard, once the folder is private again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    EXPECT_TRUE(askFromAnotherThread(name));
    QCoreApplication::processEvents();
    // Two peers have sent a show request by now, but the count is 1: the other user's adds nothing
    // and this user's adds one.
    EXPECT_EQ(shown.count(), 1);
}

} // namespace
