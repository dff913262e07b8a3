#include "MarkedFile.h"
#include "Reports.h"
#include "StewardTrust/UserFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward::apps;

namespace {

// ---- the report queue ------------------------------------------------------

using Clock = ReportQueue::Clock;

QList<Report> drain(ReportQueue& queue, Clock::time_point now) {
    QList<Report> written;
    while (const auto report = queue.next(now)) {
        written.append(*report);
    }
    return written;
}

Report tamper(int app) {
    return Report{QStringLiteral("apps-tamper"), QStringLiteral("app %1 changed").arg(app)};
}

TEST(AppReportQueueTest, OneReportPerAppAndChangeWhileItWaits) {
    ReportQueue queue;
    const auto now = Clock::now();
    // The same app changing again before its report is written says nothing
    // new; another app, or another kind of news of the same app, does.
    queue.add(QStringLiteral("a"), tamper(1), now);
    queue.add(QStringLiteral("a"), tamper(1), now);
    queue.add(QStringLiteral("b"), tamper(2), now);
    queue.add(QStringLiteral("a"), Report{QStringLiteral("app-blocked"), QStringLiteral("A")}, now);
    EXPECT_EQ(drain(queue, now),
              (QList<Report>{tamper(1), tamper(2),
                             Report{QStringLiteral("app-blocked"), QStringLiteral("A")}}));
    // Once written, the app's next change is news again.
    queue.add(QStringLiteral("a"), tamper(1), now);
    EXPECT_EQ(drain(queue, now), QList<Report>{tamper(1)});
    EXPECT_FALSE(queue.summaryAt());
}

TEST(AppReportQueueTest, PastTheHoursBoundOneSummarySaysHowManyMore) {
    ReportQueue queue(ReportQueue::Options{5, 64});
    const auto start = Clock::now();
    QList<Report> written;
    // A thousand apps changing, a report written as soon as it comes.
    for (int app = 0; app < 1000; ++app) {
        const auto at = start + std::chrono::seconds(app);
        queue.add(QString::number(app), tamper(app), at);
        written += drain(queue, at);
    }
    ASSERT_EQ(written.size(), 5);
    EXPECT_EQ(written.last(), tamper(4));
    // Reports of another event have a bound of their own.
    queue.add(QStringLiteral("x"), Report{QStringLiteral("app-blocked"), QStringLiteral("X")},
              start + std::chrono::minutes(30));
    EXPECT_EQ(drain(queue, start + std::chrono::minutes(30)).size(), 1);

    // Nothing more until the hour is over; then the summary, once.
    ASSERT_TRUE(queue.summaryAt());
    EXPECT_EQ(*queue.summaryAt(), start + std::chrono::hours(1));
    EXPECT_TRUE(drain(queue, start + std::chrono::minutes(59)).isEmpty());
    const auto hourLater = start + std::chrono::hours(1);
    EXPECT_EQ(drain(queue, hourLater),
              (QList<Report>{Report{QStringLiteral("apps-tamper"),
                                    QStringLiteral("995 more problems with blocked apps came up "
                                                   "in the last hour.")}}));
    EXPECT_TRUE(drain(queue, hourLater + std::chrono::minutes(1)).isEmpty());
    EXPECT_FALSE(queue.summaryAt());

    // A new hour starts with its own bound.
    for (int app = 0; app < 7; ++app) {
        queue.add(QString::number(app), tamper(app), hourLater + std::chrono::seconds(1));
    }
    EXPECT_EQ(drain(queue, hourLater + std::chrono::seconds(1)).size(), 5);
    EXPECT_EQ(drain(queue, hourLater + std::chrono::hours(1) + std::chrono::seconds(1)),
              (QList<Report>{Report{QStringLiteral("apps-tamper"),
                                    QStringLiteral("2 more problems with blocked apps came up in "
                                                   "the last hour.")}}));
}

TEST(AppReportQueueTest, EachAppsRefusalsHaveABudgetOfTheirOwn) {
    ReportQueue queue(ReportQueue::Options{3, 4});
    const auto start = Clock::now();
    const auto blocked = [](const QString& app) {
        return Report{QStringLiteral("app-blocked"),
                      app + QStringLiteral(" was kept from opening.")};
    };
    // Junk apps refused over and over, each past its own budget, with the
    // writer behind: the real app's refusal is still told by name.
    for (int round = 0; round < 5; ++round) {
        for (int app = 0; app < 30; ++app) {
            const QString junk = QStringLiteral("junk%1").arg(app);
            queue.add(junk, blocked(junk), start + std::chrono::minutes(round),
                      ReportQueue::Budget::perKey);
        }
        drain(queue, start + std::chrono::minutes(round));
    }
    queue.add(QStringLiteral("game"), blocked(QStringLiteral("Game")),
              start + std::chrono::minutes(5), ReportQueue::Budget::perKey);
    EXPECT_EQ(drain(queue, start + std::chrono::minutes(5)),
              QList<Report>{blocked(QStringLiteral("Game"))});
    // The game's own budget runs out like any other's.
    for (int round = 6; round < 10; ++round) {
        queue.add(QStringLiteral("game"), blocked(QStringLiteral("Game")),
                  start + std::chrono::minutes(round), ReportQueue::Budget::perKey);
        drain(queue, start + std::chrono::minutes(round));
    }
    // Everything held back of the event is one summary, however many apps'
    // hours held it.
    const QList<Report> later = drain(queue, start + std::chrono::hours(2));
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0], (Report{QStringLiteral("app-blocked"),
                                QStringLiteral("Blocked apps were kept from opening or closed 62 "
                                               "more times in the last hour.")}));
}

