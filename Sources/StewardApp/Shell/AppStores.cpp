#include "Shell/AppStores.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "BackendClient/SessionVault.h"
#include "Protection/Commands.h"
#include "Protection/Engine.h"
#include "Protection/ProgramRunners.h"
#include "Support/Scheduler.h"
#include "Update/ReleaseUpdater.h"
#include "Update/Updater.h"
#include "UpdateKey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace steward {
namespace {

const QString kClaimPrompt = QStringLiteral(
    "Steward needs your administrator password once to link this computer to your account, so your "
    "own protection updates appear in your circle. It does not change what is blocked.");

} // namespace

DeviceClaim protectionDeviceClaim(const Paths& paths, AdminFunction admin) {
    const QString relayConf =
        paths.stateDir.isEmpty() ? QString() : paths.stateFile(statefile::kRelayConf);
    const bool runs = static_cast<bool>(admin);
    return {
        [relayConf, runs] { return runs && !relayConf.isEmpty() && QFileInfo::exists(relayConf); },
        [admin](const QString& tokenFile, QObject* context, std::function<void(bool)> done) {
            const auto call = commands::claimDevice(tokenFile);
            if (!call) {
                done(false);
                return;
            }
            admin(*call, kClaimPrompt, context, std::move(done));
        }};
}

AppStores::AppStores()
    : transport_(std::make_unique<QtHttpTransport>()),
      vault_(std::make_unique<KeyringSessionVault>()) {
    // A build without a backend configured still runs: its requests fail
    // and show as the circle's offline note, and protection is untouched.
    const std::optional<BackendConfig> configured = BackendConfig::fromEnvironment();
    const BackendConfig config = configured.value_or(BackendConfig{});

    engine_ = std::make_unique<Engine>();
    // The installed service relays this machine's alerts to the same backend.
    engine_->setBackend(configured);
    // The service's updates are offered only from an engine root may trust.
    engine_->setReleaseKey(QString::fromLatin1(kUpdatePublicKey));
    // An installed copy of a build with an update key updates itself; a copy
    // run from a build tree, or a build without a key, never offers one.
    updater_ = makeAppUpdater(configured, QCoreApplication::applicationDirPath(),
                              QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                              QString::fromLatin1(kUpdatePublicKey),
                              QStandardPaths::writableLocation(QStandardPaths::CacheLocation));

    AccountStoreDeps deps;
    deps.transport = transport_.get();
    deps.vault = vault_.get();
    deps.scheduler = &QtScheduler::shared();
    deps.settings = &settings_;
    deps.claimDevice = protectionDeviceClaim(engine_->paths(), adminFunction(defaultAdminRunner()));
    accounts_ = std::make_unique<AccountStore>(config, std::move(deps));
    circle_ = std::make_unique<CircleStore>(accounts_.get());
}

// The circle store holds the account store; it goes first.
AppStores::~AppStores() {
    circle_.reset();
    accounts_.reset();
}

} // namespace steward
