#include "Stills.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "BackendClient/HttpTransport.h"
#include "BackendClient/SessionVault.h"
#include "Protection/Engine.h"
#include "Protection/Paths.h"
#include "Protection/RecordingRunners.h"
#include "Shell/ManagementFrame.h"
#include "StewardKit/StateNames.h"
#include "StewardState/Categories.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/Heartbeat.h"
#include "StewardState/PauseFile.h"
#include "StewardState/SwitchFile.h"
#include "Support/Scheduler.h"
#include "Update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace steward {

// Three o'clock is taken in local time and then converted, so in a zone two hours ahead of UTC
// this returns 13:00 UTC, while the screen still shows 15:00.
QDateTime stillsNow() {
    return QDateTime(QDate::currentDate(), QTime(15, 0)).toUTC();
}

namespace {

// Answers from a table; everything else fails as if offline. Answers come
// from the event loop, as a real network's would.
class StillTransport final : public HttpTransport {
public:
    // pathPart may match anywhere in the address, query included. The fixed body is ignored once
    // answer is set.
    struct Route {
        QString pathPart;
        int status;
        QByteArray body;
        // When set, the body is made afresh for each request from its own.
        StillStage::Answer answer;
    };
    std::vector<Route> routes;

    // The first matching route wins, so a narrow path must be added before a broader one: with
    // "/circle" added ahead of "/circle/members", both requests get the "/circle" reply.
    void send(const HttpRequest& request, QObject* context, Done done) override {
        HttpReply reply;
        // Stays true unless a route matches, which is how an unlisted address comes to look
        // offline.
        reply.transportFailed = true;
        const QString address = request.url.toString();
        for (const Route& route : routes) {
            if (address.contains(route.pathPart)) {
                reply = HttpReply{false, route.status,
                                  route.answer ? route.answer(request.body) : route.body};
                break;
            }
        }
        // The reply is already made here, in the order requests are sent; only its delivery waits
        // for the event loop. With context as the timer's receiver, done is dropped if that object
        // is destroyed first.
        QTimer::singleShot(0, context, [done = std::move(done), reply] { done(reply); });
    }
};

// Holds no session and reports each save as 0, so a stage starts signed out until signIn() hands
// the account store a session directly.
class StillVault final : public SessionVault {
public:
    void load(QObject*, std::function<void(std::optional<StoredSession>)> done) override {
        done(std::nullopt);
    }
    void save(const StoredSession&, QObject*, std::function<void(int)> done) override { done(0); }
    void clear() override {}
};

// Every file is written at the stage's instant, so what the app reads from a
// file's age (the watchdog's heartbeat) agrees with the stage's clock.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
        // The buffered bytes must reach the file before its time is set; written afterwards, on
        // close, they would move the modification time to the real present.
        file.flush();
        file.setFileTime(stillsNow(), QFileDevice::FileModificationTime);
    }
}

// Looks through both the object tree and the visual tree: what a Loader makes
// hangs from it visually, not always as a child object.
template <typename T> T* findInScene(QObject* from, const QString& objectName) {
    // Lets callers pass a scene that was never shown or has since been destroyed.
    if (!from) {
        return nullptr;
    }
    // An empty name accepts the first object of type T, which is how frame() searches by type
    // alone.
    if (auto* hit = qobject_cast<T*>(from);
        hit && (objectName.isEmpty() || from->objectName() == objectName)) {
        return hit;
    }
    for (QObject* child : from->children()) {
        if (T* hit = findInScene<T>(child, objectName)) {
            return hit;
        }
    }
    if (auto* item = qobject_cast<QQuickItem*>(from)) {
        for (QQuickItem* child : item->childItems()) {
            // Children that are also QObject children were searched in the loop above, so they are
            // skipped here rather than walked twice.
            if (child->parent() != from) {
                if (T* hit = findInScene<T>(child, objectName)) {
                    return hit;
                }
            }
        }
    }
    // A window is not an item and has no childItems(), so its visual tree is entered through the
    // content item.
    if (auto* window = qobject_cast<QQuickWindow*>(from)) {
        return findInScene<T>(window->contentItem(), objectName);
    }
    return nullptr;
}

// A function-local static is built on first use, so registrations made by other source files
// during static initialisation find the list ready, whatever order those files start in.
std::vector<Still>& registry() {
    static std::vector<Still> stills;
    return stills;
}

} // namespace

// Members are destroyed in reverse order, so the engine and the stores must stay below the paths,
// clock, runners, transport and vault they are given by reference or pointer.
struct StillStage::Parts {
    QTemporaryDir root;
    Paths paths;
    VirtualScheduler clock{stillsNow()};
    RecordingProgramRunner programs;
    RecordingAdminRunner admin;
    QSettings settings{QSettings::IniFormat, QSettings::UserScope, QStringLiteral("StewardStills"),
                       QStringLiteral("stage")};
    StillTransport transport;
    StillVault vault;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ScriptedUpdater> updater;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<CircleStore> circle;
    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QObject> scene; // where the shown objects are looked for
};

