// Runs the Home section's Qt Quick tests offscreen against the linked-in
// Steward QML module: a real engine on a sandbox root, on virtual time, and
// an account store talking to the real development backend on loopback.
#include "BackendProcess.h"
#include "QuickTestMain.h"
#include "TestRoot.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "BackendClient/HttpTransport.h"
#include "BackendClient/SessionVault.h"
#include "Desktop/SchemeHandlers.h"
#include "Home/HomeRules.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"

#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A plugin in a statically linked QML module is registered only if something refers to it. This
// macro makes that reference, so the tests can import the module without a plugin file on disk.
Q_IMPORT_QML_PLUGIN(StewardPlugin)

using namespace steward;

namespace {

// No session is ever stored: the exercise runs signed out.
class NoVault final : public SessionVault {
public:
    // Answers before it returns, so whoever loads has the empty result at once, without a turn of
    // the event loop.
    void load(QObject*, std::function<void(std::optional<StoredSession>)> done) override {
        done(std::nullopt);
    }
    void save(const StoredSession&, QObject*, std::function<void(int)> done) override { done(0); }
    void clear() override {}
};

} // namespace

// Catches the links the app hands to the desktop.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // Found at run time by the name "open" passed to setUrlHandler. Renaming it, or making it a
    // plain method, would still compile, but links would no longer arrive here.
    void open(const QUrl& url) { opened.append(url.toString()); }
};

// The object the QML tests drive. Its three properties share one signal because reset replaces the
// objects behind them together. Before the first reset they read as null, and the methods that
// reach into the rig must not be called yet.
class Harness : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* engine READ engine NOTIFY rebuilt)
    Q_PROPERTY(QObject* accounts READ accounts NOTIFY rebuilt)
    Q_PROPERTY(QObject* circle READ circle NOTIFY rebuilt)

