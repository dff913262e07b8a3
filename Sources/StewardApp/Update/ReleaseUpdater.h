#pragma once

#include "Support/BackendConfig.h"
#include "Update/ReleaseRules.h"
#include "Update/Updater.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace steward {

// What a ReleaseUpdater is made with. Every value is fixed for its life.
struct ReleaseUpdaterConfig {
    // The release check: the backend's latest-release function, with the
    // platform in its query. https, or http to a loopback address.
    QString endpoint;
    // The backend's publishable key, sent with the check only.
    QString anonKey;
    // Base64 of the Ed25519 public key releases are signed with. Empty: no
    // release ever verifies, so none is ever installed.
    QString publicKey;
    // The running install folder (bin/StewardApp, share/steward/...).
    QString installDir;
    // A private folder (the user's own, mode 0700) the working folders go in.
    QString workBase;
    // The process the swap waits for: this one.
    qint64 appPid = 0;
    // How long the new version has to prove it starts before the old one is
    // put back.
    int startGraceSeconds = 10;
    // Asks the application to quit, as its Quit command does.
    std::function<void()> quit;
};

// The self-updater of an installed copy. A check asks the backend for the
// newest release and compares its build number with the install folder's; a
// release is downloaded (with progress), checked against its SHA-256 and
// Ed25519 signature, unpacked into a private working folder, and handed to a
// swap script that replaces the install folder once the app has quit and
// starts the new version (or the old one again when the new one fails).
// One check or apply at a time: a call while one runs does nothing.
class ReleaseUpdater final : public Updater {
    Q_OBJECT
public:
    explicit ReleaseUpdater(ReleaseUpdaterConfig config, QObject* parent = nullptr);
    ~ReleaseUpdater() override;

    void checkOnLaunch() override;
    void apply() override;

    // The failure texts a user can see.
    static QString integrityText();
    static QString signatureText();

    // The private working base for this user: the cache folder's "updates",
    // created 0700; nothing when it is not a folder of this user's alone.
    static std::optional<QString> privateWorkBase(const QString& cacheDir);

private:
    void check();
    void startApply(const ReleaseInfo& release);
    void downloaded(const ReleaseInfo& release, const QByteArray& data);
    // Unpacks and starts the swap; the failure text, or nothing once the
    // swap script runs.
    std::optional<QString> installVerified(const QByteArray& data, const ReleaseInfo& release);
    void fail(const QString& text);

    ReleaseUpdaterConfig config_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    std::optional<ReleaseInfo> offered_;
    bool busy_ = false;
};

// The app's updater: a ReleaseUpdater when the program runs from an install
// folder (`programDir` is its bin/, holding the engine and release.json
// beside it), a public key is built in and a backend is configured, with
// its working folder in `cacheDir`; otherwise one that stays idle.
std::unique_ptr<Updater> makeAppUpdater(const std::optional<BackendConfig>& backend,
                                        const QString& programDir, const QString& programName,
                                        const QString& publicKey, const QString& cacheDir);

} // namespace steward
