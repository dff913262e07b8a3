#pragma once

#include "BackendClient/AccountStore.h"
#include "Protection/Paths.h"
#include "Protection/ProgramRunners.h"

#include <QSettings>

#include <memory>

namespace steward {

// The account store's device claim through the protection service in
// `paths`: ready once the service reports to a backend (its state folder
// holds the relay's settings); the claim runs the helper's verb with `admin`.
DeviceClaim protectionDeviceClaim(const Paths& paths, AdminFunction admin);

class CircleStore;
class Engine;
class HttpTransport;
class SessionVault;
class Updater;

// The app's four long-lived objects, made once and owned for the life of the
// process: the protection controller, the self-updater, the account store
// (which loads the stored session as it is made) and the circle store on
// that very account store. The views reach them only through what the window
// hands them; nothing makes a second one.
class AppStores {
public:
    AppStores();
    ~AppStores();
    AppStores(const AppStores&) = delete;
    AppStores& operator=(const AppStores&) = delete;

    Engine& engine() { return *engine_; }
    Updater& updater() { return *updater_; }
    AccountStore& accounts() { return *accounts_; }
    CircleStore& circle() { return *circle_; }

private:
    QSettings settings_;
    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<SessionVault> vault_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<CircleStore> circle_;
};

} // namespace steward
