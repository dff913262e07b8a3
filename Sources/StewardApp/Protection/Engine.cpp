/*
 * Holds the app's picture of the protection service and carries out the user's actions on it. A
 * timer rereads the state files, and setters publish the values that changed. Actions take one of
 * three ways: edits to the user's own list files, requests posted to an inbox, or commands run
 * through the administrator runner. The last two mark the engine busy and refresh when they end,
 * so results are read back from the files. Failures reach the user through the last error, or
 * through the returned value where a method has one.
 */
#include "Protection/Engine.h"

#include "Protection/Commands.h"
#include "Protection/DesktopEntry.h"
#include "Protection/StateFolder.h"
#include "Protection/Texts.h"
#include "Protection/UserFiles.h"
#include "StewardKit/AppLaunch.h"
#include "StewardKit/Domain.h"
#include "StewardKit/ModelsJson.h"
#include "StewardKit/ServiceHosts.h"
#include "StewardKit/Text.h"
#include "StewardTrust/EngineTrust.h"
#include "Support/SecretFile.h"

#include <QCollator>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace steward {
namespace {

QString stripLineBreaks(QString text) {
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

QString nssDatabase(const Paths& paths) {
    return paths.homeDir + QStringLiteral("/.pki/nssdb");
}

// The names the protection service must always reach: the backend and the
// servers of its lists (the installed sources, else the ones it would
// install).
QStringList serviceHosts(const Paths& paths, const std::optional<BackendConfig>& backend) {
    QStringList hosts;
    if (backend) {
        if (const QString host = serviceHostOf(backend->base); !host.isEmpty()) {
            hosts.append(host);
        }
    }
    // The installed list comes first and the app's own copy is the fallback. The first file that
    // opens ends the search, even if it names no hosts, and at most 1 MiB of it is read.
    for (const QString& path : {paths.stateFile(statefile::kListSources),
                                paths.engineFile(stateName(statefile::kListSources))}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            hosts += listSourceHosts(file.read(1024 * 1024));
            break;
        }
    }
    return hosts;
}

} // namespace

StewardStatus defaultStatus(bool installed) {
    // These values are positional, so they must stay in step with the order StewardStatus expects.
    return StewardStatus{installed,
                         std::nullopt,
                         std::nullopt,
                         false,
                         false,
                         false,
                         false,
                         0,
                         false,
                         false,
                         std::nullopt,
                         std::nullopt,
                         UnlockState{UnlockState::Phase::locked, 0}};
}

Engine::Engine(QObject* parent)
    : Engine(Paths::fromEnvironment(), QtScheduler::shared(), defaultProgramRunner(),
             defaultAdminRunner(), parent) {}

// trust_ is built from paths_, so paths_ must be declared before it in the class: members are
// initialized in declaration order, whatever the order written here. The two list models are
// children of this object and are deleted with it.
Engine::Engine(Paths paths, Scheduler& scheduler, ProgramRunner& runner, AdministratorRunner& admin,
               QObject* parent)
    : QObject(parent), paths_(std::move(paths)), scheduler_(scheduler), admin_(admin),
      trust_(runner, nssDatabase(paths_)), status_(defaultStatus()),
      messagesModel_(new RecordListModel(MessageRecord::staticMetaObject, this)),
      blockedAppsModel_(new RecordListModel(BlockedAppRecord::staticMetaObject, this)) {
    userfiles::ensureAdditionsFile(paths_.additionsFile, paths_.userDir);
}

Engine::~Engine() = default;

// ---- state, polling and refresh -------------------------------------------

void Engine::startWatching() {
    // A second call must not start a second chain of polls, since each chain schedules its own
    // successor without end.
    if (watching_) {
        return;
    }
    watching_ = true;
    schedulePoll();
}

// Each poll schedules the next one after its refresh has returned, so the interval counts from the
// end of the work and polls don't pile up. The first refresh comes one interval after watching
// starts; a caller that needs values sooner has to call refresh itself.
void Engine::schedulePoll() {
    // Bound to this engine: once it is gone, the poll simply never fires.
    scheduler_.schedule(kPollInterval, this, [this] {
        refresh();
        schedulePoll();
    });
}

