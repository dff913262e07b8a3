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
// or the system's reason it could not start), and the status it exited with
// when it ran to its end.
struct RunResult {
    bool ok = false;
    QString output;
    QString error;
    std::optional<int> exitStatus;

    static RunResult success(QString output) { return {true, std::move(output), {}, 0}; }
    static RunResult failure(QString message) {
        return {false, {}, std::move(message), std::nullopt};
    }
    static RunResult exited(int status, QString message) {
        return {false, {}, std::move(message), status};
    }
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

// One run of the administrator helper: a verb from its closed set and the
// values it takes, each passed as one argument. Nothing is ever a command
// line.
struct AdminCall {
    QString verb;
    QStringList arguments;

    bool operator==(const AdminCall&) const = default;
};

class AdministratorRunner {
public:
    virtual ~AdministratorRunner() = default;
    // Runs one verb of the administrator helper as the administrator.
    // `reason`, when given, is what the authorisation prompt should say.
    virtual void runAdmin(const AdminCall& call, const std::optional<QString>& reason,
                          QObject* context, RunDone done) = 0;
};

namespace runners {

// Whether a value holds a NUL character, which no program argument can carry.
bool holdsNul(const QString& value);

// Standard output trimmed of white space and line breaks at both ends; bytes
// that are not UTF-8 become U+FFFD.
QString decodeOutput(const QByteArray& bytes);
// The failure text of a program that ended with `status`: its standard error
// trimmed of white space and line breaks at both ends, or "exit " and the
// status when it wrote nothing else there.
QString failureText(const QByteArray& standardError, int status);

} // namespace runners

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

// Runs the administrator helper on this system: through pkexec (the
// desktop's authorisation prompt) for a normal user, directly for root and
// for a sandbox root, where the protection service runs as the user. The
// helper takes the verb and its values as arguments and runs the service's
// own programs; its polkit action per verb says what that verb does.
// An installed app carries the helper beside it; a development build uses
// the build tree's.
class SystemAdminRunner final : public AdministratorRunner {
public:
    enum class Mode { pkexec, direct };

    static constexpr std::chrono::seconds kTimeLimit{1800};
    // Where an installed app keeps the helper, from its program's folder.
    static inline const QString kHelperFromProgram =
        QStringLiteral("../libexec/steward/steward-admin");

    // `helper`: the helper's path; empty for the one `defaultHelper` names.
    // `pkexec`: the program that asks for the password, pkexec itself unless
    // a test stands in for it.
    explicit SystemAdminRunner(Mode mode, QString helper = QString(),
                               QString pkexec = QStringLiteral("/usr/bin/pkexec"));
    // pkexec unless running as root or with a sandbox root.
    static Mode modeFor(bool isRoot, bool sandboxed);
    // The installed helper beside the program in `programDir`, if there.
    static QString helperFor(const QString& programDir);
    // The helper pkexec may start as root: the first of `candidates` that
    // nobody but root can change (the file and every folder above it);
    // empty when none is.
    static QString trustedHelper(const QStringList& candidates);
    // The helper this app uses. Through pkexec only one root can trust: the
    // system-wide install's (the path its polkit actions name), else the
    // one beside this program. Directly (root itself, a sandbox root) the
    // one beside this program, else the system-wide one, else the one of
    // the build tree it was built in.
    static QString defaultHelper(Mode mode);

    // The program and arguments one call runs with.
    static QString program(Mode mode, const QString& helper);
    static QStringList arguments(Mode mode, const AdminCall& call, const QString& helper);
    // What a run's outcome tells the person. pkexec exits 126 when the
    // person dismissed its prompt, and the helper never ran: that is said as
    // such, not as pkexec's own words. Anything else is the outcome as it is
    // (127, pkexec refusing the person, included).
    static RunResult outcome(Mode mode, RunResult result);

    void runAdmin(const AdminCall& call, const std::optional<QString>& reason, QObject* context,
                  RunDone done) override;

private:
    Mode mode_;
    QString helper_;
    QString pkexec_;
    ProcessRunner runner_;
};

// The runners the app uses when none is handed in.
ProgramRunner& defaultProgramRunner();
AdministratorRunner& defaultAdminRunner();

// An administrator runner as a plain function for callers that only need to
// know whether the call ran and exited 0 (the account store's device
// claim); `prompt` is the reason shown.
using AdminFunction = std::function<void(const AdminCall& call, const QString& prompt,
                                         QObject* context, std::function<void(bool ok)> done)>;
AdminFunction adminFunction(AdministratorRunner& runner);

} // namespace steward
