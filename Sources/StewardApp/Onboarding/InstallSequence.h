#pragma once

#include "StewardKit/Models.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace steward {

class AccountStore;
class Engine;

// The end of the first-run wizard: the mode recorded, protection installed
// (with the partner's password, or waiting for the steward to set one), the
// steward enrolled as the receiver of this machine's alerts, and the machine
// claimed for the signed-in account. It belongs to the engine, not to the
// wizard: the main window replaces the wizard as soon as protection is
// installed, and the enrolment and the claim carry on behind it.
class InstallSequence : public QObject {
    Q_OBJECT

public:
    struct Plan {
        StewardMode mode = StewardMode::partner;
        InstallSettings settings;
        QString partnerPassword; // as typed; used in the partner mode only
        QString stewardEmail;    // as typed
    };
    // The device label for an account's display name.
    using Labeller = std::function<QString(const std::optional<QString>& displayName)>;

    // Starts one sequence, owned by the engine. `done` runs at its end.
    static InstallSequence* start(Engine& engine, AccountStore* accounts, Plan plan,
                                  Labeller labeller = {}, std::function<void()> done = {});

    ~InstallSequence() override;

private:
    InstallSequence(Engine& engine, AccountStore* accounts, Plan plan, Labeller labeller,
                    std::function<void()> done);

    void run();
    void installed();
    void enrolled();
    void finish();

    Engine& engine_;
    QPointer<AccountStore> accounts_;
    Plan plan_;
    Labeller labeller_;
    std::function<void()> done_;
    // A failure of an installation that protection survived (the certificate
    // not trusted, a script error over an installed service).
    std::optional<QString> installError_;
};

} // namespace steward