// Wiring follows dependency: the paths are settled before the engine takes them, and the account
// store exists before the circle store is built on it.
StillStage::StillStage() : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    // Each stage opens the same named settings file, so values left by an earlier still have to be
    // cleared.
    p.settings.clear();
    QSettings().clear(); // the app's own settings (the selected section), in the stills' folder
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only this copy of the environment is changed; the process's own variables stay as they were.
    env.insert(QStringLiteral("STEWARD_ROOT"), p.root.path());
    env.remove(QStringLiteral("STEWARD_ADDITIONS_FILE"));
    // The user's folder too is this still's own, so no still sees the sites or
    // apps an earlier one added.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    p.paths = Paths::fromEnvironment(env, p.root.path() + QStringLiteral("/home"));
    QDir().mkpath(p.paths.userDir);

    p.engine = std::make_unique<Engine>(p.paths, p.clock, p.programs, p.admin);
    p.updater = std::make_unique<ScriptedUpdater>();
    AccountStoreDeps deps;
    deps.transport = &p.transport;
    deps.vault = &p.vault;
    deps.scheduler = &p.clock;
    deps.settings = &p.settings;
    p.accounts = std::make_unique<AccountStore>(
        BackendConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("stills")},
        std::move(deps));
    p.circle = std::make_unique<CircleStore>(p.accounts.get());
    p.qml.addImportPath(QStringLiteral("qrc:/"));
}

// The window goes first because its QML holds the stores, and the circle store goes before the
// account store it was given.
StillStage::~StillStage() {
    parts_->window.reset();
    parts_->circle.reset();
    parts_->accounts.reset();
}

const Paths& StillStage::paths() const {
    return parts_->paths;
}

void StillStage::writeStateFile(const QString& name, const QByteArray& content) {
    writeFile(parts_->paths.stateFile(name), content);
}

void StillStage::writeSwitch(std::string_view name, bool on) {
    const std::string_view text = statefile::switchText(on);
    writeStateFile(stateName(name), QByteArray(text.data(), qsizetype(text.size())));
}

void StillStage::writePause(qint64 start, qint64 end) {
    writeStateFile(stateName(statefile::kPausedUntil),
                   QByteArray::fromStdString(statefile::pauseText(start, end)));
}

void StillStage::writeCategories(const std::vector<std::string>& categories) {
    writeStateFile(stateName(statefile::kCategories),
                   QByteArray::fromStdString(statefile::categoriesText(categories)));
}

// The paths are simply joined, so absolutePath needs its leading slash: "/etc/hosts" lands at the
// root folder plus "/etc/hosts".
void StillStage::writeRootFile(const QString& absolutePath, const QByteArray& content) {
    writeFile(parts_->paths.root + absolutePath, content);
}

void StillStage::installProtection() {
    const Paths& p = parts_->paths;
    writeFile(p.serviceUnit, "[Unit]\n");
    writeFile(p.hostsFile, "127.0.0.1 localhost\n# STEWARD START\n0.0.0.0 example.invalid\n"
                           "# STEWARD END\n");
    writeStateFile(stateName(statefile::kPartnerHash),
                   "00112233445566778899aabbccddeeff:"
                   "0000000000000000000000000000000000000000000000000000000000000000\n");
    writeStateFile(stateName(statefile::kHeartbeat),
                   QByteArray::fromStdString(
                       statefile::heartbeatText(parts_->clock.now().toSecsSinceEpoch())));
    // The installed version is copied from the engine's own VERSION file so that the two agree; if
    // that file can't be opened, 1 is written.
    QFile version(p.engineFile(QStringLiteral("VERSION")));
    const auto shipped = version.open(QIODevice::ReadOnly)
                             ? statefile::parseEngineVersion(version.readAll().toStdString())
                             : std::nullopt;
    writeStateFile(stateName(statefile::kEngineVersion),
                   QByteArray::fromStdString(statefile::engineVersionText(shipped.value_or(1))));
}

void StillStage::signIn(const QString& email, const QString& displayName) {
    StoredSession session;
    session.accessToken = QStringLiteral("still-access");
    session.refreshToken = QStringLiteral("still-refresh");
    // Expiry is counted from the stage's clock, not the real one, so the session is a year from
    // expiring on the screen.
    session.expiresAt = parts_->clock.now().addDays(365);
    session.account.userID = QStringLiteral("00000000-0000-4000-8000-000000000001");
    session.account.email = email;
    if (!displayName.isEmpty()) {
        session.account.displayName = displayName;
    }
    parts_->accounts->setSession(session);
}

