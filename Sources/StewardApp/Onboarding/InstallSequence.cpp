/*
 * Carries out the installation as a chain of callbacks: mode, installation, enrolment of the
 * steward, claim of the device, then finish(). Each stage starts from the completion of the one
 * before, and a stage that does not apply is passed over. The object is a child of the engine and
 * deletes itself at the end, so callers need not keep the returned pointer.
 */
#include "Onboarding/InstallSequence.h"

#include "BackendClient/AccountStore.h"
#include "Protection/DeviceName.h"
#include "Protection/Engine.h"
#include "StewardKit/Text.h"

namespace steward {

InstallSequence* InstallSequence::start(Engine& engine, AccountStore* accounts, Plan plan,
                                        Labeller labeller, std::function<void()> done) {
    auto* sequence = new InstallSequence(engine, accounts, std::move(plan), std::move(labeller),
                                         std::move(done));
    sequence->run();
    return sequence;
}

InstallSequence::InstallSequence(Engine& engine, AccountStore* accounts, Plan plan,
                                 Labeller labeller, std::function<void()> done)
    : QObject(&engine), engine_(engine), accounts_(accounts), plan_(std::move(plan)),
      labeller_(labeller ? std::move(labeller) : Labeller([](const std::optional<QString>& name) {
          return DeviceName::friendly(name);
      })),
      done_(std::move(done)) {}

InstallSequence::~InstallSequence() = default;

void InstallSequence::run() {
    engine_.setMode(plan_.mode);
    if (plan_.mode == StewardMode::honorKeeper) {
        engine_.installAwaitingSteward(plan_.settings, [this] { installed(); });
    } else {
        engine_.install(plan_.settings, plan_.partnerPassword, [this] { installed(); });
    }
}

void InstallSequence::installed() {
    // The password is no longer needed once the installer has read it.
    plan_.partnerPassword.clear();
    const QString email = trimmedSpacesAndTabs(plan_.stewardEmail);
    // Without an installation or an address there is nobody to enrol, so the chain ends here and
    // the engine's own error stays as it is.
    if (!engine_.installed() || email.isEmpty()) {
        finish();
        return;
    }
    // Taken before enrollRelay() is called, because that call clears it.
    installError_ = engine_.lastError();
    std::optional<QString> name;
    // When nobody is signed in, the name stays empty and the labeller has to make a label without
    // it.
    if (accounts_ && accounts_->account()) {
        name = accounts_->account()->displayName;
    }
    engine_.enrollRelay(labeller_(name), email, [this] { enrolled(); });
}

void InstallSequence::enrolled() {
    // The enrolment cleared lastError when it started; a failure of the
    // installation must stay in view, beside the enrolment's own if any.
    if (installError_) {
        const std::optional<QString> enrolError = engine_.lastError();
        if (!enrolError) {
            engine_.reportError(*installError_);
        } else if (*enrolError != *installError_) {
            // Two different failures are shown on two lines; when both texts are equal, the one
            // already in the engine is enough.
            engine_.reportError(*installError_ + QLatin1Char('\n') + *enrolError);
        }
    }
    if (accounts_ && accounts_->account()) {
        // The claim's result is ignored: the sequence finishes whether or not it succeeded.
        accounts_->claimThisDevice(this, [this](bool) { finish(); });
        return;
    }
    finish();
}

void InstallSequence::finish() {
    if (done_) {
        done_();
    }
    // finish() can run inside a callback of this object, so deletion waits for the event loop.
    deleteLater();
}

} // namespace steward
