/*
 * Checks the runners that start programs, mostly with real shell scripts, and the recording runner
 * that stands in for the administrator one. A run takes a context object and a callback, and its
 * RunResult arrives through the event loop, so the tests must spin that loop until an answer is
 * stored. Destroying the context first means the callback is not called. The administrator tests
 * cover how the command line is built, which helper file is accepted and how a failure is worded.
 * Where a helper or pkexec has to run, a script in a temporary folder takes its place.
 */
#include "Protection/ProgramRunners.h"
#include "Protection/RecordingRunners.h"
#include "Protection/Texts.h"

#include <QTest>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace steward;

namespace {

// Runs the program for real and spins the event loop until it answers.
std::optional<RunResult> runNow(ProgramRunner& runner, const QString& program,
                                const QStringList& args) {
    std::optional<RunResult> result;
    QObject context;
    runner.run(program, args, &context, [&](const RunResult& r) { result = r; });
    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions returning
    // void. After 20 seconds without an answer the result is returned empty, so callers must check
    // it before reading it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    return result;
}

// The runner is local, which works because runNow does not return until the answer is in or the
// wait has run out.
std::optional<RunResult> sh(const QString& script) {
    ProcessRunner runner;
    return runNow(runner, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

} // namespace

TEST(ProgramRunners, ProgramRunnerOutcomes) {
    struct Row {
        const char* script;
        bool ok;
        QString text; // output when ok, failure text otherwise
        std::optional<int> status;
    };
    // Output and error text lose their outer whitespace but keep inner line breaks, as in "two
    // lines\n of it". A failure is worded from standard error; when that is blank the text is
    // "exit" and the number, even if standard output held something. Noise on standard error does
    // not spoil a success, and the byte \377, which is not valid UTF-8, becomes U+FFFD.
    const std::vector<Row> rows = {
        {"printf 'ok\\n'", true, QStringLiteral("ok"), 0},
        {"printf '  two words \\n\\n'; printf 'noise' >&2", true, QStringLiteral("two words"), 0},
        {"exit 3", false, QStringLiteral("exit 3"), 3},
        {"printf 'out'; exit 1", false, QStringLiteral("exit 1"), 1},
        {"printf 'bad\\n' >&2; exit 1", false, QStringLiteral("bad"), 1},
        {"printf ' \\n two lines\\n of it \\n\\n' >&2; exit 1", false,
         QStringLiteral("two lines\n of it"), 1},
        {"printf ' \\n\\t' >&2; exit 4", false, QStringLiteral("exit 4"), 4},
        {"printf 'a\\377b'", true, QStringLiteral("a\uFFFDb"), 0},
        // Killed: no exit status, the signal's number in the text.
        {"kill -9 $$", false, QStringLiteral("exit 9"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        const auto result = sh(QString::fromUtf8(row.script));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok, row.ok);
        // Each row has one text column, so the outcome decides which field it is compared with.
        EXPECT_EQ(row.ok ? result->output : result->error, row.text);
        EXPECT_EQ(result->exitStatus, row.status);
    }
}

TEST(ProgramRunners, ManyMegabytesOnStandardErrorDoNotStall) {
    // tr turns six million zero bytes into x on standard error. A pipe holds far less than that,
    // so if nobody drained it tr would block, the echo would never run and the wait would time
    // out.
    const auto result = sh(QStringLiteral("head -c 6000000 /dev/zero | tr '\\0' x >&2; echo done"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->output, QStringLiteral("done"));
}

TEST(ProgramRunners, AProgramThatCannotStartFails) {
    ProcessRunner runner;
    const auto result = runNow(runner, QStringLiteral("/nonexistent/program"), {});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    // Only the presence of a text is checked, not its wording. There is no exit status to build
    // one from, since the program never ran.
    EXPECT_FALSE(result->error.isEmpty());
}

TEST(ProgramRunners, NoAnswerAfterTheCallerIsGone) {
    ProcessRunner runner;
    bool called = false;
    auto context = std::make_unique<QObject>();
    runner.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.2")},
               context.get(), [&](const RunResult&) { called = true; });
    // The context goes while the shell is still sleeping and before the event loop has run again,
    // so the end of that run finds no caller.
    context.reset();
    // A second run that finishes later proves the first one has finished too.
    const auto later = sh(QStringLiteral("sleep 0.4"));
    ASSERT_TRUE(later);
    // Handles whatever is still queued, so that a late callback would show up before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(ProgramRunners, TimeLimitStopsTheProgram) {
    // The limit of 200 ms is far below the script's 10 seconds, and those are below the 20 seconds
    // runNow waits. A runner that ignored its limit would therefore report a success and fail the
    // check below, not just run out of waiting time.
    ProcessRunner runner(std::chrono::milliseconds(200));
    const auto result = runNow(runner, QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("sleep 10")});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, texts::kAdminTimedOut);
}

TEST(ProgramRunners, AdministratorCall) {
    using Mode = SystemAdminRunner::Mode;
    // pkexec is chosen only when both flags are false; either one alone is enough for a direct
    // run.
    EXPECT_EQ(SystemAdminRunner::modeFor(false, false), Mode::pkexec);
    EXPECT_EQ(SystemAdminRunner::modeFor(true, false), Mode::direct);
    EXPECT_EQ(SystemAdminRunner::modeFor(false, true), Mode::direct);
    const AdminCall call{QStringLiteral("enroll"), {QStringLiteral("a b"), QStringLiteral("c")}};
    // pkexec runs the helper (its polkit action for the verb words the
    // prompt); directly, the helper is the program.
    const QString helper = QStringLiteral("/usr/libexec/steward/steward-admin");
    EXPECT_EQ(SystemAdminRunner::program(Mode::pkexec, helper), QStringLiteral("/usr/bin/pkexec"));
    // The helper's path comes first because pkexec takes the program to run as its first argument.
    // "a b" stays one list element, so no quoting is needed.
    EXPECT_EQ(SystemAdminRunner::arguments(Mode::pkexec, call, helper),
              (QStringList{helper, QStringLiteral("enroll"), QStringLiteral("a b"),
                           QStringLiteral("c")}));
    EXPECT_EQ(SystemAdminRunner::program(Mode::direct, helper), helper);
    EXPECT_EQ(SystemAdminRunner::arguments(Mode::direct, call, helper),
              (QStringList{QStringLiteral("enroll"), QStringLiteral("a b"), QStringLiteral("c")}));
    // Program arguments are C strings that end at the first NUL, so a value holding one could not
    // be passed on whole.
    EXPECT_TRUE(runners::holdsNul(QStringLiteral("a") + QChar(u'\0')));
    EXPECT_FALSE(runners::holdsNul(QStringLiteral("a")));
}

TEST(ProgramRunners, TheHelperIsFoundBesideAnInstalledProgramOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // The bin folder exists but has no helper near it, and an empty program folder likewise gives
    // an empty path and not some default place.
    EXPECT_EQ(SystemAdminRunner::helperFor(bin), QString());
    EXPECT_EQ(SystemAdminRunner::helperFor(QString()), QString());
    // Reached from bin as ../libexec/steward/steward-admin. The final check compares with this
    // exact string, so the path found must not keep the ".." step.
    const QString helper = dir.filePath(QStringLiteral("libexec/steward/steward-admin"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(helper).path()));
    QFile file(helper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    EXPECT_EQ(SystemAdminRunner::helperFor(bin), QString()) << "not executable";
    // Nothing but the permissions changes between the two checks, so the execute bit alone decides
    // whether the file counts.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(SystemAdminRunner::helperFor(bin), helper);
}

// pkexec starts only a helper nobody but root can change: a copy in a folder
// of the person's (a self-updated app's, a build tree's) is never run as root.
TEST(ProgramRunners, PkexecRunsOnlyAHelperRootAloneCanChange) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("steward-admin"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // Made executable so that a missing execute bit cannot be the reason for the empty answer
    // below.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(SystemAdminRunner::trustedHelper({own}), QString());
    EXPECT_EQ(SystemAdminRunner::trustedHelper({QStringLiteral("/nonexistent/steward-admin")}),
              QString());
    // A program of the system's own stands in for the installed helper.
    if (QFileInfo(QStringLiteral("/usr/bin/true")).ownerId() == 0) {
        // The person's own copy comes first in the list and must be passed over, not end the
        // search.
        EXPECT_EQ(SystemAdminRunner::trustedHelper({own, QStringLiteral("/usr/bin/true")}),
                  QStringLiteral("/usr/bin/true"));
    }
}

TEST(ProgramRunners, DirectAdministratorRunPassesEachValueAsOneArgument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString helper = dir.filePath(QStringLiteral("helper"));
    QFile file(helper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Prints the number of arguments, then each one as |[value]. The brackets make an empty value
    // visible as |[] and keep the blanks of "  spaced  " away from the ends of the output, where
    // the runner trims.
    file.write("#!/bin/sh\nprintf '%s' \"$#\"; for a; do printf '|[%s]' \"$a\"; done\n");
    // Closing writes out the buffered bytes, and Linux refuses to execute a file that is still
    // open for writing.
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Each of these would change if a shell parsed it again: quotes, command substitution,
    // separators, a wildcard, outer blanks and an empty value. The last one checks that text
    // beyond ASCII arrives intact.
    const QStringList values = {
        QStringLiteral("O'Hara"), QStringLiteral("$(id) `id`"), QStringLiteral("a;b|c&d"),
        QStringLiteral("*"),      QStringLiteral("  spaced  "), QString(),
        QStringLiteral("ü ’ 😀"),
    };
    SystemAdminRunner runner(SystemAdminRunner::Mode::direct, helper);
    std::optional<RunResult> result;
    QObject context;
    runner.runAdmin(AdminCall{QStringLiteral("enroll"), values}, QStringLiteral("why"), &context,
                    [&](const RunResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    ASSERT_TRUE(result->ok) << result->error.toStdString();
    // The verb counts as an argument too, so seven values give 8|[enroll] followed by the values
    // in order. The reason "why" must not appear among them.
    QString expected = QString::number(values.size() + 1) + QStringLiteral("|[enroll]");
    for (const QString& value : values) {
        expected += QStringLiteral("|[") + value + QLatin1Char(']');
    }
    EXPECT_EQ(result->output, expected.trimmed());
}

// A dismissed administrator prompt is said as such; every other failure of
// pkexec or the helper keeps its own words.
TEST(ProgramRunners, ADismissedPromptSaysNothingChanged) {
    using Mode = SystemAdminRunner::Mode;
    struct Row {
        const char* name;
        Mode mode;
        const char* script; // pkexec's stand-in, or the helper itself when run directly
        QString error;
    };
    // Exit status 126 is how pkexec reports a dismissed prompt, so it gets the fixed text only in
    // pkexec mode. The same status from a helper run directly keeps what was written on standard
    // error, as do 127 and the helper's own 2.
    const std::vector<Row> rows = {
        {"pkexec dismissed", Mode::pkexec,
         "printf 'Error executing command as another user: Request dismissed\\n' >&2; exit 126",
         texts::kAdminPromptCancelled},
        {"pkexec not authorised", Mode::pkexec,
         "printf 'Error executing command as another user: Not authorized\\n' >&2; exit 127",
         QStringLiteral("Error executing command as another user: Not authorized")},
        {"the helper refused", Mode::pkexec,
         "printf 'The waiting period must be a whole number.\\n' >&2; exit 2",
         QStringLiteral("The waiting period must be a whole number.")},
        {"126 from a helper run directly", Mode::direct, "printf 'cannot execute\\n' >&2; exit 126",
         QStringLiteral("cannot execute")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("program"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\n") + row.script + '\n');
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // In pkexec mode the script replaces pkexec itself and the helper path is merely an
        // argument it ignores. In direct mode the script is the helper.
        SystemAdminRunner runner =
            row.mode == Mode::pkexec
                ? SystemAdminRunner(row.mode, QStringLiteral("/usr/libexec/steward/steward-admin"),
                                    program)
                : SystemAdminRunner(row.mode, program);
        std::optional<RunResult> result;
        QObject context;
        runner.runAdmin(AdminCall{QStringLiteral("install"), {}}, std::nullopt, &context,
                        [&](const RunResult& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, row.error);
    }
}

TEST(ProgramRunners, RecordingRunnerAnswersWhenTold) {
    // Starts no program: it notes each call and holds the callback until answer() is called,
    // unless an answer was queued beforehand.
    RecordingAdminRunner runner;
    QStringList answers;
    auto context = std::make_unique<QObject>();
    runner.runAdmin(AdminCall{QStringLiteral("one"), {}}, std::nullopt, context.get(),
                    [&](const RunResult& r) { answers << r.output; });
    // The queued answer goes to the next call, "two", and not to "one", which is already waiting.
    runner.queueAnswer(RunResult::success(QStringLiteral("at once")));
    runner.runAdmin(AdminCall{QStringLiteral("two"), {}}, QStringLiteral(""), context.get(),
                    [&](const RunResult& r) { answers << r.output; });
    // No event loop has run since the call, so a queued answer must be delivered inside runAdmin
    // itself.
    EXPECT_EQ(answers, QStringList{QStringLiteral("at once")});
    EXPECT_EQ(runner.waiting(), 1);
    ASSERT_EQ(runner.calls().size(), 2);
    // Calls are recorded whether or not they have been answered. A missing reason stays distinct
    // from an empty one: nullopt for the first call, an empty string for the second.
    EXPECT_EQ(runner.calls()[0].reason, std::nullopt);
    EXPECT_EQ(runner.calls()[1].reason, QString());

    runner.runAdmin(AdminCall{QStringLiteral("three"), {}}, std::nullopt, context.get(),
                    [&](const RunResult& r) { answers << r.output; });
    // Two calls are waiting here, "one" and "three"; each answer() uses up one of them.
    EXPECT_TRUE(runner.answer(RunResult::success(QStringLiteral("first"))));
    context.reset();
    // Still true, because a call was waiting, but its context is gone and the text never reaches
    // the list. The next answer() finds nothing waiting and returns false.
    EXPECT_TRUE(runner.answer(RunResult::success(QStringLiteral("dropped"))));
    EXPECT_FALSE(runner.answer(RunResult::success(QString())));
    EXPECT_EQ(answers, (QStringList{QStringLiteral("at once"), QStringLiteral("first")}));
}
