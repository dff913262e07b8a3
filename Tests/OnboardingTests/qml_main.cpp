// Runs the onboarding screens' Qt Quick tests offscreen against the linked-in
// Steward QML module. Each test builds its world through `rig`: either an
// engine and an account store whose commands and requests the test answers
// itself, or the real protection service installed by its own scripts in a
// sandbox root and the real development backend on loopback.
#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "DesignSystem/Brand/BrandFonts.h"
#include "Protection/DeviceName.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "Shell/AppStores.h"
#include "StewardKit/PartnerSecret.h"
#include "Update/Updater.h"

#include "BackendProcess.h"
#include "QuickTestMain.h"
#include "ScriptedBackend.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace steward;
using namespace steward::test;

namespace {

// Everything the app logs while the tests run.
QStringList gLog;
QMutex gLogMutex;
QtMessageHandler gPrevious = nullptr;
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&gLogMutex);
        gLog.append(text);
    }
    if (gPrevious) {
        gPrevious(type, context, text);
    }
}

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Catches the web pages the screens open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

class Rig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* engine READ engine NOTIFY changed)
    Q_PROPERTY(QObject* accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QObject* circle READ circle NOTIFY changed)
    Q_PROPERTY(QObject* updater READ updater NOTIFY changed)

public:
    explicit Rig(UrlCatcher& urls) : urls_(urls) {}
    ~Rig() override { clear(); }

    QObject* engine() const { return engine_.get(); }
    QObject* accounts() const { return accounts_; }
    QObject* circle() const { return circle_.get(); }
    QObject* updater() const { return updater_.get(); }

    // A fresh world. "recorded": nothing runs, the test answers every
    // command and request. "real": the protection service's own scripts in
    // a sandbox root and the development backend.
    Q_INVOKABLE void reset(const QString& kind, bool signedIn = false) {
        clear();
        root_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root_->path());
        QSettings().clear();
        // The model the firmware would name, so labels do not depend on this machine.
        QSettings().setValue(DeviceName::kModelKey, QStringLiteral("ThinkPad X1"));
        urls_.opened.clear();
        QProcessEnvironment env;
        env.insert(QStringLiteral("STEWARD_ROOT"), root_->path());
        if (kind == QLatin1String("real")) {
            env.insert(QStringLiteral("STEWARD_ENGINE_DIR"),
                       QStringLiteral(STEWARD_TEST_ENGINE_DIR));
        } else {
            env.insert(QStringLiteral("STEWARD_ENGINE_DIR"), root_->filePath("engine"));
        }
        paths_ = Paths::fromEnvironment(env, root_->filePath("home"), root_->filePath("bin"));
        QDir().mkpath(paths_.homeDir);
        QDir().mkpath(paths_.stateDir);
        // Password and token files go to a private folder of the sandbox.
        QDir().mkpath(root_->filePath("run"));
        QFile::setPermissions(root_->filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", root_->filePath("run").toLocal8Bit());

        if (kind == QLatin1String("real")) {
            qputenv("STEWARD_ROOT", root_->path().toLocal8Bit());
            if (!server_) {
                server_ = std::make_unique<backendtest::BackendProcess>(
                    std::vector<std::string>{"--seed"});
            }
            const BackendConfig config{QString::fromStdString(server_->keys()["url"]),
                                       QString::fromStdString(server_->key())};
            programs_ = std::make_unique<ProcessRunner>();
            admin_ = std::make_unique<SystemAdminRunner>(SystemAdminRunner::Mode::direct);
            engine_ = std::make_unique<Engine>(paths_, clock_, *programs_, *admin_);
            engine_->setBackend(config);
            transport_ = std::make_unique<QtHttpTransport>();
            vault_ = std::make_unique<MemoryVault>();
            settings_ = std::make_unique<QSettings>();
            AccountStoreDeps deps;
            deps.transport = transport_.get();
            deps.vault = vault_.get();
            deps.scheduler = &clock_;
            deps.settings = settings_.get();
            deps.claimDevice = protectionDeviceClaim(paths_, adminFunction(*admin_));
            ownedAccounts_ = std::make_unique<AccountStore>(config, deps);
            accounts_ = ownedAccounts_.get();
        } else {
            qunsetenv("STEWARD_ROOT");
            recordingAdmin_ = std::make_unique<RecordingAdminRunner>();
            recordingPrograms_ = std::make_unique<RecordingProgramRunner>();
            engine_ =
                std::make_unique<Engine>(paths_, clock_, *recordingPrograms_, *recordingAdmin_);
            accountRig_ = std::make_unique<AccountRig>();
            accountRig_->stateFolder = paths_.stateDir;
            signedIn ? accountRig_->makeSignedIn() : accountRig_->make();
            accounts_ = accountRig_->store.get();
        }
        circle_ = std::make_unique<CircleStore>(accounts_);
        updater_ = std::make_unique<IdleUpdater>();
        engine_->refresh();
        emit changed();
    }

    // ---- the recorded world --------------------------------------------------
    Q_INVOKABLE int adminCalls() const {
        return recordingAdmin_ ? int(recordingAdmin_->calls().size()) : 0;
    }
    Q_INVOKABLE QString adminCommand(int i) const {
        if (!recordingAdmin_) {
            return QString();
        }
        const AdminCall call = recordingAdmin_->calls().value(i).call;
        return (QStringList{call.verb} + call.arguments).join(QLatin1Char(' '));
    }
    // Answers the oldest command still running; `installs` leaves the
    // service's marker behind as a finished installation does.
    Q_INVOKABLE bool answerAdmin(bool ok, const QString& error = QString(), bool installs = false) {
        if (installs) {
            QDir().mkpath(QFileInfo(paths_.serviceUnit).path());
            QFile marker(paths_.serviceUnit);
            marker.open(QIODevice::WriteOnly);
        }
        return recordingAdmin_ && recordingAdmin_->answer(ok ? RunResult::success(QString())
                                                             : RunResult::failure(error));
    }
    Q_INVOKABLE int requests() const {
        return accountRig_ ? int(accountRig_->transport.calls.size()) : 0;
    }
    Q_INVOKABLE int unanswered() const {
        return accountRig_ ? accountRig_->transport.unanswered() : 0;
    }
    Q_INVOKABLE QString nextPath() { return accountRig_->transport.next().path(); }
    Q_INVOKABLE QVariantMap nextBody() {
        return accountRig_->transport.next().json().toVariantMap();
    }
    Q_INVOKABLE void answer(int status, const QVariantMap& body) {
        accountRig_->transport.next().reply(status, QJsonObject::fromVariantMap(body));
    }
    Q_INVOKABLE QVariantMap authReply() const {
        return test::authReply("access-7", "refresh-7").toVariantMap();
    }
    // Runs the account store's session check, as the app does at start.
    Q_INVOKABLE void checkSession() {
        accounts_->confirmSignedIn(nullptr, [](bool) {});
    }

    // Key presses carrying text no key of the test keyboard has (letters
    // beyond ASCII), sent to the window with the focus as a keyboard would.
    Q_INVOKABLE void typeText(const QString& text) {
        // Sent as events rather than through the test library's key helpers:
        // those take the application for a widget one when the widgets
        // library is linked in, and this one is not.
        QWindow* window = QGuiApplication::focusWindow();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &release);
        }
        QCoreApplication::processEvents();
    }

    // ---- settings and pages --------------------------------------------------
    Q_INVOKABLE QString termsVersion() const {
        return QSettings().value(QStringLiteral("termsAcceptedVersion")).toString();
    }
    Q_INVOKABLE void setTermsVersion(const QString& version) {
        QSettings().setValue(QStringLiteral("termsAcceptedVersion"), version);
    }
    Q_INVOKABLE QStringList openedUrls() const { return urls_.opened; }

    // ---- the real world ------------------------------------------------------
    Q_INVOKABLE QString stateText(const QString& name) const {
        return readText(paths_.stateFile(name));
    }
    Q_INVOKABLE QString modeFile() const { return readText(paths_.modeFile); }
    Q_INVOKABLE bool partnerPasswordIs(const QString& password) const {
        const auto secret = PartnerSecret::fromFileContents(
            readText(paths_.stateFile(QStringLiteral("partner.hash"))));
        return secret && secret->verify(password);
    }
    Q_INVOKABLE bool passwordFilesLeft() const {
        return !QDir(root_->filePath("run"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty();
    }
    Q_INVOKABLE QString sandboxRoot() const { return root_ ? root_->path() : QString(); }
    // Sign-ups in the real backend need addresses no earlier run used.
    Q_INVOKABLE QString freshAddress(const QString& name) {
        return name + QLatin1Char('.') + QString::number(++addresses_) + QLatin1Char('.') +
               QString::number(QCoreApplication::applicationPid()) + QStringLiteral("@example.org");
    }

    // Reads the signed-in owner's circle from the backend; `circleRead`
    // follows with the labels of the devices the owner owns.
    Q_INVOKABLE void readCircle() {
        circle_->refresh([this] {
            QStringList labels;
            for (const CircleDevice& d : circle_->devices()) {
                if (d.ownerID && *d.ownerID == accounts_->userID()) {
                    labels << d.label;
                }
            }
            emit circleRead(labels);
        });
    }

    // Lines of any log that mention a text: the app's own messages, the
    // protection service's logs in the sandbox and the backend's output.
    // The service's message log is not one of them: it is the activity the
    // circle and the user read, where the steward's enrolment names them.
    Q_INVOKABLE QStringList logsMentioning(const QString& text) const {
        QStringList hits;
        {
            QMutexLocker lock(&gLogMutex);
            for (const QString& line : gLog) {
                if (line.contains(text)) {
                    hits << QStringLiteral("app: ") + line;
                }
            }
        }
        if (root_) {
            QDirIterator it(root_->path(), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (QFileInfo(path).fileName() == QLatin1String("messages.log")) {
                    continue;
                }
                for (const QString& line : readText(path).split(QLatin1Char('\n'))) {
                    if (line.contains(text)) {
                        hits << path + QStringLiteral(": ") + line;
                    }
                }
            }
        }
        if (server_) {
            for (const std::string& part : {server_->logText(), server_->stdoutText()}) {
                for (const QString& line : QString::fromStdString(part).split(QLatin1Char('\n'))) {
                    if (line.contains(text)) {
                        hits << QStringLiteral("backend: ") + line;
                    }
                }
            }
        }
        return hits;
    }

signals:
    void changed();
    void circleRead(const QStringList& labels);

private:
    void clear() {
        updater_.reset();
        circle_.reset();
        ownedAccounts_.reset();
        accountRig_.reset();
        accounts_ = nullptr;
        engine_.reset();
        recordingAdmin_.reset();
        recordingPrograms_.reset();
        admin_.reset();
        programs_.reset();
        transport_.reset();
        vault_.reset();
        settings_.reset();
        root_.reset();
    }

    UrlCatcher& urls_;
    std::unique_ptr<QTemporaryDir> root_;
    Paths paths_;
    VirtualScheduler clock_;
    std::unique_ptr<RecordingAdminRunner> recordingAdmin_;
    std::unique_ptr<RecordingProgramRunner> recordingPrograms_;
    std::unique_ptr<ProcessRunner> programs_;
    std::unique_ptr<SystemAdminRunner> admin_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<AccountRig> accountRig_;
    std::unique_ptr<QtHttpTransport> transport_;
    std::unique_ptr<MemoryVault> vault_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<AccountStore> ownedAccounts_;
    std::unique_ptr<CircleStore> circle_;
    std::unique_ptr<Updater> updater_;
    AccountStore* accounts_ = nullptr;
    std::unique_ptr<backendtest::BackendProcess> server_;
    int addresses_ = 0;
};

class Setup : public QuickTestSetup {
public:
    Setup() {
        useBrandFonts();
        expose(QStringLiteral("rig"), &rig_);
    }
    ~Setup() override {
        for (const char* scheme : {"https", "http"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }

    void applicationAvailable() override {
        QuickTestSetup::applicationAvailable();
        for (const char* scheme : {"https", "http"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls_, "open");
        }
        gPrevious = qInstallMessageHandler(capture);
    }

private:
    UrlCatcher urls_;
    Rig rig_{urls_};
};

std::unique_ptr<QuickTestSetup> steward::test::quickTestSetup() {
    return std::make_unique<Setup>();
}

#include "qml_main.moc"
