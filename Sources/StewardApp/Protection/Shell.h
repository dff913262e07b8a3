#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace steward {

// The outcome of running a program: its trimmed standard output, or the
// user-facing text of its failure (its standard error, "exit " and the status,
// or the system's reason it could not start).
struct RunResult {
    bool ok = false;
    QString output;
    QString error;

    static RunResult success(QString output) { return {true, std::move(output), {}}; }
    static RunResult failure(QString message) { return {false, {}, std::move(message)}; }
};
using RunDone = std::function<void(const RunResult&)>;

// The app's only ways of starting other programs. Both are asynchronous:
// `done` runs later on the calling thread, and only while `context` still
// exists, so nothing calls back into an object that is gone.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // Starts `program` (an absolute path) with `arguments` passed verbatim; no
    // shell is involved.
    virtual void run(const QString& program, const QStringList& arguments, QObject* context,
                     RunDone done) = 0;
};

class AdministratorRunner {
public:
    virtual ~AdministratorRunner() = default;
    // Runs one POSIX shell command line as the administrator. `reason`, when
    // given, is what the authorisation prompt should say.
    virtual void runAdmin(const QString& command, const std::optional<QString>& reason,
                          QObject* context, RunDone done) = 0;
};

namespace shell {

// A value as exactly one shell word: wrapped in single quotes, each single
// quote inside written as '\''. Only for values without NUL characters (see
// holdsNul): a command line cannot carry them.
QString singleQuoted(const QString& value);
bool holdsNul(const QString& value);

// Standard output trimmed of white space and line breaks at both ends; bytes
// that are not UTF-8 become U+FFFD.
QString decodeOutput(const QByteArray& bytes);
// The failure text of a program that ended with `status`: its standard error
// as it is, or "exit " and the status when it wrote nothing there.
QString failureText(const QByteArray& standardError, int status);

} // namespace shell

// Runs programs with QProcess. Both output streams are drained while the
// program runs, so a chatty program never stalls on a full pipe. A run still
// going when the runner is destroyed is stopped.
class ProcessRunner final : public ProgramRunner {
public:
    // With a time limit, a program still running when it passes is stopped
    // and the run fails.
    explicit ProcessRunner(std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
    ~ProcessRunner() override;

    void run(const QString& program, const QStringList& arguments, QObject* context,
             RunDone done) override;

private:
    std::optional<std::chrono::milliseconds> timeLimit_;
    QObject owner_; // parent of the running processes
};

// Runs administrator commands on this system: through pkexec (the desktop's
// authorisation prompt) for a normal user, directly for root and for a
// sandbox root, where the protection service runs as the user. The command
// goes to /bin/sh -c as one argument; its values are already single-quoted.
// An installed app carries its own helper for pkexec, named by its polkit
// action, so the prompt says what Steward is about to do; without it (a
// development build) pkexec runs /bin/sh and words the prompt itself.
class SystemAdminRunner final : public AdministratorRunner {
public:
    enum class Mode { pkexec, direct };

    static constexpr std::chrono::seconds kTimeLimit{1800};
    // Where an installed app keeps the helper, from its program's folder.
    static inline const QString kHelperFromProgram =
        QStringLiteral("../libexec/steward/steward-admin");

    // `helper`: the installed helper's path, empty for none.
    explicit SystemAdminRunner(Mode mode, QString helper = QString());
    // pkexec unless running as root or with a sandbox root.
    static Mode modeFor(bool isRoot, bool sandboxed);
    // The installed helper beside the program in `programDir`, if there.
    static QString helperFor(const QString& programDir);

    // The program and arguments one command runs with.
    static QString program(Mode mode);
    static QStringList arguments(Mode mode, const QString& command,
                                 const QString& helper = QString());

    void runAdmin(const QString& command, const std::optional<QString>& reason, QObject* context,
                  RunDone done) override;

private:
    Mode mode_;
    QString helper_;
    ProcessRunner runner_;
};

// The runners the app uses when none is handed in.
ProgramRunner& defaultProgramRunner();
AdministratorRunner& defaultAdminRunner();

// An administrator runner as a plain function for callers that only need to
// know whether the command ran and exited 0 (the account store's device
// claim); `prompt` is the reason shown.
using AdminFunction = std::function<void(const QString& command, const QString& prompt,
                                         QObject* context, std::function<void(bool ok)> done)>;
AdminFunction adminFunction(AdministratorRunner& runner);

} // namespace steward