public:
    explicit Harness(LinkRecorder& links) : links_(links) {}

    QObject* engine() const { return rig_ ? rig_->engine.get() : nullptr; }
    QObject* accounts() const { return rig_ ? rig_->accounts.get() : nullptr; }
    QObject* circle() const { return rig_ ? rig_->circle.get() : nullptr; }

    // Gives a test a fresh rig, with no recorded links and phone links open. The backend process
    // is started once and kept, so a test should compare backendWins with an earlier reading and
    // not count on zero.
    Q_INVOKABLE void reset() {
        rig_.reset();
        links_.opened.clear();
        phoneLinksOpen(true);
        if (!server_) {
            server_ = std::make_unique<backendtest::BackendProcess>();
        }
        // The rig goes on the heap before the stores are built, because they keep pointers and
        // references to its members, whose addresses have to stay put.
        rig_ = std::make_unique<Rig>();
        AccountStoreDeps deps;
        deps.transport = &rig_->transport;
        deps.vault = &rig_->vault;
        deps.scheduler = &rig_->clock;
        deps.settings = &rig_->settings;
        rig_->accounts = std::make_unique<AccountStore>(
            BackendConfig{QString::fromStdString(server_->keys()["url"]),
                          QString::fromStdString(server_->key())},
            deps);
        rig_->circle = std::make_unique<CircleStore>(rig_->accounts.get());
        rig_->engine =
            std::make_unique<Engine>(rig_->root.paths(), rig_->clock, rig_->programs, rig_->admin);
        // Sent last, when the three objects exist, so a binding that rereads a property finds the
        // new one and not null.
        emit rebuilt();
    }
    Q_INVOKABLE void advance(int ms) { rig_->clock.advance(std::chrono::milliseconds(ms)); }

    // A healthy installed service, checked in just now.
    Q_INVOKABLE void install() {
        const Paths& p = rig_->root.paths();
        TestRoot::write(p.serviceUnit, "");
        TestRoot::write(p.hostsFile, "# STEWARD START\n0.0.0.0 a.test\n# STEWARD END\n");
        rig_->root.writeState(QStringLiteral("master-blocklist.txt"), "a.test\nb.test\n");
        // Stamped with the virtual clock and not the machine's, since the engine is built on that
        // clock and would otherwise see a check-in from another time.
        TestRoot::touch(rig_->root.state(QStringLiteral("heartbeat")), rig_->clock.now());
        QDir().mkpath(p.inboxDir());
        rig_->engine->refresh();
    }
    Q_INVOKABLE void pause(int fromNow, int toNow) {
        // Both offsets are seconds from virtual now, and a negative one lies in the past. At 1000,
        // pause(-60, 300) writes "940 1300".
        const qint64 now = rig_->clock.now().toSecsSinceEpoch();
        rig_->root.writeState(QStringLiteral("paused.until"), QByteArray::number(now + fromNow) +
                                                                  " " +
                                                                  QByteArray::number(now + toNow));
        rig_->engine->refresh();
    }
    // The requests dropped into the service's inbox, in no particular order.
    Q_INVOKABLE QStringList inbox() const {
        QStringList contents;
        const QDir dir(rig_->root.paths().inboxDir());
        for (const QString& name : dir.entryList(QDir::Files)) {
            contents.append(QString::fromUtf8(TestRoot::read(dir.filePath(name))));
        }
        return contents;
    }
    Q_INVOKABLE int localWins() const {
        return rig_->settings.value(QString::fromLatin1(home::kWinsKey), 0).toInt();
    }
    Q_INVOKABLE int unsentWins() const {
        return rig_->settings.value(QString::fromLatin1(home::kUnsentWinsKey), 0).toInt();
    }
    // Every win the development backend has recorded.
    Q_INVOKABLE int backendWins() const {
        // Asks the server itself, so a win still waiting on this side is not counted. A reply
        // without a total counts as 0.
        return server_->admin("GET", "/admin/v1/wins").json().value("total", 0);
    }
    Q_INVOKABLE QStringList openedLinks() const { return links_.opened; }
    // Whether the stand-in desktop has an app for phone links. Whatever it
    // says, a link handed over is recorded, so a test sees that none was.
    Q_INVOKABLE void phoneLinksOpen(bool open) {
        // Captures the flag by value because the query is kept and asked long after this call has
        // returned.
        SchemeHandlers::setQuery([open](const QString& scheme) {
            return open && (scheme == QStringLiteral("tel") || scheme == QStringLiteral("sms"));
        });
        for (const QString& scheme : {QStringLiteral("tel"), QStringLiteral("sms")}) {
            QDesktopServices::setUrlHandler(scheme, &links_, "open");
        }
    }
    // The query and the link handlers belong to the whole process, and the handlers point at
    // links_. They have to go before the recorder does.
    void forgetDesktop() {
        SchemeHandlers::setQuery({});
        for (const QString& scheme : {QStringLiteral("tel"), QStringLiteral("sms")}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

signals:
    void rebuilt();

private:
    struct Rig {
        TestRoot root;
        QTemporaryDir dir;
        VirtualScheduler clock;
        QtHttpTransport transport;
        NoVault vault;
        // The file lies in the rig's temporary folder, so dir must stay declared above it. A new
        // rig therefore starts with no settings.
        QSettings settings{dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
        RecordingProgramRunner programs;
        RecordingAdminRunner admin;
        std::unique_ptr<AccountStore> accounts;
        std::unique_ptr<CircleStore> circle;
        std::unique_ptr<Engine> engine;
        // Takes down users before what they use: the circle store holds a pointer to the account
        // store. Spelling it out keeps the order even if the fields are rearranged.
        ~Rig() {
            engine.reset();
            circle.reset();
            accounts.reset();
        }
    };
    LinkRecorder& links_;
    std::unique_ptr<backendtest::BackendProcess> server_;
    std::unique_ptr<Rig> rig_;
};

class Setup : public test::QuickTestSetup {
public:
    Setup() : harness_(links_) { expose(QStringLiteral("harness"), &harness_); }

    void cleanupTestCase() override { harness_.forgetDesktop(); }

private:
    LinkRecorder links_;
    Harness harness_;
};

std::unique_ptr<test::QuickTestSetup> test::quickTestSetup() {
    return std::make_unique<Setup>();
}

#include "qml_main.moc"
