#include "Shell/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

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
        answered = SingleInstance(name).askRunningCopyToShow();
        finished = true;
    });
    thread->start();
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    thread->wait();
    delete thread;
    return answered;
}

TEST(SingleInstance, TheFirstCopyListensAndALaterOneAsksItToShow) {
    QTemporaryDir dir;
    const QString name = dir.filePath("app.socket");
    SingleInstance first(name);
    EXPECT_FALSE(first.askRunningCopyToShow());
    ASSERT_TRUE(first.listen());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_TRUE(askFromAnotherThread(name));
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
    while (!thread->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    thread->wait();
    delete thread;
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
}

} // namespace