// Routes are appended, not replaced: a second answer for the same pathPart is not reached while
// the first one stands.
void StillStage::answer(const QString& pathPart, int status, const QByteArray& body) {
    parts_->transport.routes.push_back({pathPart, status, body, {}});
}

void StillStage::answer(const QString& pathPart, int status, Answer answer) {
    parts_->transport.routes.push_back({pathPart, status, {}, std::move(answer)});
}

Engine& StillStage::engine() {
    return *parts_->engine;
}
RecordingAdminRunner& StillStage::recordingAdmin() {
    return parts_->admin;
}
ScriptedUpdater& StillStage::updater() {
    return *parts_->updater;
}
AccountStore& StillStage::accounts() {
    return *parts_->accounts;
}
CircleStore& StillStage::circle() {
    return *parts_->circle;
}

QQuickWindow* StillStage::showWindow(QSize size) {
    Parts& p = *parts_;
    QQmlComponent component(&p.qml, QUrl(QStringLiteral("qrc:/Steward/Shell/StewardWindow.qml")));
    if (!component.isReady()) {
        for (const QQmlError& error : component.errors()) {
            qWarning().noquote() << error.toString();
        }
        return nullptr;
    }
    // Initial properties are set before the component completes, so the window's bindings see the
    // stores from the start. The updater is passed as its base type, Updater.
    QObject* made = component.createWithInitialProperties({
        {QStringLiteral("engine"), QVariant::fromValue(p.engine.get())},
        {QStringLiteral("updater"), QVariant::fromValue<Updater*>(p.updater.get())},
        {QStringLiteral("accounts"), QVariant::fromValue(p.accounts.get())},
        {QStringLiteral("circle"), QVariant::fromValue(p.circle.get())},
    });
    // The cast gives null when the root object isn't a window; the object then has no owner and is
    // deleted below.
    p.window.reset(qobject_cast<QQuickWindow*>(made));
    if (!p.window) {
        delete made;
        for (const QQmlError& error : component.errors()) {
            qWarning().noquote() << error.toString();
        }
        return nullptr;
    }
    p.window->resize(size);
    p.window->show();
    p.scene = p.window.get();
    // The content is made once the window is shown on its screen.
    for (int turn = 0; turn < 100 && !findInScene<QQuickItem>(p.scene, QStringLiteral("scene"));
         ++turn) {
        // Stops as soon as an item named "scene" appears, or after 100 turns; the window is
        // returned either way.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return p.window.get();
}

ManagementFrame* StillStage::frame() {
    return findInScene<ManagementFrame>(parts_->scene, QString());
}

QQuickItem* StillStage::showView(const QString& url, const QVariantMap& properties, QSize size) {
    Parts& p = *parts_;
    auto view = std::make_unique<QQuickView>(&p.qml, nullptr);
    view->setColor(QColor(10, 11, 13));
    // Must come before setSource(), which creates the root object.
    view->setInitialProperties(properties);
    view->setSource(QUrl(url));
    if (view->status() != QQuickView::Ready || !view->rootObject()) {
        for (const QQmlError& error : view->errors()) {
            qWarning().noquote() << error.toString();
        }
        return nullptr;
    }
    QQuickItem* root = view->rootObject();
    // The default QSize() is -1 by -1 and counts as empty. The view then takes the root's implicit
    // size rounded up, so 320.4 by 180 becomes 321 by 180 and no edge is cut.
    if (size.isEmpty()) {
        size = QSize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight()));
        view->setResizeMode(QQuickView::SizeViewToRootObject);
    } else {
        view->setResizeMode(QQuickView::SizeRootObjectToView);
    }
    view->resize(size);
    view->show();
    // Lookups start at the view's root item here, not at the window as in showWindow().
    p.scene = root;
    p.window = std::move(view);
    return root;
}

// Several turns are needed because one reply may send another request or cause a new layout.
// Neither the stage's clock nor the animation driver is moved here.
void StillStage::settleNow() {
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QQuickItem* StillStage::find(const QString& objectName) {
    return findInScene<QQuickItem>(parts_->scene, objectName);
}

// The method is found by name at run time and called without arguments, so it must be invokable
// and take none.
void StillStage::invoke(const QString& objectName, const char* method) {
    if (QQuickItem* item = find(objectName)) {
        QMetaObject::invokeMethod(item, method);
    }
    settleNow();
}

QQuickWindow* StillStage::window() const {
    return parts_->window.get();
}

StillRegistration::StillRegistration(std::vector<Still> stills) {
    for (Still& still : stills) {
        registry().push_back(std::move(still));
    }
}

const std::vector<Still>& StillRegistration::all() {
    return registry();
}

} // namespace steward
