#include "setup/Install.h"

#include "StewardState/Categories.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/Heartbeat.h"
#include "StewardState/InstallOptions.h"
#include "StewardState/Names.h"
#include "StewardState/Units.h"
#include "state/Files.h"
#include "state/PersonIds.h"
#include "state/State.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace steward::engine {
namespace {

using namespace statefile;

// The lists the engine folder ships besides the categories' own, copied
// into the lists folder.
constexpr std::string_view kOtherShippedLists[] = {"ads", "exceptions", "safesearch-map",
                                                   "youtube-restrict", "encrypted-dns"};

// Ends the run with `status`, after what a failed run takes back; the
// failure's own words were printed already (or there are none).
struct Stop {
    int status;
};

QString env(const char* name) {
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

QString nameOf(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QByteArray bytes(const QString& path) {
    return QFile::encodeName(path);
}

QString pathOf(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool exists(const QString& path) {
    struct stat st {};
    return ::stat(bytes(path).constData(), &st) == 0;
}

bool executable(const QString& path) {
    return ::access(bytes(path).constData(), X_OK) == 0;
}

bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(bytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isDigits(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// A file whole, or a failure naming it.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(QStringLiteral("Couldn't read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Failure(QStringLiteral("Couldn't read %1: %2").arg(path, file.errorString()));
    }
    return data;
}

// A file copied under a temporary name beside its place, then renamed, so
// the app and the DNS daemon never read half a file.
void copyFile(const QString& source, const QString& target, mode_t mode) {
    writeAtomic(target, readWhole(source), mode);
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw Failure(QStringLiteral("Couldn't make the folder %1.").arg(path));
    }
}

void setMode(const QString& path, mode_t mode) {
    if (::chmod(bytes(path).constData(), mode) != 0) {
        throw Failure(QStringLiteral("Couldn't set the mode of %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// The folder's entries, not the folder; links are removed, not followed.
void emptyFolder(const QString& path) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(bytes(path).toStdString(), error)) {
        std::filesystem::remove_all(entry.path(), error);
        if (error) {
            break;
        }
    }
    if (error) {
        throw Failure(QStringLiteral("Couldn't empty %1: %2")
                          .arg(path, QString::fromStdString(error.message())));
    }
}

// A failure's words on one line of standard error, as the tool prints them.
void say(const char* message) {
    std::fprintf(stderr, "%s\n", printable(QString::fromUtf8(message), 400).toUtf8().constData());
}

class Installer {
public:
    Installer(const QString& root, bool upgrade, const ToolVerb& runVerb)
        : givenRoot_(root), upgrade_(upgrade), runVerb_(runVerb) {}

    int run(const QStringList& args) {
        int status = 0;
        try {
            check(args);
            install();
        } catch (const Stop& stop) {
            status = stop.status;
        } catch (const Failure& failure) {
            say(failure.what());
            status = failure.status;
        } catch (const std::exception& error) {
            say(error.what());
            status = 1;
        }
        if (status != 0) {
            takeBack();
        }
        return status;
    }

private:
    [[noreturn]] static void fail(const QString& message) { throw Failure(message); }

    QString file(std::string_view name) const { return layout_.file(name); }
    QString installedUnit(std::string_view name) const {
        return unitsDir_ + QLatin1Char('/') + nameOf(name);
    }

    // One of the tool's verbs on this root; a failure ends the run with its
    // status.
    void tool(const QStringList& verb) const {
        if (const int status = runVerb_(layout_.root, verb); status != 0) {
            throw Stop{status};
        }
    }

    // ---- where and what ---------------------------------------------------
    // Everything is judged before anything is written.
    void check(const QStringList& args) {
        readArguments(args);
        findRoot();
        checkEngineFolder();
        findOwner();
        if (upgrade_) {
            checkUpdate();
        } else {
            checkNewInstallation();
        }
        findUserFolder();
        // The relay's server and the person's folder.
        checkWith(QStringList{QStringLiteral("relay-setup"), QStringLiteral("--check")} +
                  serverArguments());
        checkWith({QStringLiteral("owner-record"), QStringLiteral("--check"), ownerUid_,
                   userFolder_, additions_});
    }

    // The engine folder, then the installation's options.
    void readArguments(const QStringList& args) {
        const QString usage =
            upgrade_ ? QStringLiteral("usage: upgrade ENGINE [--additions FILE] "
                                      "[--backend-url URL --backend-key KEY]")
                     : QStringLiteral("usage: install ENGINE --delay HOURS [--categories LIST] "
                                      "(--password-file FILE | --remote) [--additions FILE] "
                                      "[--backend-url URL --backend-key KEY]");
        if (args.isEmpty() || args[0].isEmpty()) {
            throw Failure(usage, 2);
        }
        std::vector<std::string> values;
        for (const QString& value : args.mid(1)) {
            values.push_back(bytes(value).toStdString());
        }
        const auto parsed = parseInstallOptions(values, upgrade_);
        if (const auto* refused = std::get_if<InstallOptionsRefusal>(&parsed)) {
            throw refused->usage ? Failure(usage, 2)
                                 : Failure(QString::fromStdString(refused->message));
        }
        options_ = std::get<InstallOptions>(parsed);
        additions_ = pathOf(options_.additions);
        engine_ = QFileInfo(args[0]).canonicalFilePath();
        if (engine_.isEmpty()) {
            engine_ = args[0];
        }
    }

    // Empty (or "/"), the real system: then this runs as root and sets up
    // the machine itself. Otherwise a sandbox folder with the same shape,
    // where nothing outside it is touched and no service is started.
    void findRoot() {
        QString root = givenRoot_ == QLatin1String("/") ? QString() : givenRoot_;
        if (!root.isEmpty()) {
            if (!root.startsWith(QLatin1Char('/'))) {
                fail(QStringLiteral("STEWARD_ROOT must be an absolute path."));
            }
            if (!isFolder(root)) {
                fail(QStringLiteral("STEWARD_ROOT isn't a folder."));
            }
            root = QFileInfo(root).canonicalFilePath();
            if (root == QLatin1String("/")) {
                root.clear();
            }
        }
        layout_ = Layout::forRoot(root);
        live_ = root.isEmpty();
        if (live_ && ::geteuid() != 0) {
            fail(QStringLiteral("Installing protection needs administrator rights."));
        }
        unitsDir_ = layout_.root + nameOf(kSystemUnitsFolder);
    }

    // Its programs and its version.
    void checkEngineFolder() {
        if (!executable(source(kTool))) {
            fail(QStringLiteral("The engine folder has no helper program (steward-engine-tool)."));
        }
        // A sandbox may go without the DNS filter; a real machine can't.
        if (live_ && !executable(source(kFilterProgram))) {
            fail(QStringLiteral("The engine folder has no DNS filter (steward-dns)."));
        }
        if (live_ && !executable(source(kBlockPageProgram))) {
            fail(QStringLiteral("The engine folder has no block page (steward-blockpage)."));
        }
        if (live_ && !executable(source(kSignerProgram))) {
            fail(QStringLiteral(
                "The engine folder has no signer for the block page (steward-signer)."));
        }
        QFile versionFile(engine_ + QStringLiteral("/VERSION"));
        const std::string versionText = versionFile.open(QIODevice::ReadOnly)
                                            ? versionFile.readAll().toStdString()
                                            : std::string();
        version_ = QString::fromStdString(versionDigits(versionText));
        if (!isDigits(version_)) {
            fail(QStringLiteral("The engine folder's VERSION isn't a whole number."));
        }
    }

    // The person who installs: who asked root, else who runs this.
    void findOwner() {
        if (::geteuid() != 0) {
            ownerUid_ = QString::number(::geteuid());
            return;
        }
        QString uid = env("PKEXEC_UID");
        if (uid.isEmpty()) {
            uid = env("SUDO_UID");
        }
        if (uid.isEmpty()) {
            uid = QStringLiteral("0");
        }
        if (!isDigits(uid)) {
            fail(QStringLiteral("The installing user's id isn't a number."));
        }
        ownerUid_ = uid;
    }

    void checkUpdate() {
        if (!exists(layout_.serviceUnit)) {
            fail(QStringLiteral("Protection isn't installed, so there is nothing to update."));
        }
        // Never back to an older engine; the same one again may change the
        // server.
        const auto installedText = readOwn(file(kEngineVersion)).value_or(QByteArray());
        const std::string installed = versionDigits(installedText.toStdString());
        const auto older = parseEngineVersion(installed);
        const auto newer = parseEngineVersion(version_.toStdString());
        if (older && newer && *newer < *older) {
            fail(QStringLiteral("Protection wasn't updated: this engine (version %1) is older "
                                "than the one installed (version %2).")
                     .arg(version_, QString::fromStdString(installed)));
        }
    }

    void checkNewInstallation() {
        if (exists(layout_.serviceUnit)) {
            fail(QStringLiteral("Protection is already installed on this machine."));
        }
        if (!options_.remote) {
            const QFileInfo password(pathOf(options_.passwordFile));
            if (password.isSymLink() || !password.isFile()) {
                fail(QStringLiteral("The password file isn't a regular file."));
            }
        }
    }

    // The person's Steward folder: root reads their own files (the
    // additions, the blocked apps) from there alone, as theirs. It is the
    // additions file's folder, else the data folder of the user who
    // installs. An update without an additions file keeps the one
    // installed.
    void findUserFolder() {
        if (upgrade_ && additions_.isEmpty() && QFileInfo(file(kAdditionsPath)).isFile()) {
            QFile kept(file(kAdditionsPath));
            if (kept.open(QIODevice::ReadOnly)) {
                QByteArray line = kept.readLine();
                if (line.endsWith('\n')) {
                    line.chop(1);
                }
                additions_ = QFile::decodeName(line);
            }
        }
        if (!additions_.isEmpty()) {
            userFolder_ = additions_.left(additions_.lastIndexOf(QLatin1Char('/')));
        } else if (::geteuid() == 0) {
            const passwd* entry = ::getpwuid(uid_t(ownerUid_.toULongLong()));
            QString home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
            if (home.isEmpty()) {
                home = QStringLiteral("/nonexistent");
            }
            userFolder_ = home + QStringLiteral("/.local/share/steward");
        } else {
            QString data = env("XDG_DATA_HOME");
            if (data.isEmpty()) {
                data = env("HOME") + QStringLiteral("/.local/share");
            }
            userFolder_ = data + QStringLiteral("/steward");
        }
    }

    void checkWith(const QStringList& verb) const {
        if (runVerb_(layout_.root, verb) != 0) {
            throw Stop{1};
        }
    }

    // The relay's server, when one was given.
    QStringList serverArguments() const {
        if (options_.backendUrl.empty()) {
            return {};
        }
        return {QString::fromStdString(options_.backendUrl),
                QString::fromStdString(options_.backendKey)};
    }

    QString source(std::string_view program) const {
        return engine_ + QLatin1Char('/') + nameOf(program);
    }

    // ---- how --------------------------------------------------------------
    void install() {
        copyEngine();
        writeRecords();
        recordOriginalDns();
        // The filtered services' addresses for the SafeSearch and video
        // maps, as those servers give them now; without an answer the
        // shipped ones stay.
        tool({QStringLiteral("rewrite-maps-refresh")});
        prepareInbox();
        prepareServices();
        // From here a failed new installation takes back what it marked.
        marked_ = !upgrade_;
        renderUnits();
        if (upgrade_) {
            renderUnit(kWatchdogUnit);
            tool({QStringLiteral("system-restart")});
        } else {
            markInstalled();
        }
        marked_ = false;
        downloadLists();
        logInstallation();
    }

    // The engine folder's programs and lists into the state folder.
    void copyEngine() {
        makeFolder(file(kListsFolder));
        makeFolder(file(kCaFolder));
        makeFolder(file(kUnitsFolder));
        makeFolder(unitsDir_);
        makeFolder(layout_.root + QStringLiteral("/etc"));
        for (const std::string_view folder : {kListsFolder, kCaFolder, kUnitsFolder}) {
            setMode(file(folder), 0755);
        }
        setMode(layout_.stateDir, 0755);

        copyFile(source(kTool), file(kTool), 0755);
        for (const std::string_view program :
             {kFilterProgram, kBlockPageProgram, kSignerProgram, kAppsProgram}) {
            if (executable(source(program))) {
                copyFile(source(program), file(program), 0755);
            }
        }
        // The tool's own verbs do what scripts did once; none of those
        // stays.
        removeFile(file(kOldServiceScript));
        for (const std::string_view script : kOldScripts) {
            removeFile(layout_.file(script));
        }
        copyLists();
    }

    void copyLists() {
        QStringList lists;
        for (const std::string_view list : kKnownCategories) {
            lists.append(nameOf(list));
        }
        for (const std::string_view list : kOtherShippedLists) {
            lists.append(nameOf(list));
        }
        for (const QString& list : lists) {
            // A list downloaded since is newer than the one shipped.
            const QString downloaded =
                layout_.listsFile(QLatin1Char('.') + list + QStringLiteral(".source"));
            if (upgrade_ && exists(downloaded)) {
                continue;
            }
            const QString name = list + QStringLiteral(".txt");
            copyFile(engine_ + QStringLiteral("/lists/") + name, layout_.listsFile(name), 0644);
        }
        copyFile(file(kShippedAdList), file(kAdList), 0644);
        // Where the lists are downloaded from: on a real machine the engine
        // folder's sources; in a sandbox root only the sources a test or
        // the demo names.
        if (const QString sources = env("STEWARD_LISTS_SOURCES"); !sources.isEmpty()) {
            copyFile(sources, file(kListSources), 0644);
        } else if (live_) {
            copyFile(engine_ + QStringLiteral("/lists/sources.conf"), file(kListSources), 0644);
        }
        copyFile(layout_.listsFile(QStringLiteral("exceptions.txt")), file(kExceptionList), 0644);
        copyFile(layout_.listsFile(QStringLiteral("safesearch-map.txt")), file(kSafeSearchMap),
                 0644);
        copyFile(layout_.listsFile(QStringLiteral("youtube-restrict.txt")), file(kYouTubeMap),
                 0644);
    }

    // Who owns protection, the engine's version and the choices made.
    void writeRecords() {
        tool({QStringLiteral("owner-record"), ownerUid_, userFolder_, additions_});
        storePersonIds(layout_);
        // The service's own log holds what it refused; it is root's alone.
        for (const QString& log : {file(kServiceLog), file(kServiceLog) + QStringLiteral(".1")}) {
            if (exists(log)) {
                setMode(log, 0600);
            }
        }
        writeAtomic(file(kEngineVersion), version_.toUtf8() + '\n');
        writeAtomic(file(kEngineMode), "dns\n");
        writeAtomic(file(kFilterState), "on\n");
        if (!upgrade_) {
            writeAtomic(file(kCategories),
                        QByteArray::fromStdString(categoriesText(options_.categories)));
            writeAtomic(file(kDelayHours), QByteArray::number(options_.delayHours) + '\n');
        }
        // An update keeps the switches as they are.
        for (const std::string_view name : {kAdBlockSwitch, kSafeSearchSwitch, kYouTubeSwitch}) {
            if (!upgrade_ || !exists(file(name))) {
                writeSwitch(layout_, name, false);
            }
        }
    }

    // The DNS servers in use before protection, recorded once: later runs
    // would find the service's own resolver there.
    void recordOriginalDns() {
        if (exists(file(kOriginalDns))) {
            return;
        }
        QString resolv = layout_.root + QStringLiteral("/etc/resolv.conf");
        if (!exists(resolv)) {
            resolv = QStringLiteral("/etc/resolv.conf");
        }
        recordedDns_ = true;
        tool({QStringLiteral("dns-original"), resolv});
    }

    // Requests come from the user who installed protection. A new
    // installation starts with no request, pause or waiting request left
    // over from an earlier one.
    void prepareInbox() {
        if (!upgrade_) {
            removeFile(file(kRemoval));
            removeFile(file(kPausedUntil));
            if (isFolder(file(kInbox))) {
                emptyFolder(file(kInbox));
            }
        }
        makeFolder(file(kInbox));
        setMode(file(kInbox), 0700);
        if (::geteuid() == 0 && ::chown(bytes(file(kInbox)).constData(),
                                        uid_t(ownerUid_.toULongLong()), gid_t(-1)) != 0) {
            fail(QStringLiteral("Couldn't give the inbox to its user: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
    }

    // The block page's certificate authority (its key for the signer
    // alone), the relay's server, the merged lists and a first heartbeat.
    void prepareServices() {
        tool({QStringLiteral("blockpage-authority")});
        tool(QStringList{QStringLiteral("relay-setup")} + serverArguments());
        tool({QStringLiteral("merge"), QStringLiteral("--force")});
        now_ = QByteArray::fromStdString(heartbeatText(std::time(nullptr)));
        writeAtomic(file(kHeartbeat), now_);
    }

    // Every unit but the watchdog's.
    void renderUnits() {
        renderUnit(kDnsUnit);
        if (executable(file(kSignerProgram))) {
            renderUnit(kSignerUnit);
        }
        if (executable(file(kBlockPageProgram))) {
            renderUnit(kBlockPageUnit);
        }
        if (executable(file(kAppsProgram))) {
            renderUnit(kAppsUnit);
        }
        renderUnit(kNetworkUnit);
    }

    // The trust store, the DNS filter and the DNS settings; then the
    // watchdog's unit and the steward's password (or the wait for it),
    // which mark the machine installed. Both come last, so the app never
    // takes an installation half done for a finished one.
    void markInstalled() {
        tool({QStringLiteral("system-setup")});
        renderUnit(kWatchdogUnit);
        if (!options_.remote) {
            tool({QStringLiteral("set-password"), pathOf(options_.passwordFile)});
        } else {
            removeFile(file(kPartnerHash));
            writeAtomic(file(kPartnerPending), now_);
        }
        tool({QStringLiteral("system-start")});
    }

    // Under systemd the network unit, started with the watchdog, downloads
    // the lists as a user of its own; elsewhere root downloads them here
    // once.
    void downloadLists() {
        if (!(live_ && isFolder(QStringLiteral("/run/systemd/system"))) &&
            exists(file(kListSources)) && !refreshListsQuietly()) {
            std::fputs("Some lists couldn't be downloaded; protection uses the lists it came "
                       "with until the next try.\n",
                       stdout);
            std::fflush(stdout);
        }
    }

    void logInstallation() {
        if (upgrade_) {
            runVerb_(layout_.root, {QStringLiteral("log"), QStringLiteral("steward-upgraded"),
                                    QStringLiteral("The protection service was updated to "
                                                   "version %1.")
                                        .arg(version_)});
        } else {
            runVerb_(layout_.root,
                     {QStringLiteral("log"), QStringLiteral("steward-armed"),
                      QStringLiteral("Protection is on, blocking %1.")
                          .arg(QString::fromStdString(categoriesSentence(options_.categories)))});
        }
    }

    // "lists-refresh" with its complaints left unsaid: the run's own line
    // says what matters.
    bool refreshListsQuietly() const {
        return withStreamsSilenced({STDERR_FILENO}, [this] {
                   return runVerb_(layout_.root, {QStringLiteral("lists-refresh")});
               }) == 0;
    }

    // The engine folder's unit of that name, naming the state folder as
    // installed; a copy stays in the units folder, the watchdog puts back a
    // unit that was changed.
    void renderUnit(std::string_view name) {
        const QString kept = layout_.keptUnit(nameOf(name));
        const std::string pattern =
            readWhole(engine_ + QStringLiteral("/units/") + nameOf(name)).toStdString();
        const std::string text = renderUnitText(pattern, bytes(layout_.stateDir).toStdString(),
                                                bytes(layout_.root).toStdString());
        writeAtomic(kept, QByteArray::fromStdString(text));
        copyFile(kept, installedUnit(name), 0644);
    }

    // What a failed run takes back.
    void takeBack() {
        try {
            if (!upgrade_ && marked_) {
                // What the machine-wide setup changed goes back first, while
                // the state folder still says what it was.
                if (exists(file(kSystemRecord))) {
                    runVerb_(layout_.root, {QStringLiteral("system-remove")});
                }
                for (const QString& path :
                     {layout_.serviceUnit, installedUnit(kDnsUnit), installedUnit(kBlockPageUnit),
                      installedUnit(kSignerUnit), installedUnit(kAppsUnit), file(kPartnerHash),
                      file(kPartnerPending)}) {
                    removeFile(path);
                }
            }
            // A failed installation changed no DNS settings for good: the
            // next one records the servers in use then.
            if (recordedDns_) {
                removeFile(file(kOriginalDns));
            }
        } catch (const Failure& failure) {
            say(failure.what());
        }
    }

    QString givenRoot_;
    bool upgrade_;
    const ToolVerb& runVerb_;
    Layout layout_;
    bool live_ = false;
    QString unitsDir_;
    QString engine_;
    QString version_;
    QString ownerUid_;
    InstallOptions options_;
    QString additions_;
    QString userFolder_;
    QByteArray now_;
    bool marked_ = false;
    bool recordedDns_ = false;
};

} // namespace

int installService(const QString& root, const QStringList& args, bool upgrade,
                   const ToolVerb& runVerb) {
    ::umask(022);
    return Installer(root, upgrade, runVerb).run(args);
}

} // namespace steward::engine