// The installed flag is settled first because both the default status and the categories depend on
// it. One reading of the clock serves the heartbeat and the pause, and one reading of the hosts
// file serves the applied flag and the domain count, so these values agree with each other. The
// setters signal changes alone, while refreshed is emitted on each run, changed or not.
void Engine::refresh() {
    const QDateTime now = scheduler_.now();
    setInstalled(state::isInstalled(paths_));
    const QString hosts = state::readText(paths_.hostsFile).value_or(QString());
    const std::optional<bool> adBlock =
        state::readSwitch(paths_.stateFile(statefile::kAdBlockSwitch));

    StewardStatus status = defaultStatus(installed_);
    status.hostsApplied = state::hostsApplied(hosts);
    status.blockedDomainCount = state::readBlockedDomainCount(hosts, paths_.stateDir, listCount_);
    status.adBlockEnabled = adBlock.value_or(false);
    status.safeSearchEnabled = state::readSwitch(paths_.stateFile(statefile::kSafeSearchSwitch));
    if (const auto restricted = state::readSwitch(paths_.stateFile(statefile::kYouTubeSwitch))) {
        // The file says whether YouTube is restricted and the status says whether comments are on,
        // so the value is inverted: a switch that reads true gives false here. An unreadable
        // switch leaves the default in place.
        status.youtubeCommentsOn = !*restricted;
    }
    status.watchdogLoaded = state::heartbeatLoaded(paths_.stateFile(statefile::kHeartbeat), now);
    status.version = state::readTrimmed(paths_.stateFile(statefile::kEngineVersion));
    setStatus(std::move(status));

    setSites(userfiles::readSites(paths_.additionsFile));
    setRelay(state::readRelay(paths_.stateFile(statefile::kRelayState)));
    setMessages(state::readMessages(paths_.stateFile(statefile::kMessages)));
    setBlockedApps(userfiles::readBlockedApps(paths_.blockedAppsFile));
    setModeValue(userfiles::readMode(paths_.modeFile));
    setCategories(state::readCategories(paths_.stateFile(statefile::kCategories), installed_));
    setRemovalRequest(state::readRemovalRequest(paths_.stateFile(statefile::kRemoval)));
    setPause(state::readPause(paths_.stateFile(statefile::kPausedUntil), now));
    emit refreshed();
}

bool Engine::isPaused() const {
    // The stored window is compared with the clock at the time of the call, because pause_ is
    // updated by refresh and may be older than that.
    return pause_ && pause_->isRunning(scheduler_.now());
}

// This and the next two queries go to the state functions when called. Their answers are not kept
// in a member here, so no change signal of their own goes with them.
std::optional<QString> Engine::websiteFilterState() const {
    return state::websiteFilterState(paths_);
}

std::optional<bool> Engine::aiAgentsBlocked() const {
    return state::aiAgentsBlocked(paths_);
}

bool Engine::awaitingStewardPassword() const {
    return state::awaitingStewardPassword(paths_);
}

// Reads the same file as the status version, but as a number that can be compared with the bundled
// one.
qint64 Engine::installedEngineVersion() const {
    return state::readEngineVersion(paths_.stateFile(statefile::kEngineVersion));
}

// Gives the version of the engine the app carries, or 0 when that folder fails the trust checks,
// so an untrusted engine looks like no engine to a caller comparing versions. With a sandbox root,
// or a version that isn't positive, the number is returned as read, without the checks.
qint64 Engine::bundledEngineVersion() const {
    const qint64 version = state::readEngineVersion(paths_.engineFile(QStringLiteral("VERSION")));
    // A sandbox root is the user's own: what runs there runs as the user.
    if (version <= 0 || !paths_.root.isEmpty()) {
        return version;
    }
    // The verdict is kept together with the version it was made for, so repeated calls skip the
    // checks until the version number changes.
    if (!bundleTrust_ || bundleTrust_->first != version) {
        const std::string dir = QFile::encodeName(paths_.engineDir).toStdString();
        std::string why;
        // Either proof is enough. The signature is tried when the folder check has failed and a
        // release key is set; an empty result from checkSignedEngine counts as a pass.
        const bool trusted =
            engine::installedEngineFolder(dir, std::string(), why) ||
            (!releaseKey_.isEmpty() && !engine::checkSignedEngine(dir, releaseKey_.toStdString()));
        bundleTrust_ = std::make_pair(version, trusted);
    }
    return bundleTrust_->second ? version : 0;
}

// ---- own block list, blocked applications and mode --------------------------

void Engine::setMode(StewardMode mode) {
    // The new mode is published before it is written, so the interface follows at once. The next
    // refresh replaces it with what the file really holds.
    setModeValue(mode);
    userfiles::writeMode(paths_.modeFile, mode); // a failure shows at the next refresh
}

