#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace steward {

class AccountStore;
class CircleStore;
class Engine;
class ManagementFrame;
class RecordingAdminRunner;
class ScriptedUpdater;
struct Paths;

// One sandbox in which a still is staged: a fresh root folder with the
// protection service's files as the still writes them, the four stores over
// it (the engine on a clock that does not move, an updater set by hand, an
// account store whose backend answers only what the still asks it to), and
// the window or view that is then photographed. Nothing of the user's own
// settings, files or keyring is read or written.
// The instant every still is staged at: today, at three in the afternoon
// local time. Pictures show the same times and greeting whenever in the day
// they are rendered, so two renders of one screen compare pixel for pixel.
QDateTime stillsNow();

class StillStage {
public:
    StillStage();
    ~StillStage();

    const Paths& paths() const;
    // Writes a file of the protection service's state folder: writeStateFile("relay.state", …).
    void writeStateFile(const QString& name, const QByteArray& content);
    // A switch of the state folder ("adblock.state"), written as the service writes it.
    void writeSwitch(std::string_view name, bool on);
    // An approved pause from `start` to `end`, seconds since the epoch.
    void writePause(qint64 start, qint64 end);
    // The blocked categories, as the installer writes them.
    void writeCategories(const std::vector<std::string>& categories);
    // Writes a file at a path inside the sandbox root ("/etc/hosts").
    void writeRootFile(const QString& absolutePath, const QByteArray& content);
    // Protection installed and healthy: the installed marker, the hosts
    // file's block, a fresh check-in and the steward's password record.
    void installProtection();
    // Signed in as `email`; no request leaves the stage.
    void signIn(const QString& email, const QString& displayName = QString());
    // Requests whose address contains `pathPart` are answered with `status`
    // and `body`; every other request fails as if offline.
    void answer(const QString& pathPart, int status, const QByteArray& body);
    // The same, with each body made from the request's own as it comes (a
    // backend that keeps what it was told).
    using Answer = std::function<QByteArray(const QByteArray& requestBody)>;
    void answer(const QString& pathPart, int status, Answer answer);

    Engine& engine();
    // The engine's administrator commands, recorded and never run.
    RecordingAdminRunner& recordingAdmin();
    ScriptedUpdater& updater();
    AccountStore& accounts();
    CircleStore& circle();

    // The main window at its ideal size, after an engine refresh. Selecting a
    // section or opening a sheet goes through frame().
    QQuickWindow* showWindow(QSize size = QSize(1240, 800));
    // The management window's frame, once showWindow() shows it.
    ManagementFrame* frame();
    // A view of the module alone ("qrc:/Steward/Shell/UnlockSheet.qml") on
    // the window colour, with its properties set; the window is sized to it
    // unless a size is given.
    QQuickItem* showView(const QString& url, const QVariantMap& properties = {},
                         QSize size = QSize());
    // Lets what was just asked for happen: sheets open, answers arrive.
    void settleNow();
    // The item of the shown scene with that object name.
    QQuickItem* find(const QString& objectName);

    // Calls a method of the shown item with that object name (a page opening
    // one of its panels, as its own row would), then lets it happen.
    void invoke(const QString& objectName, const char* method);
    QQuickWindow* window() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// A screen state worth a picture: its file name (without ".png") and how it
// is staged.
struct Still {
    QString name;
    std::function<void(StillStage&)> stage;
};

// The one list of stills. Each area registers its own in a source file of
// this folder (`<Area>Stills.cpp`), listed in steward-shots' sources:
//     static const steward::StillRegistration stills({
//         {"devices-empty", [](steward::StillStage& s) { s.installProtection(); … }},
//     });
class StillRegistration {
public:
    explicit StillRegistration(std::vector<Still> stills);
    static const std::vector<Still>& all();
};

} // namespace steward
