/*
 * Turns the state of the engine, the updater and the frame's invitation field into the values
 * shown by the notices. Nearly all getters compute afresh from those sources, and derive()
 * compares the results with told_, the last values announced, to decide which signals go out.
 * Signals from the sources lead back to derive(), as does replacing the updater or the frame. The
 * actions at the view's request pass work to the engine or the updater and leave told_ alone, so
 * their effect shows once a source signals. A missing source counts as nothing to show.
 */
#include "Shell/Notices.h"

#include "Protection/Engine.h"
#include "Shell/ManagementFrame.h"
#include "StewardKit/Text.h"
#include "Support/AssignIfChanged.h"
#include "Update/Updater.h"

namespace steward {

using State = Updater::State;

// Without an engine, updater or frame the derived values equal the defaults in Told, so this first
// pass has nothing to announce.
Notices::Notices(QObject* parent) : Presenter(parent) {
    derive();
}

void Notices::follow() {
    if (Engine* engine = this->engine()) {
        // Derived again after each refresh, and on the operations' own signals
        // between refreshes.
        connect(engine, &Engine::refreshed, this, &Notices::derive);
        // The busy overlay and the error banner depend on these two, and inviteEnabled() also
        // reads the busy flag.
        connect(engine, &Engine::busyChanged, this, &Notices::derive);
        connect(engine, &Engine::lastErrorChanged, this, &Notices::derive);
    }
    derive();
}

// The banner getters without an entry here depend on one that has: hasInvitee() and the awaiting
// and invite texts are computed from invitee() alone, so its signal covers them. The app update's
// six values travel as one tuple behind one signal. A new getter that reads other state needs its
// own entry, or the view keeps showing its old value.
void Notices::derive() {
    emitIfChanged(this, told_.busy, busy(), &Notices::busyChanged);
    emitIfChanged(this, told_.awaitingShown, awaitingShown(), &Notices::awaitingShownChanged);
    emitIfChanged(this, told_.invitee, invitee(), &Notices::inviteeChanged);
    emitIfChanged(this, told_.inviteEnabled, inviteEnabled(), &Notices::inviteEnabledChanged);
    emitIfChanged(this, told_.hasNotice, hasNotice(), &Notices::hasNoticeChanged);
    emitIfChanged(this, told_.appUpdate,
                  std::tuple(appUpdateShown(), appUpdateSymbol(), appUpdateTitle(),
                             appUpdateDetail(), appUpdateAttention(), appUpdateTrailing()),
                  &Notices::appUpdateChanged);
    emitIfChanged(this, told_.engineUpdateShown, engineUpdateShown(),
                  &Notices::engineUpdateShownChanged);
    emitIfChanged(this, told_.error, std::tuple(errorShown(), errorText()), &Notices::errorChanged);
}

void Notices::setUpdater(Updater* updater) {
    if (updater_ == updater) {
        return;
    }
    // Without this the former updater would go on triggering derive() after being replaced. A null
    // updater is accepted, and the derive() below then withdraws its banner.
    if (updater_) {
        disconnect(updater_, nullptr, this, nullptr);
    }
    updater_ = updater;
    if (updater_) {
        connect(updater_, &Updater::stateChanged, this, &Notices::derive);
    }
    emit updaterChanged();
    derive();
}

void Notices::setFrame(ManagementFrame* frame) {
    if (frame_ == frame) {
        return;
    }
    if (frame_) {
        disconnect(frame_, nullptr, this, nullptr);
    }
    frame_ = frame;
    if (frame_) {
        // The typed address is all that the derived values read from the frame, through
        // inviteEnabled(), so no other frame signal is followed.
        connect(frame_, &ManagementFrame::newPartnerEmailChanged, this, &Notices::derive);
    }
    emit frameChanged();
    derive();
}

bool Notices::busy() const {
    return engine() && engine()->busy();
}

bool Notices::awaitingShown() const {
    return engine() && engine()->awaitingStewardPassword();
}

// A recorded partner takes precedence over an invitation under way. An empty result means nobody
// has been invited, which switches the banner's texts and makes the typed address count.
QString Notices::invitee() const {
    if (!engine()) {
        return {};
    }
    if (!engine()->relay().partners.isEmpty()) {
        return engine()->relay().partners.first();
    }
    // An invitation on its way counts: the service records it as it starts.
    return engine()->invitingSteward().value_or(QString());
}

QString Notices::awaitingTitle() const {
    return hasInvitee() ? QStringLiteral("Waiting for your steward")
                        : QStringLiteral("Your steward hasn't been invited yet");
}

QString Notices::awaitingDetail() const {
    if (hasInvitee()) {
        return QStringLiteral("Blocking is active and can't be turned off until ") + invitee() +
               QStringLiteral(" sets the protection password. This computer picks it up within "
                              "seconds of them setting it.");
    }
    return QStringLiteral("Blocking is active and can't be turned off until someone sets the "
                          "protection password. No invitation has gone out yet — send one to get "
                          "a steward set up.");
}

QString Notices::inviteTitle() const {
    return hasInvitee() ? QStringLiteral("Send it again") : QStringLiteral("Send invitation");
}

bool Notices::inviteEnabled() const {
    if (busy()) {
        return false;
    }
    return hasInvitee() || (frame_ && frame_->newPartnerEmail().contains(QLatin1Char('@')));
}

void Notices::sendInvitation() {
    if (!engine()) {
        return;
    }
    // A recorded invitee wins over whatever is typed. The "@" test comes after trimming and
    // applies to either source, because QML can invoke this method whatever the button's state.
    const QString target =
        hasInvitee() ? invitee()
                     : trimmedAsciiSpacesAndTabs(frame_ ? frame_->newPartnerEmail() : QString());
    if (!target.contains(QLatin1Char('@'))) {
        return;
    }
    // The callback may run after the frame is gone, so it holds a guarded pointer to the frame
    // that was current at the press.
    QPointer<ManagementFrame> frame = frame_;
    engine()->enrollRelay(QString(), target, [frame] {
        if (frame) {
            frame->setNewPartnerEmail(QString());
        }
    });
}

// Versions are compared only once the engine reports itself installed. Equal versions, or a newer
// installed one, show nothing.
bool Notices::engineUpdateShown() const {
    return engine() && engine()->installed() &&
           engine()->installedEngineVersion() < engine()->bundledEngineVersion();
}

bool Notices::errorShown() const {
    return engine() && engine()->lastError().has_value();
}

void Notices::dismissError() {
    if (engine()) {
        engine()->dismissError();
    }
}

QString Notices::errorText() const {
    return engine() ? engine()->lastErrorText() : QString();
}

// Gate for the other app update getters: they call it first, so they touch updater_ only when it
// is set and in one of these four states.
bool Notices::appUpdateShown() const {
    if (!updater_) {
        return false;
    }
    switch (updater_->state()) {
    case State::Available:
    case State::Downloading:
    case State::Failed:
    case State::Applying:
        return true;
    default:
        return false;
    }
}

// The awaiting banner and the busy overlay are separate and don't count here.
bool Notices::hasNotice() const {
    return errorShown() || engineUpdateShown() || appUpdateShown();
}

QString Notices::appUpdateSymbol() const {
    if (!appUpdateShown()) {
        return QString();
    }
    switch (updater_->state()) {
    case State::Available:
        return QStringLiteral("sparkles");
    case State::Failed:
        return QStringLiteral("exclamationmark.triangle.fill");
    // Downloading and Applying share this symbol.
    default:
        return QStringLiteral("arrow.down.circle");
    }
}

QString Notices::appUpdateTitle() const {
    if (!appUpdateShown()) {
        return QString();
    }
    switch (updater_->state()) {
    case State::Available:
        return QStringLiteral("Update available · v") + updater_->releaseVersion();
    case State::Downloading:
        return QStringLiteral("Downloading the update…");
    case State::Failed:
        return QStringLiteral("Update failed");
    // The gate above leaves only Applying for this branch.
    default:
        return QStringLiteral("Installing — Steward will relaunch…");
    }
}

QString Notices::appUpdateDetail() const {
    if (!appUpdateShown()) {
        return QString();
    }
    switch (updater_->state()) {
    case State::Available: {
        const QString notes = updater_->releaseNotes();
        return notes.isEmpty()
                   ? QStringLiteral("A newer, signature-verified build is ready to install.")
                   : notes;
    }
    case State::Failed:
        return updater_->failureText();
    // The cast drops the fraction: 0.427 shows "42%", while 0.009 becomes 0 and gives an empty
    // text.
    case State::Downloading: {
        // The spinner says it runs; the figure says how far, once known.
        const int percent = static_cast<int>(updater_->progress() * 100);
        return percent > 0 ? QString::number(percent) + QStringLiteral("%") : QString();
    }
    default:
        return QString();
    }
}

bool Notices::appUpdateAttention() const {
    return appUpdateShown() && updater_->state() == State::Failed;
}

Notices::Trailing Notices::appUpdateTrailing() const {
    if (!appUpdateShown()) {
        return Trailing::None;
    }
    switch (updater_->state()) {
    case State::Available:
        return Trailing::Button;
    case State::Failed:
        return Trailing::None;
    // Downloading and Applying, the two states in which work is running.
    default:
        return Trailing::Spinner;
    }
}

void Notices::applyEngineUpdate() {
    if (engine()) {
        engine()->applyEngineUpdate();
    }
}

void Notices::applyAppUpdate() {
    // The same state that gives the banner its button. Once the updater has moved on, a repeated
    // press does nothing.
    if (updater_ && updater_->state() == State::Available) {
        updater_->apply();
    }
}

} // namespace steward
