#pragma once

#include "Protection/CertificateTrust.h"
#include "Protection/EngineRecords.h"
#include "Protection/Inbox.h"
#include "Protection/Paths.h"
#include "Protection/ProgramRunners.h"
#include "Protection/StateFolder.h"
#include "StewardKit/Models.h"
#include "Support/BackendConfig.h"
#include "Support/RecordListModel.h"
#include "Support/Scheduler.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace steward {

// The app's one controller of the installed protection service. It re-reads
// the service's state folder and the user's own files into its published
// properties (every 4 seconds once watching), asks the administrator helper to
// install, change and remove the service, keeps the user's own block list, blocked applications and
// mode, and drops requests into the service's inbox.
//
// A published property's signal fires only when its value changed; every
// refresh ends with `refreshed`, changed or not, for what is read afresh on
// each read (the derived answers) or phrased against the clock. Operations never fail
// towards the caller: a failure's text lands in `lastError` (a typed site the
// list can't take, or reported, is refused to the caller instead). Asynchronous
// operations take an optional `done`, called once they have finished
// (after their closing refresh); nothing is called after the engine is gone.
class Engine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes the one engine.")
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)
    Q_PROPERTY(steward::StatusRecord status READ statusRecord NOTIFY statusChanged)
    Q_PROPERTY(QStringList sites READ sites NOTIFY sitesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool hasLastError READ hasLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(steward::RelayRecord relay READ relayRecord NOTIFY relayChanged)
    // The lists as models, row by row: a refresh that changes nothing moves
    // no row and signals nothing.
    Q_PROPERTY(steward::RecordListModel* messages READ messagesModel CONSTANT)
    Q_PROPERTY(steward::RecordListModel* blockedApps READ blockedAppsModel CONSTANT)
    Q_PROPERTY(QString mode READ modeText NOTIFY modeChanged)
    Q_PROPERTY(QStringList categories READ categoriesData NOTIFY categoriesChanged)
    Q_PROPERTY(steward::RemovalRequestRecord removalRequest READ removalRequestRecord NOTIFY
                   removalRequestChanged)
    Q_PROPERTY(steward::PauseRecord pause READ pauseRecord NOTIFY pauseChanged)
    // Derived answers, computed afresh on each read; re-read after each refresh.
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY refreshed)
    Q_PROPERTY(QVariant websiteFilterState READ websiteFilterStateData NOTIFY refreshed)
    Q_PROPERTY(QVariant aiAgentsBlocked READ aiAgentsBlockedData NOTIFY refreshed)
    Q_PROPERTY(bool awaitingStewardPassword READ awaitingStewardPassword NOTIFY refreshed)
    Q_PROPERTY(qint64 installedEngineVersion READ installedEngineVersion NOTIFY refreshed)
    Q_PROPERTY(qint64 bundledEngineVersion READ bundledEngineVersion NOTIFY refreshed)