void Engine::setModeNamed(const QString& raw) {
    if (const auto mode = stewardModeFromRaw(raw)) {
        setMode(*mode);
    }
}

// Has three kinds of outcome. A domain that was added, or was already listed, gives true; a text
// that is no domain, or a host the service needs, gives false with a message for the caller to
// show. A failed write gives a default result and puts its message in the last error instead.
Engine::SiteAddition Engine::addSite(const QString& text) {
    const std::optional<QString> domain = normalizeDomain(text);
    if (!domain) {
        return {false, texts::notADomain(text)};
    }
    if (sites_.contains(*domain)) {
        return {true, std::nullopt};
    }
    if (const auto host = blockedServiceHost(*domain, serviceHosts(paths_, backend_))) {
        return {false, texts::kCouldNotAddSite + texts::serviceHostNeeded(*host)};
    }
    if (const auto error = userfiles::appendOrCreate(paths_.additionsFile, QString(),
                                                     *domain + QLatin1Char('\n'))) {
        setLastError(texts::kCouldNotAddSite + *error);
        return {};
    }
    // The list in memory is updated too, so the new site shows without waiting for the next poll
    // to read the file.
    QStringList sites = sites_;
    sites.append(*domain);
    std::sort(sites.begin(), sites.end());
    setSites(std::move(sites));
    return {true, std::nullopt};
}

