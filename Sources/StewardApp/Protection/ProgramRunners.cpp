/*
 * Starts other programs without blocking and reports how they ended, for ordinary programs and for
 * the helper that does administrator work. An administrator call becomes a program and an argument
 * list, built from a mode and helper path settled at construction, and then takes the same route
 * as an ordinary run. Signals of the process lead to a RunResult, which for administrator calls
 * may be reworded before the caller gets it. The shared default runners are built on first use and
 * keep their settings from then on.
 */
#include "Protection/ProgramRunners.h"

#include <QFile>
#include <QFileInfo>

#include <QDir>

#include <QCoreApplication>

#include "Protection/Paths.h"
#include "Protection/Texts.h"
#include "StewardKit/Text.h"
#include "StewardTrust/EngineTrust.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace steward {
namespace runners {

bool holdsNul(const QString& value) {
    return value.contains(QChar(u'\0'));
}

QString decodeOutput(const QByteArray& bytes) {
    return trimmedWhitespaceAndNewlines(QString::fromUtf8(bytes));
}

QString failureText(const QByteArray& standardError, int status) {
    // A program ends its message with a line break; shown in a line of its
    // own, the break would drop what follows and be read aloud.
    const QString text = trimmedWhitespaceAndNewlines(QString::fromUtf8(standardError));
    return text.isEmpty() ? QStringLiteral("exit %1").arg(status) : text;
}

} // namespace runners

ProcessRunner::ProcessRunner(std::optional<std::chrono::milliseconds> timeLimit)
    : timeLimit_(timeLimit) {}

// Disconnecting comes first, so that the kill below cannot set off a callback while the runner is
// being torn down; runs stopped here are never answered. Each process gets up to 5 seconds to end.
ProcessRunner::~ProcessRunner() {
    // Stop what still runs before the processes are destroyed with owner_.
    for (QProcess* process : owner_.findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(5000);
    }
}

void ProcessRunner::run(const QString& program, const QStringList& arguments, QObject* context,
                        RunDone done) {
    auto* process = new QProcess(&owner_);
    process->setProgram(program);
    process->setArguments(arguments);
    // The program reads the app's own standard input. With QProcess's default pipe, which nothing
    // here closes, a program reading to the end of its input would wait forever.
    process->setInputChannelMode(QProcess::ForwardedInputChannel);

    // Shared by the signal handlers and the timer of one run. hadContext tells a caller that
    // passed no context, and is still answered, from one whose context has since been destroyed:
    // the QPointer is null in both cases.
    struct State {
        QPointer<QObject> context;
        bool hadContext = false;
        RunDone done;
        bool answered = false;
        bool timedOut = false;
    };
    auto state = std::make_shared<State>();
    state->context = context;
    state->hadContext = context != nullptr;
    state->done = std::move(done);

    // Only the first answer counts. The process is released with deleteLater() because this runs
    // inside one of its own signals, and that happens even when the caller is gone.
    auto answer = [process, state](const RunResult& result) {
        if (state->answered) {
            return;
        }
        state->answered = true;
        RunDone done = std::move(state->done);
        process->deleteLater();
        if (state->hadContext && !state->context) {
            return; // the caller is gone
        }
        if (done) {
            done(result);
        }
    };

    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer](QProcess::ProcessError error) {
                         // Other errors are left to the finished handler: a crash or a kill raises
                         // this signal too, but finished follows it with the output. After a
                         // failed start, finished never comes.
                         if (error == QProcess::FailedToStart) {
                             answer(RunResult::failure(process->errorString()));
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, state, answer](int exitCode, QProcess::ExitStatus) {
                         const QByteArray out = process->readAllStandardOutput();
                         const QByteArray err = process->readAllStandardError();
                         // Tested first because the timer's kill ends the program by a signal,
                         // which would otherwise be reported as its error output or "exit 9".
                         if (state->timedOut) {
                             answer(RunResult::failure(texts::kAdminTimedOut));
                         } else if (process->exitStatus() == QProcess::NormalExit &&
                                    exitCode == 0) {
                             answer(RunResult::success(runners::decodeOutput(out)));
                         } else {
                             // After a signal the status is the signal's number.
                             const QString text = runners::failureText(err, exitCode);
                             // Only a normal exit carries an exitStatus, so outcome() never
                             // compares a signal number with an exit code.
                             answer(process->exitStatus() == QProcess::NormalExit
                                        ? RunResult::exited(exitCode, text)
                                        : RunResult::failure(text));
                         }
                     });
    if (timeLimit_) {
        // The process is the timer's context, so a run that ended and was deleted earlier drops
        // the timer. The kill does not answer by itself; the finished handler does, once the
        // program has ended.
        QTimer::singleShot(*timeLimit_, process, [process, state] {
            if (process->state() != QProcess::NotRunning) {
                state->timedOut = true;
                process->kill();
            }
        });
    }
    process->start();
}

