// Runs the circle screens' Qt Quick tests offscreen against the real
// development backend on a free loopback port. Each person the tests sign in
// gets a computer of their own: an engine over a sandbox root, an account
// store and a circle store talking HTTP to the backend. Timers run on virtual
// time; only the network is real.
#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "Update/Updater.h"

#include "BackendProcess.h"
#include "QuickTestMain.h"
#include "ScriptedBackend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace steward;

// The app's transport, counting the requests it sends.
class CountingTransport final : public HttpTransport {
public:
    void send(const HttpRequest& request, QObject* context, Done done) override {
        ++sent_;
        inner_.send(request, context, std::move(done));
    }
    int sent() const { return sent_; }

private:
    QtHttpTransport inner_;
    int sent_ = 0;
};

// One person's computer.
class Computer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* engine READ engine CONSTANT)
    Q_PROPERTY(QObject* accounts READ accounts CONSTANT)
    Q_PROPERTY(QObject* circle READ circle CONSTANT)
    Q_PROPERTY(QObject* updater READ updater CONSTANT)

public:
    Computer(const backendtest::BackendProcess& server, QObject* parent) : QObject(parent) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("STEWARD_ROOT"), root_.path());
        env.insert(QStringLiteral("STEWARD_ENGINE_DIR"), root_.filePath(QStringLiteral("engine")));
        paths_ = Paths::fromEnvironment(env, root_.filePath(QStringLiteral("home")),
                                        root_.filePath(QStringLiteral("bin")));
        QDir().mkpath(paths_.stateDir);
        QDir().mkpath(paths_.homeDir);
        engine_ = std::make_unique<Engine>(paths_, clock_, programs_, admin_);

        AccountStoreDeps deps;
        deps.transport = &transport_;
        deps.vault = &vault_;
        deps.scheduler = &clock_;
        deps.settings = &settings_;
        accounts_ = std::make_unique<AccountStore>(
            BackendConfig{QString::fromStdString(server.keys()["url"]),
                          QString::fromStdString(server.key())},
            deps);
        circle_ = std::make_unique<CircleStore>(accounts_.get());
    }
    ~Computer() override {
        circle_.reset();
        accounts_.reset();
        engine_.reset();
    }

    QObject* engine() const { return engine_.get(); }
    QObject* accounts() const { return accounts_.get(); }
    QObject* circle() const { return circle_.get(); }
    QObject* updater() { return &updater_; }
    // How many requests this computer has sent to the backend so far.
    Q_INVOKABLE int requests() const { return transport_.sent(); }

    // A file of the protection service's state folder, then a refresh.
    Q_INVOKABLE void writeState(const QString& name, const QString& text) {
        QFile file(paths_.stateFile(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(text.toUtf8());
        }
        file.close();
        engine_->refresh();
    }
    Q_INVOKABLE void advance(int ms) { clock_.advance(std::chrono::milliseconds(ms)); }

private:
    QTemporaryDir root_;
    Paths paths_;
    // The real backend dates what it stores by the wall clock: the app's
    // clock starts there, as it does on a person's computer.
    VirtualScheduler clock_{QDateTime::currentDateTimeUtc()};
    RecordingProgramRunner programs_;
    RecordingAdminRunner admin_;
    CountingTransport transport_;
    test::MemoryVault vault_;
    QSettings settings_{root_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<CircleStore> circle_;
    IdleUpdater updater_;
};

class Rig : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString password READ password CONSTANT)

