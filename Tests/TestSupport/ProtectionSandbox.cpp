/*
 * Sets up the service in a temporary folder and lets a test act on it from two sides: through an
 * Engine on a virtual clock, and through the service's command-line tool run as a separate process
 * on the same root. reset() has to come first, as it makes the folder, clock, paths and engine
 * that the other calls use. The two clocks run apart: the tool is a real process, while the
 * engine's scheduler moves only through advance() and catchUp().
 */
#include "ProtectionSandbox.h"

#include <QDir>
#include <QFileInfo>

using namespace steward;
using namespace std::chrono_literals;

ProtectionSandbox::ProtectionSandbox(QObject* parent)
    : QObject(parent), admin_(SystemAdminRunner::Mode::direct) {
    // Set for the whole process, before reset() makes an engine.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(secrets_.path()));
}

ProtectionSandbox::~ProtectionSandbox() {
    stopResolver();
    engine_.reset();
}

// The daemon and the engine go before the folder and the scheduler they work with are replaced.
void ProtectionSandbox::reset() {
    stopResolver();
    engine_.reset();
    ready_ = false;
    emit readyChanged();
    dir_ = std::make_unique<QTemporaryDir>();
    scheduler_ = std::make_unique<VirtualScheduler>(QDateTime::currentDateTimeUtc());
    const QString root = dir_->filePath(QStringLiteral("root"));
    qputenv("STEWARD_ROOT", QFile::encodeName(root));
    QDir().mkpath(root);
    QDir().mkpath(dir_->filePath(QStringLiteral("home")));
    const QString engineCopy = dir_->filePath(QStringLiteral("engine"));
    // The target does not exist yet in the fresh folder, so cp makes it the copy itself; into an
    // existing folder it would put the source one level deeper. -a keeps modes and links.
    QProcess::execute(QStringLiteral("/bin/cp"),
                      {QStringLiteral("-a"), QStringLiteral(STEWARD_TEST_ENGINE_DIR), engineCopy});

    QProcessEnvironment env;
    env.insert(QStringLiteral("STEWARD_ROOT"), root);
    env.insert(QStringLiteral("STEWARD_ENGINE_DIR"), engineCopy);
    paths_ = Paths::fromEnvironment(env, dir_->filePath(QStringLiteral("home")),
                                    dir_->filePath(QStringLiteral("bin")));
    engine_ = std::make_unique<Engine>(paths_, *scheduler_, programs_, admin_);
    emit engineChanged();
    engine_->install({{BlockCategory::gambling}, 0, false, false}, QStringLiteral("steward pw"),
                     [this] {
                         // Watching starts before readyChanged is emitted, so a test that waits
                         // for `ready` finds the engine already watching.
                         engine_->startWatching();
                         ready_ = true;
                         emit readyChanged();
                     });
}

bool ProtectionSandbox::run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    // A timeout after 60 seconds, a crash and a nonzero exit code all count as failure, with the
    // program's standard error in the warning.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 p.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool ProtectionSandbox::toolVerb(const QStringList& arguments) {
    // The tool is taken from the sandbox's state folder, and --root with the sandbox's root goes
    // before the verb.
    return run(paths_.stateFile(QStringLiteral("steward-engine-tool")),
               QStringList{QStringLiteral("--root"), paths_.root} + arguments);
}

bool ProtectionSandbox::tick() {
    return toolVerb({QStringLiteral("tick")});
}

bool ProtectionSandbox::remote(const QStringList& arguments) {
    return toolVerb(arguments);
}

void ProtectionSandbox::advance(int milliseconds) {
    scheduler_->advance(std::chrono::milliseconds(milliseconds));
}

// With the virtual clock at 10:00:00 and the real one at 10:00:30 this advances 30 + 5 = 35
// seconds. When the virtual clock is ahead the difference is negative and becomes 0, so it moves
// by the 5 seconds alone and does not go back.
void ProtectionSandbox::catchUp() {
    const qint64 behind = scheduler_->now().msecsTo(QDateTime::currentDateTimeUtc());
    scheduler_->advance(std::chrono::milliseconds(std::max<qint64>(behind, 0)) + 5s);
}

QString ProtectionSandbox::lastInboxRequest() const {
    const QDir inbox(paths_.inboxDir());
    // QDir::Time puts the most recently modified file first. An empty inbox and a file that cannot
    // be opened both give an empty string.
    const QFileInfoList files = inbox.entryInfoList(QDir::Files, QDir::Time);
    if (files.isEmpty()) {
        return {};
    }
    QFile f(files.first().filePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool ProtectionSandbox::canResolve() {
    return test::DnsDaemon::canAsk();
}

// Reads the state folder of the current root, so it belongs after reset(), which stops the
// resolver.
bool ProtectionSandbox::startResolver() {
    return resolver_.start(QStringLiteral(STEWARD_TEST_DNS_BINARY), paths_.stateDir);
}

QString ProtectionSandbox::resolve(const QString& name) {
    return QString::fromUtf8(resolver_.ask(name));
}

void ProtectionSandbox::stopResolver() {
    resolver_.stop();
}
