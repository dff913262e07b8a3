// Engine.refresh() on a machine with a large block list and a full message
// log: the refresh runs on the main thread every 4 seconds, so its time is
// time the window cannot draw.
//   steward-bench-refresh [lines] [rounds]   (default 1000000 lines, 20 rounds)
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace steward;

namespace {

// Creates the parent directories and replaces an existing file. Failure ends the run, as figures
// taken from incomplete input would mean nothing. The file is closed on return, so its contents
// are flushed before the caller goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number parses as 0, which gives an empty list rather than an error.
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 20;
    constexpr int kMessages = 2000; // what the service keeps

    QTemporaryDir dir;
    QProcessEnvironment env;
    // Paths are built from this environment instead of the process's own, with the temporary
    // directory as root and home below it. The directory is removed when main returns.
    env.insert(QStringLiteral("STEWARD_ROOT"), dir.path());
    const Paths paths = Paths::fromEnvironment(env, dir.filePath(QStringLiteral("home")));

    QByteArray list;
    list.reserve(lines * 24);
    for (qint64 i = 0; i < lines; ++i) {
        list += "blocked-name-" + QByteArray::number(i) + ".example\n";
    }
    write(paths.stateFile(QStringLiteral("master-blocklist.txt")), list);
    QByteArray log;
    for (int i = 0; i < kMessages; ++i) {
        // Starting from 100000000000 keeps the last group at twelve digits, so each id has the
        // length of a UUID and is unique.
        log += R"({"id":"7D0C6B1E-0000-4000-8000-)" + QByteArray::number(100000000000 + i) +
               R"(","ts":"2026-01-01T10:00:00Z","event":"site-blocked","detail":"blocked-name-)" +
               QByteArray::number(i) +
               R"(.example was blocked","status":"sent"})"
               "\n";
    }
    write(paths.stateFile(QStringLiteral("messages.log")), log);
    write(paths.serviceUnit, "<plist/>");
    write(paths.hostsFile, "127.0.0.1 localhost\n# STEWARD START\n# STEWARD END\n");

    // The engine is handed these three, so they are declared before it and destroyed after it.
    VirtualScheduler clock;
    RecordingProgramRunner programs;
    RecordingAdminRunner admin;
    Engine engine(paths, clock, programs, admin);
    engine.refresh(); // warm the file cache

    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        // Only the refresh lies between the start and the reading; storing the result is not
        // timed.
        QElapsedTimer t;
        t.start();
        engine.refresh();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    // Once more with the list just replaced, as after a list update.
    write(paths.stateFile(QStringLiteral("master-blocklist.txt")), list + "one-more.example\n");
    // Started after the write, so replacing the file is not part of the figure.
    QElapsedTimer changed;
    changed.start();
    engine.refresh();
    const double changedMs = changed.nsecsElapsed() / 1e6;
    std::sort(ms.begin(), ms.end());
    // The count is read after the last refresh, so it belongs to the replaced list, while the line
    // count and size describe the original.
    std::printf("Engine.refresh(): %lld-line list (%.1f MB), %d messages; counted %lld names\n",
                static_cast<long long>(lines), list.size() / 1e6, kMessages,
                static_cast<long long>(engine.status().blockedDomainCount));
    // The values are sorted by now. For an even number of rounds the median is the upper of the
    // two middle ones: ms[10] out of 20.
    std::printf("  median %.2f ms, fastest %.2f ms, slowest %.2f ms over %d rounds (goal: 20 ms)\n",
                ms[ms.size() / 2], ms.front(), ms.back(), rounds);
    std::printf("  %.2f ms for the refresh right after the list changed\n", changedMs);
    return 0;
}