public:
    backendtest::BackendProcess& server() {
        if (!server_) {
            server_ =
                std::make_unique<backendtest::BackendProcess>(std::vector<std::string>{"--seed"});
        }
        return *server_;
    }
    QString password() { return QString::fromStdString(server().seedPassword()); }

    Q_INVOKABLE QString email(const QString& role) {
        return QString::fromStdString(server().seedEmail(role.toStdString()));
    }
    Q_INVOKABLE QString userID(const QString& role) {
        return QString::fromStdString(server().seedUserId(role.toStdString()));
    }
    // A new computer; it lives until the test calls cleanup().
    Q_INVOKABLE QObject* computer() {
        auto* c = new Computer(server(), this);
        computers_.append(c);
        return c;
    }
    Q_INVOKABLE void cleanup() {
        clearFaults();
        qDeleteAll(computers_);
        computers_.clear();
    }
    // The next request with this method and path answers `status`.
    Q_INVOKABLE void fault(const QString& method, const QString& path, int status) {
        server().admin(
            "POST", "/admin/v1/faults",
            {{"method", method.toStdString()}, {"path", path.toStdString()}, {"status", status}});
    }
    // Where to leave pictures of the screens for a person to look at; empty
    // unless STEWARD_CIRCLE_STILLS names a folder.
    Q_INVOKABLE QString stillsDir() const { return qEnvironmentVariable("STEWARD_CIRCLE_STILLS"); }
    Q_INVOKABLE void clearFaults() { server().admin("DELETE", "/admin/v1/faults"); }

    // A new account of its own (so no other test's circle changes) whose
    // computer, once the account owns it, names more people: they wait for
    // the account's approval. Gives the account's address; its password is
    // `password`.
    Q_INVOKABLE QString ownerWithWaiting(const QStringList& stewards, const QStringList& members) {
        const std::string email = "owner" + std::to_string(++owners_) + "@example.org";
        const auto session = server().signUp(email, password().toStdString(), "Robin");
        auto call = [this](const backendtest::Json& body) {
            return server().send("POST", "/functions/v1/device", "", body);
        };
        const auto enrolled =
            call({{"op", "enroll"}, {"label", "Robin's Laptop"}, {"platform", "linux"}}).json();
        const backendtest::Json creds = {{"device_id", enrolled["device_id"]},
                                         {"device_secret", enrolled["device_secret"]}};
        auto claim = creds;
        claim["op"] = "claim";
        claim["access_token"] = session["access_token"];
        auto again = creds;
        again["op"] = "enroll";
        again["stewards"] = backendtest::Json::array();
        again["members"] = backendtest::Json::array();
        for (const QString& s : stewards) {
            again["stewards"].push_back(s.toStdString());
        }
        for (const QString& m : members) {
            again["members"].push_back(m.toStdString());
        }
        if (call(claim).status != 200 || call(again).status != 200) {
            return {};
        }
        return QString::fromStdString(email);
    }
    // The circle of the account as the backend lists it: "email role" each.
    Q_INVOKABLE QStringList circleOf(const QString& email) {
        const std::string token = server().signIn(email.toStdString(), password().toStdString());
        QStringList out;
        for (const auto& row :
             server().get("/rest/v1/circle_members?select=email,role", token).json()) {
            out.append(QString::fromStdString(row["email"].get<std::string>() + " " +
                                              row["role"].get<std::string>()));
        }
        out.sort();
        return out;
    }

    // A picture file of one colour, as a file URL.
    Q_INVOKABLE QUrl pictureFile(const QString& color) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(color));
        const QString path = files_.filePath(color.mid(1) + QStringLiteral(".png"));
        image.save(path);
        return QUrl::fromLocalFile(path);
    }
    // A file that is no picture.
    Q_INVOKABLE QUrl textFile() {
        const QString path = files_.filePath(QStringLiteral("notes.png"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("not a picture");
        }
        return QUrl::fromLocalFile(path);
    }

private:
    std::unique_ptr<backendtest::BackendProcess> server_;
    QList<Computer*> computers_;
    QTemporaryDir files_;
    int owners_ = 0;
};

class Setup : public test::QuickTestSetup {
public:
    Setup() { expose(QStringLiteral("rig"), &rig_); }
    void cleanupTestCase() override { rig_.cleanup(); }

private:
    Rig rig_;
};

std::unique_ptr<test::QuickTestSetup> test::quickTestSetup() {
    return std::make_unique<Setup>();
}

#include "qml_main.moc"