public:
    using Done = std::function<void()>;

    static constexpr std::chrono::milliseconds kPollInterval{4000};
    static constexpr std::chrono::milliseconds kInboxPickupWait{3000};

    // The real system: paths from the environment, Qt's timers, the real runners.
    explicit Engine(QObject* parent = nullptr);
    Engine(Paths paths, Scheduler& scheduler, ProgramRunner& runner, AdministratorRunner& admin,
           QObject* parent = nullptr);
    ~Engine() override;

    const Paths& paths() const { return paths_; }
    // The engine's own clock: the one its pause and poll decisions use, so
    // screens phrase times against the same moment.
    QDateTime now() const { return scheduler_.now(); }

    // State, polling and refresh.
    Q_INVOKABLE void startWatching();
    Q_INVOKABLE void refresh();

    bool installed() const { return installed_; }
    const StewardStatus& status() const { return status_; }
    const QStringList& sites() const { return sites_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const RelayState& relay() const { return relay_; }
    const QList<MessageEntry>& messages() const { return messages_; }
    const QList<BlockedApp>& blockedApps() const { return blockedApps_; }
    StewardMode mode() const { return mode_; }
    const QList<BlockCategory>& categories() const { return categories_; }
    const std::optional<RemovalRequest>& removalRequest() const { return removalRequest_; }
    const std::optional<PauseWindow>& pause() const { return pause_; }

    bool isPaused() const;
    std::optional<QString> websiteFilterState() const;
    std::optional<bool> aiAgentsBlocked() const;
    bool awaitingStewardPassword() const;
    qint64 installedEngineVersion() const;
    // The version of the engine this app carries, or 0 when root wouldn't
    // install it: on the real system only an engine in a folder root alone
    // can change, or one whose files match a manifest signed with the
    // release key, is offered as an update.
    qint64 bundledEngineVersion() const;
    // The release key (base64 of the raw Ed25519 key) engines are signed
    // with; empty for a build without one.
    void setReleaseKey(const QString& key) { releaseKey_ = key; }

    // The user's own block list, blocked applications and mode.
    void setMode(StewardMode mode);
    // What became of a typed site: on the list (it may have been already),
    // refused with the reason for the field that still holds the text, or
    // neither, when writing the list failed and lastError says why. Text that
    // names nothing to block is no failure of protection: a refusal never
    // reaches lastError.
    struct SiteAddition {
        bool added = false;
        std::optional<QString> refusal;
    };
    SiteAddition addSite(const QString& text);
    // `desktopFile`: the application's desktop entry file.
    Q_INVOKABLE void blockApp(const QString& desktopFile);

    // Inbox requests.
    bool postToInbox(const QString& action, const std::optional<QString>& reason,
                     const inbox::Fields& fields);
    void awaitInboxPickup(Done done);
    void setYouTubeComments(bool on, Done done);
    // What became of a reported site: the domain dropped into the inbox, or
    // the reason for the field when the text names no site (which, like a
    // refused addition, never reaches lastError), or neither when the inbox
    // could not be reached and lastError says why.
    struct SiteReport {
        std::optional<QString> domain;
        std::optional<QString> refusal;
    };
    SiteReport reportSite(const QString& site, const QString& note);
    void requestRemoval(RemovalRequest::Kind kind, const QString& reason, Done done);

    // Installing and updating. With a backend set, the installation tells the
    // service where to relay this machine's alerts, so they reach the circle.
    void setBackend(std::optional<BackendConfig> backend) { backend_ = std::move(backend); }
    const std::optional<BackendConfig>& backend() const { return backend_; }
    void install(const InstallSettings& settings, const QString& partnerPassword, Done done);
    void installAwaitingSteward(const InstallSettings& settings, Done done);
    void applyEngineUpdate(Done done);

    // Switches, password, relay, test alert and unlock.
    void setAdBlock(bool on, Done done);
    void enableSafeSearch(Done done);
    void changePassword(const QString& current, const QString& replacement, Done done);
    void enrollRelay(const QString& label, const QString& emails, Done done);
    // The steward's address an enrolment is sending the invitation to, while
    // it runs (busy): the relay's own record shows it only once it is over.
    const std::optional<QString>& invitingSteward() const { return invitingSteward_; }
    void sendTestAlert(Done done);
    void requestUnlock(const QString& partnerPassword, Done done);

    // Puts the failure of a step outside the engine's own operations into
    // lastError, where the screens show it: a longer sequence keeps an early
    // failure that a later operation's start cleared.
    void reportError(const QString& text) { setLastError(text); }
    // The person has read the last failure: it goes until the next one.
    void dismissError() { setLastError(std::nullopt); }

    // The same operations for QML, without a completion.
    Q_INVOKABLE void setModeNamed(const QString& raw);
    Q_INVOKABLE bool postToInbox(const QString& action, const QString& reason = QString());
    Q_INVOKABLE void awaitInboxPickup() { awaitInboxPickup(Done()); }
    Q_INVOKABLE void setYouTubeComments(bool on) { setYouTubeComments(on, Done()); }
    Q_INVOKABLE QString reportSiteText(const QString& site, const QString& note);
    Q_INVOKABLE void requestRemoval(const QString& kind, const QString& reason);
    Q_INVOKABLE void applyEngineUpdate() { applyEngineUpdate(Done()); }
    Q_INVOKABLE void setAdBlock(bool on) { setAdBlock(on, Done()); }
    Q_INVOKABLE void enableSafeSearch() { enableSafeSearch(Done()); }
    Q_INVOKABLE void changePassword(const QString& current, const QString& replacement) {
        changePassword(current, replacement, Done());
    }
    Q_INVOKABLE void enrollRelay(const QString& label, const QString& emails) {
        enrollRelay(label, emails, Done());
    }
    Q_INVOKABLE void sendTestAlert() { sendTestAlert(Done()); }
    Q_INVOKABLE void requestUnlock(const QString& partnerPassword) {
        requestUnlock(partnerPassword, Done());
    }

    // QML forms of the records.
    StatusRecord statusRecord() const { return StatusRecord::of(status_); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    bool hasLastError() const { return lastError_.has_value(); }
    RelayRecord relayRecord() const { return RelayRecord::of(relay_); }
    RecordListModel* messagesModel() const { return messagesModel_; }
    RecordListModel* blockedAppsModel() const { return blockedAppsModel_; }
    QString modeText() const { return rawValue(mode_); }
    QStringList categoriesData() const;
    RemovalRequestRecord removalRequestRecord() const {
        return RemovalRequestRecord::of(removalRequest_);
    }
    PauseRecord pauseRecord() const { return PauseRecord::of(pause_); }
    QVariant websiteFilterStateData() const;
    QVariant aiAgentsBlockedData() const;

signals:
    void installedChanged();
    void statusChanged();
    void sitesChanged();
    void busyChanged();
    void lastErrorChanged();
    void relayChanged();
    void messagesChanged();
    void blockedAppsChanged();
    void modeChanged();
    void categoriesChanged();
    void removalRequestChanged();
    void pauseChanged();
    // After every refresh, once all its assignments are made.
    void refreshed();

private:
    using Finish = std::function<void(const std::optional<QString>& error)>;
    using Work = std::function<void(Finish)>;

    // busy on and lastError cleared, the work, its failure into lastError,
    // busy off, refresh, then `done`.
    void runOperation(Work work, Done done);
    // Runs one verb of the administrator helper; nothing means a value could
    // not be passed.
    void runAdminVerb(const std::optional<AdminCall>& command, Finish finish);
    void ensureCATrusted(Finish finish);
    void schedulePoll();
    void finishInstall(const RunResult& result, Finish finish);

    void setInstalled(bool value);
    void setStatus(StewardStatus value);
    void setSites(QStringList value);
    void setBusy(bool value);
    void setLastError(std::optional<QString> value);
    void setRelay(RelayState value);
    void setMessages(QList<MessageEntry> value);
    void setBlockedApps(QList<BlockedApp> value);
    void setModeValue(StewardMode value);
    void setCategories(QList<BlockCategory> value);
    void setRemovalRequest(std::optional<RemovalRequest> value);
    void setPause(std::optional<PauseWindow> value);

    Paths paths_;
    std::optional<BackendConfig> backend_;
    Scheduler& scheduler_;
    QString releaseKey_;
    // The bundled engine's version and whether root would trust it, checked
    // once per version.
    mutable std::optional<std::pair<qint64, bool>> bundleTrust_;
    AdministratorRunner& admin_;
    CertificateTrust trust_;
    bool watching_ = false;
    state::ListCountMemo listCount_;

    bool installed_ = false;
    StewardStatus status_;
    QStringList sites_;
    bool busy_ = false;
    std::optional<QString> lastError_;
    std::optional<QString> invitingSteward_;
    RelayState relay_{false, {}, {}, {}};
    QList<MessageEntry> messages_;
    QList<BlockedApp> blockedApps_;
    StewardMode mode_ = StewardMode::partner;
    QList<BlockCategory> categories_;
    std::optional<RemovalRequest> removalRequest_;
    std::optional<PauseWindow> pause_;
    RecordListModel* messagesModel_;
    RecordListModel* blockedAppsModel_;
};

// The status a refresh starts from: nothing installed, nothing known.
StewardStatus defaultStatus(bool installed = false);

} // namespace steward