// The checks run before anything is written, and the file is changed ahead of the list in memory,
// so a failed write leaves the published list as it was. Refusals are reported through the last
// error; an app that is already blocked is passed over silently.
void Engine::blockApp(const QString& desktopFile) {
    const std::optional<DesktopApp> app = readDesktopEntry(desktopFile);
    if (!app || app->id.isEmpty()) {
        setLastError(texts::kNoAppIdentifier);
        return;
    }
    if (const auto refusal = essentialRefusal(desktopFile)) {
        setLastError(texts::kCouldNotBlockApp + *refusal);
        return;
    }
    // A line break in either would start a line of its own in the file.
    const QString id = stripLineBreaks(app->id);
    const QString name = stripLineBreaks(QString(app->name).remove(QStringLiteral(".app")));
    const bool known = std::any_of(blockedApps_.cbegin(), blockedApps_.cend(),
                                   [&](const BlockedApp& a) { return a.id == id; });
    // Tested before the cap, so choosing an app that is already blocked gives no error even when
    // the list is full.
    if (known) {
        return;
    }
    // Past the service's cap the block would hold nothing.
    if (blockedApps_.size() >= apps::kMaxBlockedApps) {
        setLastError(texts::kCouldNotBlockApp + texts::tooManyBlockedApps(apps::kMaxBlockedApps));
        return;
    }
    // One line is added per app, the id before the bar and the name after it, for example
    // "viewer.desktop|Viewer".
    if (const auto error =
            userfiles::appendOrCreate(paths_.blockedAppsFile, userfiles::kBlockedAppsHeader,
                                      id + QLatin1Char('|') + name + QLatin1Char('\n'))) {
        setLastError(texts::kCouldNotBlockApp + *error);
        return;
    }
    QList<BlockedApp> apps = blockedApps_;
    apps.append(BlockedApp{id, name});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that compare equal without regard to case keep their order, with the newly added app
    // after the older ones.
    std::stable_sort(apps.begin(), apps.end(), [&](const BlockedApp& a, const BlockedApp& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    setBlockedApps(std::move(apps));
}

// ---- inbox requests -------------------------------------------------------

bool Engine::postToInbox(const QString& action, const std::optional<QString>& reason,
                         const inbox::Fields& fields) {
    // True means just that the request was placed in the inbox. Its effect, if there is one, has
    // to be read from the state files later.
    if (!inbox::post(paths_.inboxDir(), inbox::compose(action, reason, fields))) {
        setLastError(texts::kInboxUnreachable);
        return false;
    }
    return true;
}

// An empty reason is passed on as no reason at all.
bool Engine::postToInbox(const QString& action, const QString& reason) {
    return postToInbox(action, reason.isEmpty() ? std::nullopt : std::optional<QString>(reason),
                       {});
}

// The inbox gives no reply to wait for, so the engine stays busy for a fixed time and then reads
// the state again. The callback runs after that refresh and sees the new values, but it is not
// told whether the request took effect. The timer is bound to this engine, like the poll.
void Engine::awaitInboxPickup(Done done) {
    setBusy(true);
    scheduler_.schedule(kInboxPickupWait, this, [this, done] {
        setBusy(false);
        refresh();
        if (done) {
            done();
        }
    });
}

// When the post fails, done runs right away, without a busy period, and the last error already
// holds the message. The caller gets its callback on both paths.
void Engine::setYouTubeComments(bool on, Done done) {
    const QString value = on ? QStringLiteral("on") : QStringLiteral("off");
    if (postToInbox(QStringLiteral("youtube-comments"), std::nullopt,
                    {{QStringLiteral("value"), value}})) {
        awaitInboxPickup(std::move(done));
    } else if (done) {
        done();
    }
}

Engine::SiteReport Engine::reportSite(const QString& site, const QString& note) {
    const std::optional<QString> domain = normalizeDomain(site);
    if (!domain) {
        // This second field is used for a bad address alone. If the post fails, both fields stay
        // empty and the message is in the last error.
        return {std::nullopt, texts::kNotAWebsiteAddress};
    }
    const QString reason = trimmedWhitespaceAndNewlines(note);
    const bool posted = postToInbox(QStringLiteral("report-site"),
                                    reason.isEmpty() ? std::nullopt : std::optional(reason),
                                    {{QStringLiteral("domain"), *domain},
                                     {QStringLiteral("source"), QStringLiteral("desktop-app")}});
    return {posted ? domain : std::nullopt, std::nullopt};
}

QString Engine::reportSiteText(const QString& site, const QString& note) {
    return reportSite(site, note).domain.value_or(QString());
}

void Engine::requestRemoval(RemovalRequest::Kind kind, const QString& reason, Done done) {
    const QString action = kind == RemovalRequest::Kind::disable ? QStringLiteral("request-pause")
                                                                 : QStringLiteral("request-remove");
    if (postToInbox(action, reason, {})) {
        awaitInboxPickup(std::move(done));
    } else if (done) {
        done();
    }
}

// A kind that can't be parsed is ignored without an error. This form takes no callback, so its
// caller follows progress through the published properties.
void Engine::requestRemoval(const QString& kind, const QString& reason) {
    if (const auto k = removalKindFromRaw(kind)) {
        requestRemoval(*k, reason, Done());
    }
}

// ---- administrator operations ----------------------------------------------

void Engine::runOperation(Work work, Done done) {
    // The frame around each administrator operation. The old error is cleared at the start, and
    // the work must call its finish function on every path, because that call is what ends the
    // busy state. At the end the error is stored first, then busy is cleared, the state is read
    // again and done is called, so done finds everything up to date.
    setBusy(true);
    setLastError(std::nullopt);
    // The work may finish after the engine has been destroyed. The guarded pointer is null by
    // then, and the callback returns without touching the engine or calling done.
    QPointer<Engine> self(this);
    work([self, done](const std::optional<QString>& error) {
        if (!self) {
            return;
        }
        if (error) {
            self->setLastError(*error);
        }
        self->setBusy(false);
        self->refresh();
        if (done) {
            done();
        }
    });
}

// Turns a run's result into the form finish expects: nothing for success, the error text for
// failure. A command that couldn't be built is answered at once, without starting the runner, so
// callers can do their cleaning up inside finish for both cases.
void Engine::runAdminVerb(const std::optional<AdminCall>& command, Finish finish) {
    if (!command) {
        finish(texts::kNulRefused);
        return;
    }
    admin_.runAdmin(*command, std::nullopt, this, [finish](const RunResult& result) {
        finish(result.ok ? std::nullopt : std::optional<QString>(result.error));
    });
}

// The trust step gets finish itself, so its outcome becomes the outcome of the whole operation.
void Engine::ensureCATrusted(Finish finish) {
    trust_.ensureTrusted(paths_.caCertificate(), this, finish);
}

// With a failed result and the unit file present, the run's error is dropped and the certificate
// step decides the outcome. With no unit file the error is reported and the certificate is left
// alone.
void Engine::finishInstall(const RunResult& result, Finish finish) {
    // A failure is forgiven when the service is there all the same (a re-run
    // over an installed service, or an installation that went far enough).
    if (!result.ok && !state::entryExists(paths_.serviceUnit)) {
        finish(result.error);
        return;
    }
    ensureCATrusted(std::move(finish));
}

void Engine::install(const InstallSettings& settings, const QString& partnerPassword, Done done) {
    runOperation(
        [this, settings, partnerPassword](Finish finish) {
            QString error;
            std::optional<SecretFile> secret = SecretFile::create(partnerPassword.toUtf8(), &error);
            if (!secret) {
                finish(error);
                return;
            }
            // The file has to outlive this function, because the runner answers later. Shared
            // ownership lets the callback be copied while one file stays behind it, and keeps that
            // file until the run is over.
            auto file = std::make_shared<SecretFile>(std::move(*secret));
            // The command carries the path of the file, so the password itself is not among the
            // arguments.
            const auto command = commands::install(settings, file->path(), paths_.additionsFile,
                                                   paths_.engineDir, backend_);
            if (!command) {
                // The password file goes before the refusal is told.
                file->remove();
                finish(texts::kNulRefused);
                return;
            }
            admin_.runAdmin(*command, texts::kInstallPrompt, this,
                            [this, file, finish](const RunResult& result) {
                                // Removed before the certificate step, so the password doesn't
                                // stay on disk while that step runs.
                                file->remove();
                                finishInstall(result, finish);
                            });
        },
        std::move(done));
}

void Engine::installAwaitingSteward(const InstallSettings& settings, Done done) {
    runOperation(
        [this, settings](Finish finish) {
            // No password file is passed, which selects the mode where the steward sets the
            // password later. The rest follows the same course as the other installation.
            const auto command = commands::install(settings, std::nullopt, paths_.additionsFile,
                                                   paths_.engineDir, backend_);
            if (!command) {
                finish(texts::kNulRefused);
                return;
            }
            admin_.runAdmin(
                *command, texts::kInstallPrompt, this,
                [this, finish](const RunResult& result) { finishInstall(result, finish); });
        },
        std::move(done));
}

void Engine::applyEngineUpdate(Done done) {
    runOperation(
        [this](Finish finish) {
            const auto command = commands::upgrade(paths_.additionsFile, paths_.engineDir);
            if (!command) {
                finish(texts::kNulRefused);
                return;
            }
            admin_.runAdmin(*command, std::nullopt, this, [this, finish](const RunResult& result) {
                // Unlike an installation, a failed upgrade is reported even though a service is
                // present: the old one being there says nothing about the new one.
                if (!result.ok) {
                    finish(result.error);
                    return;
                }
                ensureCATrusted(finish);
            });
        },
        std::move(done));
}

void Engine::setAdBlock(bool on, Done done) {
    runOperation([this, on](Finish finish) { runAdminVerb(commands::adBlock(on), finish); },
                 std::move(done));
}

void Engine::enableSafeSearch(Done done) {
    runOperation([this](Finish finish) { runAdminVerb(commands::safeSearchOn(), finish); },
                 std::move(done));
}

void Engine::changePassword(const QString& current, const QString& replacement, Done done) {
    runOperation(
        [this, current, replacement](Finish finish) {
            QString error;
            std::optional<SecretFile> currentFile = SecretFile::create(current.toUtf8(), &error);
            if (!currentFile) {
                finish(error);
                return;
            }
            std::optional<SecretFile> newFile = SecretFile::create(replacement.toUtf8(), &error);
            if (!newFile) {
                // The first file goes before the failure is told.
                currentFile.reset();
                finish(error);
                return;
            }
            // Both files are held together until the runner has answered, since the command names
            // both paths.
            auto files = std::make_shared<std::pair<SecretFile, SecretFile>>(
                std::move(*currentFile), std::move(*newFile));
            // The callback also runs when the command is refused, so both files are removed on
            // that path too, before the outcome is told.
            runAdminVerb(commands::changePassword(files->first.path(), files->second.path()),
                         [files, finish](const std::optional<QString>& failure) {
                             files->first.remove();
                             files->second.remove();
                             finish(failure);
                         });
        },
        std::move(done));
}

void Engine::enrollRelay(const QString& label, const QString& emails, Done done) {
    // The first address without the member suffix is the steward's.
    invitingSteward_.reset();
    // Addresses are split at commas and white space. In a list whose first entry ends in ":member"
    // and whose second doesn't, the second is taken. If all of them are members, the value stays
    // empty after the reset above.
    for (const QString& address :
         emails.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        if (!address.endsWith(QLatin1String(":member"))) {
            invitingSteward_ = address;
            break;
        }
    }
    // Any answer with status 0 is success; "enrolled" only confirms it, and
    // the relay's progress shows through its state file.
    runOperation(
        [this, label, emails](Finish finish) {
            runAdminVerb(commands::enrollRelay(label, emails),
                         [this, finish](const std::optional<QString>& failure) {
                             // Cleared on success and failure alike, and before finish, so the
                             // refresh and the caller's callback no longer see an invitation in
                             // progress.
                             invitingSteward_.reset();
                             finish(failure);
                         });
        },
        std::move(done));
}

void Engine::sendTestAlert(Done done) {
    runOperation([this](Finish finish) { runAdminVerb(commands::sendTestAlert(), finish); },
                 std::move(done));
}

void Engine::requestUnlock(const QString& partnerPassword, Done done) {
    runOperation(
        [this, partnerPassword](Finish finish) {
            QString error;
            std::optional<SecretFile> secret = SecretFile::create(partnerPassword.toUtf8(), &error);
            if (!secret) {
                finish(error);
                return;
            }
            auto file = std::make_shared<SecretFile>(std::move(*secret));
            // A refused command comes back through this same callback, so the password file needs
            // no separate removal for that case.
            runAdminVerb(commands::requestUnlock(file->path()),
                         [file, finish](const std::optional<QString>& failure) {
                             file->remove();
                             finish(failure);
                         });
        },
        std::move(done));
}

// ---- published properties ---------------------------------------------------

namespace {

// Stores `value` in `field` and says whether that changed it.
template <typename T> bool assign(T& field, T value) {
    // The comparison is what keeps a poll quiet: an equal value is dropped and the setter sends no
    // signal. A type used here therefore needs an equality that covers all the fields a view
    // shows.
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

// The rows of a list model, one record per entry.
template <typename Record, typename Entry> QList<Record> recordsOf(const QList<Entry>& entries) {
    QList<Record> rows;
    rows.reserve(entries.size());
    for (const Entry& entry : entries) {
        rows.append(Record::of(entry));
    }
    return rows;
}

} // namespace

void Engine::setInstalled(bool value) {
    if (assign(installed_, value)) {
        emit installedChanged();
    }
}
void Engine::setStatus(StewardStatus value) {
    if (assign(status_, std::move(value))) {
        emit statusChanged();
    }
}
void Engine::setSites(QStringList value) {
    if (assign(sites_, std::move(value))) {
        emit sitesChanged();
    }
}
void Engine::setBusy(bool value) {
    if (assign(busy_, value)) {
        emit busyChanged();
    }
}
void Engine::setLastError(std::optional<QString> value) {
    if (assign(lastError_, std::move(value))) {
        emit lastErrorChanged();
    }
}
void Engine::setRelay(RelayState value) {
    if (assign(relay_, std::move(value))) {
        emit relayChanged();
    }
}
void Engine::setMessages(QList<MessageEntry> value) {
    if (assign(messages_, std::move(value))) {
        // The rows are built from the member, since value has been moved from by now. The model is
        // filled before the signal goes out, so a listener finds both in step. The function passed
        // along gives each row its key, the entry's id.
        messagesModel_->setRecords(recordsOf<MessageRecord>(messages_),
                                   [](const MessageRecord& row) { return row.entryID; });
        emit messagesChanged();
    }
}
void Engine::setBlockedApps(QList<BlockedApp> value) {
    if (assign(blockedApps_, std::move(value))) {
        // Same order as for the messages, with the app's id as the key of a row.
        blockedAppsModel_->setRecords(recordsOf<BlockedAppRecord>(blockedApps_),
                                      [](const BlockedAppRecord& row) { return row.appID; });
        emit blockedAppsChanged();
    }
}
void Engine::setModeValue(StewardMode value) {
    if (assign(mode_, value)) {
        emit modeChanged();
    }
}
void Engine::setCategories(QList<BlockCategory> value) {
    if (assign(categories_, std::move(value))) {
        emit categoriesChanged();
    }
}
void Engine::setRemovalRequest(std::optional<RemovalRequest> value) {
    if (assign(removalRequest_, std::move(value))) {
        emit removalRequestChanged();
    }
}
void Engine::setPause(std::optional<PauseWindow> value) {
    if (assign(pause_, std::move(value))) {
        emit pauseChanged();
    }
}

QStringList Engine::categoriesData() const {
    QStringList list;
    for (BlockCategory c : categories_) {
        list.append(rawValue(c));
    }
    return list;
}

QVariant Engine::websiteFilterStateData() const {
    const auto value = websiteFilterState();
    // An unknown state becomes an invalid QVariant, which a reader can tell apart from an empty
    // string.
    return value ? QVariant(*value) : QVariant();
}

QVariant Engine::aiAgentsBlockedData() const {
    const auto value = aiAgentsBlocked();
    // Three answers are possible: true, false, and an invalid QVariant when the state isn't known,
    // which must not be read as false.
    return value ? QVariant(*value) : QVariant();
}

} // namespace steward