TEST(AppReportQueueTest, AWriterThatFallsBehindHoldsABoundedQueue) {
    ReportQueue queue(ReportQueue::Options{1000, 3});
    const auto now = Clock::now();
    for (int app = 0; app < 10; ++app) {
        queue.add(QString::number(app), tamper(app), now);
    }
    EXPECT_EQ(drain(queue, now), (QList<Report>{tamper(0), tamper(1), tamper(2)}));
    const QList<Report> later = drain(queue, now + std::chrono::hours(1));
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(later[0].detail.startsWith(QLatin1String("7 more")))
        << later[0].detail.toStdString();
}

// ---- marks kept without descriptors -----------------------------------------

int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

class AppMarkedFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString file(const QString& name) {
        const QString path = dir_.path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("#!/bin/sh\n");
        return path;
    }
    static MarkedFile mark(const QString& path) {
        const steward::engine::Fd fd(open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC));
        EXPECT_GE(fd.get(), 0);
        return MarkedFile::of(fd.get(), path);
    }
    static FileKey keyOf(int fd) {
        struct stat st {};
        EXPECT_EQ(fstat(fd, &st), 0);
        return FileKey{st.st_dev, st.st_ino};
    }

    QTemporaryDir dir_;
};

TEST_F(AppMarkedFileTest, ThousandsOfMarkedFilesHoldNoDescriptor) {
    // Far more files than the descriptors this process may hold.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const rlim_t few = rlim_t(openDescriptors() + 64);
    rlimit low = before;
    low.rlim_cur = std::min(few, before.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int held = openDescriptors();
    std::vector<MarkedFile> marks;
    for (int i = 0; i < 2000; ++i) {
        marks.push_back(mark(file(QStringLiteral("p%1").arg(i))));
    }
    EXPECT_EQ(openDescriptors(), held);
    // Each is still found, and is the file that was marked.
    for (const MarkedFile& marked : marks) {
        const steward::engine::Fd fd(marked.reopen());
        ASSERT_GE(fd.get(), 0) << marked.path().toStdString();
        EXPECT_EQ(keyOf(fd.get()), marked.key());
    }
    EXPECT_EQ(openDescriptors(), held);
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST_F(AppMarkedFileTest, AMovedFileIsFoundAgainAndADeletedOneIsGone) {
    const QString path = file(QStringLiteral("apps/game"));
    const MarkedFile marked = mark(path);
    // A new file at the old path is not the marked one.
    ASSERT_TRUE(QFile::rename(path, dir_.path() + QStringLiteral("/elsewhere")));
    file(QStringLiteral("apps/game"));
    bool gone = true;
    if (!marked.hasHandle()) {
        GTEST_SKIP() << "this file system gives no file handles";
    }
    {
        const steward::engine::Fd moved(marked.reopen(&gone));
        ASSERT_GE(moved.get(), 0) << "a renamed file wasn't found through its handle";
        EXPECT_EQ(keyOf(moved.get()), marked.key());
        EXPECT_FALSE(gone);
    }

    ASSERT_TRUE(QFile::remove(dir_.path() + QStringLiteral("/elsewhere")));
    const steward::engine::Fd none(marked.reopen(&gone));
    EXPECT_LT(none.get(), 0) << "a deleted file was found";
    EXPECT_TRUE(gone);
}

TEST_F(AppMarkedFileTest, AFileWithoutANameIsFoundWhileTheKernelKeepsItAndNoLonger) {
    const QString path = file(QStringLiteral("apps/game"));
    const MarkedFile marked = mark(path);
    if (!marked.hasHandle()) {
        GTEST_SKIP() << "this file system gives no file handles";
    }
    // A descriptor holds the file while an update renames a new one over
    // it, as a package manager does.
    auto held = std::make_unique<steward::engine::Fd>(
        open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC));
    ASSERT_GE(held->get(), 0);
    const QString update = file(QStringLiteral("apps/game.new"));
    ASSERT_EQ(rename(QFile::encodeName(update).constData(), QFile::encodeName(path).constData()),
              0);
    {
        bool gone = true;
        const steward::engine::Fd kept(marked.reopen(&gone));
        ASSERT_GE(kept.get(), 0) << "a file the kernel keeps wasn't found";
        EXPECT_EQ(keyOf(kept.get()), marked.key());
        struct stat st {};
        ASSERT_EQ(fstat(kept.get(), &st), 0);
        EXPECT_EQ(st.st_nlink, 0u);
        EXPECT_TRUE(hasFileHandle(held->get(), "", AT_EMPTY_PATH, marked.handle()));
        EXPECT_FALSE(
            hasFileHandle(AT_FDCWD, QFile::encodeName(path).constData(), 0, marked.handle()))
            << "the new file has the old one's handle";
    }
    // Once nothing holds it the file is gone, whatever takes its number.
    held.reset();
    bool gone = false;
    const steward::engine::Fd none(marked.reopen(&gone));
    EXPECT_LT(none.get(), 0) << "a file nothing holds was found";
    EXPECT_TRUE(gone);
}

} // namespace