SystemAdminRunner::SystemAdminRunner(Mode mode, QString helper, QString pkexec)
    : mode_(mode), helper_(helper.isEmpty() ? defaultHelper(mode) : std::move(helper)),
      pkexec_(std::move(pkexec)), runner_(kTimeLimit) {}

SystemAdminRunner::Mode SystemAdminRunner::modeFor(bool isRoot, bool sandboxed) {
    return isRoot || sandboxed ? Mode::direct : Mode::pkexec;
}

QString SystemAdminRunner::helperFor(const QString& programDir) {
    if (programDir.isEmpty()) {
        return QString();
    }
    // cleanPath() works on the text alone: "/opt/x/bin" gives
    // "/opt/x/libexec/steward/steward-admin".
    const QString helper = QDir::cleanPath(programDir + QLatin1Char('/') + kHelperFromProgram);
    return QFileInfo(helper).isExecutable() ? helper : QString();
}

// A candidate that is missing, not executable or fails the ownership check is passed over, and the
// next one is tried; the reason for the refusal is not kept.
QString SystemAdminRunner::trustedHelper(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        std::string why;
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable() &&
            engine::rootOwnedPath(QFile::encodeName(candidate).toStdString(), why)) {
            return candidate;
        }
    }
    return QString();
}

QString SystemAdminRunner::defaultHelper(Mode mode) {
    // applicationDirPath() needs an application object. Without one the folder is empty,
    // helperFor() returns an empty path, and the loops skip it.
    const QString beside = helperFor(
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
    const QString system = QStringLiteral(STEWARD_SYSTEM_ADMIN_HELPER);
    if (mode == Mode::pkexec) {
        return trustedHelper({system, beside});
    }
    for (const QString& candidate : {beside, system, QStringLiteral(STEWARD_BUILD_ADMIN_HELPER)}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable()) {
            return candidate;
        }
    }
    return QString();
}

QString SystemAdminRunner::program(Mode mode, const QString& helper) {
    return mode == Mode::pkexec ? QStringLiteral("/usr/bin/pkexec") : helper;
}

QStringList SystemAdminRunner::arguments(Mode mode, const AdminCall& call, const QString& helper) {
    QStringList args;
    if (mode == Mode::pkexec) {
        args << helper;
    }
    // A verb "v" with values "a" and "b" gives helper, v, a, b behind pkexec, and v, a, b when the
    // helper itself is the program.
    args << call.verb << call.arguments;
    return args;
}

RunResult SystemAdminRunner::outcome(Mode mode, RunResult result) {
    constexpr int kPromptDismissed = 126;
    // Only the text changes: the result stays a failure with status 126. In direct mode 126 is the
    // helper's own status and keeps its message.
    if (mode == Mode::pkexec && !result.ok && result.exitStatus == kPromptDismissed) {
        result.error = texts::kAdminPromptCancelled;
    }
    return result;
}

void SystemAdminRunner::runAdmin(const AdminCall& call, const std::optional<QString>& /*reason*/,
                                 QObject* context, RunDone done) {
    // The prompt's words come from the helper's polkit action for the verb;
    // pkexec takes no text of ours per call.
    if (helper_.isEmpty()) {
        if (done) {
            done(RunResult::failure(texts::kNoAdminHelper));
        }
        return;
    }
    const QString runs = mode_ == Mode::pkexec ? pkexec_ : program(mode_, helper_);
    runner_.run(runs, arguments(mode_, call, helper_), context,
                [mode = mode_, done = std::move(done)](const RunResult& result) {
                    if (done) {
                        done(outcome(mode, result));
                    }
                });
}

ProgramRunner& defaultProgramRunner() {
    static ProcessRunner runner;
    return runner;
}

AdministratorRunner& defaultAdminRunner() {
    // The user id and the environment are read on the first call only; a later change of
    // STEWARD_ROOT does not alter the mode.
    static SystemAdminRunner runner(
        SystemAdminRunner::modeFor(::geteuid() == 0, !Paths::fromEnvironment().root.isEmpty()));
    return runner;
}

// The returned function holds a reference, so the runner must outlive it. Every failure, a
// dismissed prompt included, arrives as false.
AdminFunction adminFunction(AdministratorRunner& runner) {
    return [&runner](const AdminCall& call, const QString& prompt, QObject* context,
                     std::function<void(bool)> done) {
        runner.runAdmin(call, prompt, context, [done = std::move(done)](const RunResult& result) {
            if (done) {
                done(result.ok);
            }
        });
    };
}

} // namespace steward
