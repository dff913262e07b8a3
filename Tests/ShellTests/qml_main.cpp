// Runs the management window's Qt Quick tests offscreen against the linked-in
// Steward QML module. The engine is either the real one over a sandbox root
// where the protection service was installed by its own installer, or one
// whose administrator commands wait until the test answers them.
#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "StewardKit/PartnerSecret.h"
#include "Stills.h"
#include "Update/Updater.h"

#include "QuickTestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(StewardPlugin)

using namespace steward;

class ShellRig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* engine READ engine NOTIFY resetDone)
    Q_PROPERTY(QObject* updater READ updater NOTIFY resetDone)
    Q_PROPERTY(QObject* accounts READ accounts NOTIFY resetDone)
    Q_PROPERTY(QObject* circle READ circle NOTIFY resetDone)

public:
    QObject* engine() const {
        return realEngine_ ? realEngine_.get() : stage_ ? &stage_->engine() : nullptr;
    }
    QObject* updater() const { return stage_ ? &stage_->updater() : nullptr; }
    QObject* accounts() const { return stage_ ? &stage_->accounts() : nullptr; }
    QObject* circle() const { return stage_ ? &stage_->circle() : nullptr; }

    // Installed in appearance only; administrator commands wait for answerAdmin().
    Q_INVOKABLE void recorded() {
        drop();
        stage_ = std::make_unique<StillStage>();
        stage_->installProtection();
        stage_->engine().refresh();
        emit resetDone();
    }

    // The protection service installed by its own installer with `password`,
    // and the engine running its scripts for real.
    Q_INVOKABLE bool installReal(const QString& password) {
        drop();
        stage_ = std::make_unique<StillStage>();
        const Paths& paths = stage_->paths();
        QTemporaryDir pw;
        const QString pwFile = pw.filePath(QStringLiteral("pw"));
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(password.toUtf8()) < 0) {
            return false;
        }
        f.close();
        QFile additions(paths.additionsFile);
        additions.open(QIODevice::WriteOnly);
        additions.close();
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STEWARD_ROOT"), paths.root);
        install.setProcessEnvironment(env);
        install.start(QStringLiteral("/bin/bash"),
                      {QStringLiteral(STEWARD_TEST_ENGINE_DIR) + QStringLiteral("/install.sh"),
                       QStringLiteral("--password-file"), pwFile, QStringLiteral("--delay"),
                       QStringLiteral("0"), QStringLiteral("--categories"),
                       QStringLiteral("gambling"), QStringLiteral("--additions"),
                       paths.additionsFile});
        if (!install.waitForFinished(120000) || install.exitCode() != 0) {
            qWarning().noquote() << install.readAllStandardError();
            return false;
        }
        // The administrator helper finds the sandbox the way the app's does:
        // from the environment it inherits.
        qputenv("STEWARD_ROOT", QFile::encodeName(paths.root));
        realEngine_ = std::make_unique<Engine>(paths, clock_, programs_, admin_);
        realEngine_->refresh();
        emit resetDone();
        return realEngine_->installed();
    }

    // Writes a file of the service's state folder and reads the state again.
    Q_INVOKABLE void writeState(const QString& name, const QString& content) {
        stage_->writeStateFile(name, content.toUtf8());
        stage_->engine().refresh();
    }
    Q_INVOKABLE bool answerAdmin() {
        return stage_ && stage_->recordingAdmin().answer(RunResult::success(QString()));
    }
    // The waiting administrator command fails with `message`.
    Q_INVOKABLE bool failAdmin(const QString& message) {
        return stage_ && stage_->recordingAdmin().answer(RunResult::failure(message));
    }
    Q_INVOKABLE int adminCalls() const {
        return stage_ ? int(stage_->recordingAdmin().calls().size()) : 0;
    }
    Q_INVOKABLE bool verifies(const QString& password) const {
        QFile file(stage_->paths().stateFile(QStringLiteral("partner.hash")));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const auto secret = PartnerSecret::fromFileContents(QString::fromUtf8(file.readAll()));
        return secret && secret->verify(password);
    }
    Q_INVOKABLE QString lastEvent() const {
        const auto* e = qobject_cast<Engine*>(engine());
        return e && !e->messages().isEmpty() ? e->messages().first().event : QString();
    }

    // A folder of installed apps: a writer, and an entry that starts a shell,
    // which the engine refuses to block.
    Q_INVOKABLE QString applicationsFolder() {
        const QString folder = apps_.filePath(QStringLiteral("applications"));
        QDir().mkpath(folder);
        const auto write = [&folder](const char* name, const QByteArray& text) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(text);
            }
        };
        write("writer.desktop", "[Desktop Entry]\nType=Application\nName=Writer\nExec=writer %F\n");
        write("terminal.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal\nExec=/bin/bash\n");
        return folder;
    }

signals:
    void resetDone();

private:
    void drop() {
        realEngine_.reset();
        stage_.reset();
        qunsetenv("STEWARD_ROOT");
    }

    VirtualScheduler clock_;
    ProcessRunner programs_;
    SystemAdminRunner admin_{SystemAdminRunner::Mode::direct};
    std::unique_ptr<StillStage> stage_;
    std::unique_ptr<Engine> realEngine_;
    QTemporaryDir apps_;
};

class Setup : public test::QuickTestSetup {
public:
    Setup() { expose(QStringLiteral("rig"), &rig_); }

private:
    ShellRig rig_;
};

std::unique_ptr<test::QuickTestSetup> test::quickTestSetup() {
    return std::make_unique<Setup>();
}

#include "qml_main.moc"
