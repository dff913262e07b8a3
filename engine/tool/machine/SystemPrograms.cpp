// Programs run on the machine, and the processes started without systemd.

#include "machine/SystemPrograms.h"

#include "machine/MachineFiles.h"
#include "state/Files.h"

#include "StewardProcess/ChildProcess.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace steward::engine {
namespace programs {
namespace {

constexpr std::chrono::minutes kProgramLimit{2};

// Starts a program in a session of its own, detached from whoever ran the
// service, with its output appended to `logPath`. A program that can't be
// started there still leaves its (ended) process's number.
pid_t startDetached(const QStringList& argv, const QString& logPath) {
    // `argv` must hold at least the program, which is used as given, without a search through
    // find().
    process::Child child = programs::child(argv[0], argv.mid(1));
    child.output = process::Child::Output::appendTo;
    child.outputFile = QFile::encodeName(logPath).toStdString();
    child.newSession = true;
    const process::Started started = process::start(child);
    if (started.pid < 0) {
        throw Failure(
            QStringLiteral("Couldn't start %1: %2").arg(argv[0], systemError(started.error)));
    }
    return started.pid;
}

} // namespace

QString find(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        // Reached when PATH doesn't lead to the program, as when it is short and leaves out the
        // sbin folders.
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"),
                   QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                   QStringLiteral("/bin")});
    }
    return found;
}

process::Child child(const QString& program, const QStringList& arguments) {
    process::Child child;
    child.argv.push_back(QFile::encodeName(program).toStdString());
    for (const QString& a : arguments) {
        child.argv.push_back(QFile::encodeName(a).toStdString());
    }
    child.input = process::Child::Input::null;
    // A program that outlives this process would otherwise keep its open files, and any locks on
    // them, for as long as it runs.
    child.closeOtherFds = true;
    child.noSignalsHeld = true;
    // An ignored signal stays ignored across exec, so a program could otherwise inherit that and
    // go on writing to a closed pipe instead of ending.
    child.defaultSigpipe = true;
    return child;
}

ProgramRun run(const QString& name, const QStringList& arguments, bool keepOutput) {
    const QString program = find(name);
    if (program.isEmpty()) {
        return {false, name + QStringLiteral(" isn't installed"), {}};
    }
    process::Child call = child(program, arguments);
    // What it starts goes with it when it takes too long.
    call.newGroup = true;
    // The three early returns below carry no output; past the switch the program has run to an end
    // of its own, and succeeded() tells whether that end was good.
    const process::Finished done = process::run(call, kProgramLimit);
    switch (done.end) {
    case process::Finished::End::cantStart:
        return {false, name + QStringLiteral(" couldn't start"), {}};
    case process::Finished::End::timedOut:
        return {false, name + QStringLiteral(" took too long"), {}};
    case process::Finished::End::exited:
    case process::Finished::End::signalled:
        break;
    }
    const bool ok = done.succeeded();
    QString error = QString::fromUtf8(done.errors).trimmed();
    if (!ok && error.isEmpty()) {
        error = name + QStringLiteral(" failed");
    }
    // Only the first line of a failed program's errors is kept: "no such unit\nsee the log"
    // becomes "no such unit". After a success the error is empty even if the program printed
    // warnings, while output that was asked for is returned either way.
    return {ok, ok ? QString() : error.section(QLatin1Char('\n'), 0, 0),
            keepOutput ? QByteArray::fromStdString(done.output) : QByteArray()};
}

void mustRun(const QString& name, const QStringList& arguments) {
    const ProgramRun done = run(name, arguments);
    if (!done.ok) {
        // The arguments become part of the message: program p with arguments a and b, failing
        // silently, gives "p a b: p failed". Don't pass anything here that mustn't appear in an
        // error.
        throw Failure(printable(
            QStringLiteral("%1 %2: %3").arg(name, arguments.join(QLatin1Char(' ')), done.error),
            300));
    }
}

bool runs(const QString& name, const QStringList& arguments) {
    return run(name, arguments).ok;
}

bool systemdRunning() {
    // systemd makes this folder early in the boot when it is the init system, so having its
    // programs installed isn't enough to pass.
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

bool unitActive(const QString& unit) {
    // The exit status is the whole answer, so a missing systemctl or one that takes too long also
    // reads as not active.
    return run(QStringLiteral("systemctl"),
               {QStringLiteral("is-active"), QStringLiteral("--quiet"), unit})
        .ok;
}

bool unitEnabled(const QString& unit) {
    return run(QStringLiteral("systemctl"),
               {QStringLiteral("is-enabled"), QStringLiteral("--quiet"), unit})
        .ok;
}

std::optional<pid_t> unitMainPid(const QString& unit) {
    const ProgramRun shown = run(QStringLiteral("systemctl"),
                                 {QStringLiteral("show"), QStringLiteral("--property=MainPID"),
                                  QStringLiteral("--value"), unit},
                                 true);
    bool ok = false;
    const pid_t pid = pid_t(shown.output.trimmed().toInt(&ok));
    // systemctl shows 0 for a unit without a main process, and 1 is the init process; neither may
    // be handed on as the unit's.
    if (!shown.ok || !ok || pid <= 1) {
        return std::nullopt;
    }
    return pid;
}

// The process named in a pid file, if it is still the one we started: its
// command line names the state folder.
std::optional<pid_t> ourProcess(const Layout& layout, std::string_view pidFile) {
    const auto text = readOwn(layout.file(pidFile));
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const pid_t pid = pid_t(text->trimmed().toInt(&ok));
    // kill() takes 0 and negative numbers as process groups, and 1 is init, so a damaged pid file
    // must not get such a number through to stop().
    if (!ok || pid <= 1) {
        return std::nullopt;
    }
    if (!startedFrom(layout, pid)) {
        return std::nullopt;
    }
    return pid;
}

bool startedFrom(const Layout& layout, pid_t pid) {
    // An ended process has no such file and an unreaped one has an empty command line, so both
    // give false. The folder's path may stand anywhere in the arguments.
    return readMachineFile(QStringLiteral("/proc/%1/cmdline").arg(pid))
        .value_or(QByteArray())
        .contains(QFile::encodeName(layout.stateDir));
}

void stop(const Layout& layout, std::string_view pidFile) {
    if (const auto pid = ourProcess(layout, pidFile)) {
        kill(*pid, SIGTERM);
        // Signal 0 only asks whether the process exists. 50 rounds of 100 ms give it about five
        // seconds to end by itself, and the loop stops as soon as it is gone.
        for (int i = 0; i < 50 && kill(*pid, 0) == 0; ++i) {
            QThread::msleep(100);
        }
        if (kill(*pid, 0) == 0) {
            kill(*pid, SIGKILL);
            // Gone only once reaped: what follows (removing the program's
            // user, its files) must not meet it still there.
            for (int i = 0; i < 50 && kill(*pid, 0) == 0; ++i) {
                QThread::msleep(100);
            }
        }
    }
    // Done even when no process of ours was found, so an outdated pid file doesn't stay behind.
    removeFile(layout.file(pidFile));
}

void startDetached(const Layout& layout, const QStringList& argv, std::string_view pidFile,
                   const QString& logPath) {
    // Must come first: stop() finds the earlier process through the pid file, which the write
    // below replaces.
    stop(layout, pidFile);
    const pid_t pid = startDetached(argv, logPath);
    writeAtomic(layout.file(pidFile), QByteArray::number(pid) + '\n');
}

} // namespace programs

} // namespace steward::engine
