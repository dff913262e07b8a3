/*
 * Derives what the steward page shows and passes its actions, and those of its two panels, to the
 * engine. Engine signals lead to update, which gathers a snapshot, has safeKeeperView turn it into
 * texts and flags, and announces the view only if it differs. Actions go the other way: input is
 * checked, the engine is called, and the panels emit finished when it calls back. Without an
 * engine the page shows its default view and the actions do nothing.
 */
#include "SafeKeeper/SafeKeeperPresenter.h"

#include "StewardKit/Text.h"
#include "Support/AssignIfChanged.h"
#include "Support/PageText.h"

#include <QVariantMap>

namespace steward {

using namespace pagetext;

namespace {

constexpr QChar kLeftQuote(0x201C);
constexpr QChar kRightQuote(0x201D);

} // namespace

// Works from its input alone, the clock included, so equal input gives an equal view and update
// can compare results. The cards are settled in order: a pause hides an open request, and either
// one hides the row for asking.
SafeKeeperViewState safeKeeperView(const SafeKeeperInput& in) {
    SafeKeeperViewState v;
    // Only the first partner is shown on the page, even if the relay lists several.
    const std::optional<QString> steward =
        in.relay.partners.isEmpty() ? std::nullopt : std::optional(in.relay.partners.first());
    v.hasSteward = steward.has_value();
    v.subtitle = steward ? QStringLiteral("Your steward helps you keep your boundaries steady")
                         : QStringLiteral("The person who holds the password to loosen protection");
    v.actionsEnabled = !in.busy;

    if (in.pause) {
        v.showPaused = true;
        // A pause that is not running is worded as one still to come. Ended pauses have to be
        // dropped before they get here, as readPause does.
        if (in.pause->isRunning(in.now)) {
            v.pausedSymbol = QStringLiteral("pause.fill");
            v.pausedTitle = QStringLiteral("Protection is paused");
            v.pausedDetail = QStringLiteral("Your steward agreed to this. It switches itself back "
                                            "on ") +
                             relativePhrase(in.pause->end, in.now) +
                             QStringLiteral(". You don't have to do anything.");
        } else {
            v.pausedSymbol = QStringLiteral("clock");
            v.pausedTitle = QStringLiteral("A pause is scheduled");
            v.pausedDetail = QStringLiteral("Starting ") + relativePhrase(in.pause->start, in.now) +
                             QStringLiteral(", then running until ") +
                             relativePhrase(in.pause->end, in.now) + QLatin1Char('.');
        }
    }

    // A request is open while it has no outcome, and also after a rejection, so that the user sees
    // why nothing changed and can ask again. Any other outcome closes the card.
    const bool requestOpen = in.request && (!in.request->outcome || in.request->wasRejected());
    if (!in.pause && requestOpen) {
        v.showPending = true;
        if (in.request->wasRejected()) {
            v.pendingSymbol = QStringLiteral("exclamationmark.triangle.fill");
            v.pendingTitle = QStringLiteral("Your steward's password didn't match");
            v.pendingDetail = QStringLiteral("They answered, but their device check failed, so "
                                             "nothing changed. Ask them to try again.");
            v.pendingButton = QStringLiteral("Ask again");
        } else {
            const QString asked = in.request->kind == RemovalRequest::Kind::disable
                                      ? QStringLiteral("pause protection")
                                      : QStringLiteral("remove Steward");
            v.pendingSymbol = QStringLiteral("hourglass");
            v.pendingTitle = QStringLiteral("Waiting for your steward");
            v.pendingDetail = QStringLiteral("You asked them to ") + asked +
                              QStringLiteral(". They'll get an email with a link.");
            // The reason is optional. When present it goes on a line of its own in curly quotes;
            // an empty one would leave a bare pair of quotes.
            if (in.request->reason && !in.request->reason->isEmpty()) {
                v.pendingDetail +=
                    QLatin1Char('\n') + kLeftQuote + *in.request->reason + kRightQuote;
            }
            v.pendingButton = QStringLiteral("Withdraw the request");
        }
    }

    if (steward) {
        v.stewardEmail = *steward;
        v.stewardName = nameFromAddress(*steward);
        v.stewardInitials = emailInitials(*steward);
        // The steward counts as unconfirmed while the address is among those a verification was
        // sent to. The match is on the exact string.
        v.stewardPending = in.relay.verificationSentTo.contains(*steward);
        v.stewardStatusSymbol =
            v.stewardPending ? QStringLiteral("hourglass") : QStringLiteral("checkmark");
        v.stewardStatus = v.stewardPending ? QStringLiteral("Waiting for them to confirm by email")
                                           : QStringLiteral("Alerts from this computer reach them");
        v.circleSub = in.relay.members.isEmpty()
                          ? QStringLiteral("A member can talk with you and see alerts")
                          : QStringLiteral("In your circle: ") +
                                QStringList(in.relay.members).join(QStringLiteral(", "));
        // Reads the two flags set above, so it has to stay after both cards. With no steward it
        // keeps its default, since there is nobody to ask.
        v.showAskRow = !v.showPaused && !v.showPending;
    }

    // There is no default branch: a new phase needs its own case here, or the three removal texts
    // stay unset.
    switch (in.unlock.phase) {
    case UnlockState::Phase::locked:
        v.removalSub = QStringLiteral("Needs the steward password, then a waiting period");
        v.removalState = QStringLiteral("Locked");
        v.removalSymbol = QStringLiteral("lock.fill");
        break;
    case UnlockState::Phase::pending:
        v.removalSub = QStringLiteral("Can be removed when the wait ends, or cancelled before");
        v.removalState = countdown(in.unlock.minutesRemaining) + QStringLiteral(" left");
        v.removalSymbol = QStringLiteral("hourglass");
        break;
    case UnlockState::Phase::matured:
        v.removalSub = QStringLiteral("The wait is over. Steward can be removed on this computer.");
        v.removalState = QStringLiteral("Wait finished");
        v.removalSymbol = QStringLiteral("checkmark");
        break;
    }
    return v;
}

// ---- the page -------------------------------------------------------------

SafeKeeperPresenter::SafeKeeperPresenter(QObject* parent) : Presenter(parent) {
    // No engine is set yet, so this fills the view from an empty input and the page has its texts
    // from the start.
    update();
}

// The page reads much of the engine and phrases times against its clock: it
// is derived again once per refresh, and when an operation starts or ends
// between refreshes. The view hears only of a changed page.
void SafeKeeperPresenter::follow() {
    if (Engine* engine = this->engine()) {
        for (auto signal : {&Engine::refreshed, &Engine::busyChanged}) {
            connect(engine, signal, this, &SafeKeeperPresenter::update);
        }
    }
    // Derives the page at once, since the next signal may be a while away.
    update();
}

void SafeKeeperPresenter::update() {
    // With no engine the input keeps its defaults, and the view falls back to the one without a
    // steward.
    SafeKeeperInput in;
    if (engine()) {
        in.relay = engine()->relay();
        in.pause = engine()->pause();
        in.request = engine()->removalRequest();
        in.unlock = engine()->status().unlock;
        in.busy = engine()->busy();
        in.now = engine()->now();
    }
    SafeKeeperViewState next = safeKeeperView(in);
    if (next == view_) {
        return;
    }
    // Stored before the signal, so a listener that reads the view in its handler gets the new one.
    view_ = std::move(next);
    emit viewChanged();
}

// Trims first, so a tab pasted at either end is dropped and not refused as a control character. No
// "@" is asked for here, unlike in the invitation panel.
bool SafeKeeperPresenter::canInvite(const QString& address) {
    const QString trimmed = trimmedAsciiSpacesAndTabs(address);
    return !trimmed.isEmpty() && !hasControlCharacters(trimmed);
}

// True means the request was handed to the engine, not that it succeeded. The address is trimmed
// again because canInvite checks a trimmed copy and leaves `typed` as it was.
bool SafeKeeperPresenter::enroll(const QString& typed, const QString& deviceLabel) {
    if (!canInvite(typed) || !engine()) {
        return false;
    }
    engine()->enrollRelay(deviceLabel, trimmedAsciiSpacesAndTabs(typed), Engine::Done());
    return true;
}

void SafeKeeperPresenter::postAndWait(const QString& action) {
    // Waiting starts only if the post was accepted; otherwise there would be no message to be
    // picked up.
    if (engine() && engine()->postToInbox(action, std::nullopt, {})) {
        engine()->awaitInboxPickup(Engine::Done());
    }
}

void SafeKeeperPresenter::resume() {
    postAndWait(QStringLiteral("resume"));
}

void SafeKeeperPresenter::withdraw() {
    postAndWait(QStringLiteral("cancel-request"));
}

void SafeKeeperPresenter::sendTestAlert() {
    if (engine()) {
        engine()->sendTestAlert(Engine::Done());
    }
}

// ---- the request panel ----------------------------------------------------

AskPanelPresenter::AskPanelPresenter(QObject* parent) : Presenter(parent) {}

void AskPanelPresenter::follow() {
    if (Engine* engine = this->engine()) {
        // Whether the engine is busy is half of what enables the buttons; the other half arrives
        // through setHasSteward.
        connect(engine, &Engine::busyChanged, this, &AskPanelPresenter::publishButtons);
    }
    publishButtons();
}

void AskPanelPresenter::setHasSteward(bool value) {
    if (hasSteward_ != value) {
        hasSteward_ = value;
        emit hasStewardChanged();
        // Must follow the assignment, because buttonsEnabled reads hasSteward_.
        publishButtons();
    }
}

// buttonsShown_ holds the value last announced, while buttonsEnabled works it out afresh. Call
// this after any change to what buttonsEnabled reads, or the view keeps the old state.
void AskPanelPresenter::publishButtons() {
    emitIfChanged(this, buttonsShown_, buttonsEnabled(), &AskPanelPresenter::buttonsEnabledChanged);
}

bool AskPanelPresenter::buttonsEnabled() const {
    return hasSteward_ && engine() && !engine()->busy();
}

void AskPanelPresenter::askToPause(const QString& reason) {
    ask(RemovalRequest::Kind::disable, reason);
}

void AskPanelPresenter::askToRemove(const QString& reason) {
    ask(RemovalRequest::Kind::remove, reason);
}

void AskPanelPresenter::ask(RemovalRequest::Kind kind, const QString& reason) {
    // Checked again at the click, as the engine may have become busy since the buttons were drawn.
    // A refused call emits no finished signal, so the panel stays as it is.
    if (!buttonsEnabled()) {
        return;
    }
    // The panel may be closed and destroyed before the engine calls back. The QPointer is then
    // null and the signal is skipped; capturing `this` would leave a dangling pointer.
    QPointer<AskPanelPresenter> self(this);
    engine()->requestRemoval(kind, reason, [self] {
        if (self) {
            emit self->finished();
        }
    });
}

// ---- the invitation panel -------------------------------------------------

AddPersonPanelPresenter::AddPersonPanelPresenter(QObject* parent) : Presenter(parent) {}

// Anything but the exact text "steward" becomes "member", so an unknown or differently cased role
// never gives more than membership.
void AddPersonPanelPresenter::setRole(const QString& role) {
    const QString known =
        role == QLatin1String("steward") ? QStringLiteral("steward") : QStringLiteral("member");
    emitIfChanged(this, role_, known, &AddPersonPanelPresenter::roleChanged);
}

QString AddPersonPanelPresenter::sub() const {
    return role_ == QLatin1String("steward")
               ? QStringLiteral("Another steward can hold the password and decide on removal "
                                "requests.")
               : QStringLiteral("A circle member can talk with you and sees alerts. They don't "
                                "hold your password.");
}

// The values must match the strings that setRole and inviteTarget compare against; the labels are
// free to change.
QVariantList AddPersonPanelPresenter::roles() {
    return {QVariantMap{{QStringLiteral("value"), QStringLiteral("member")},
                        {QStringLiteral("label"), QStringLiteral("Circle member")},
                        {QStringLiteral("systemImage"), QStringLiteral("person.2")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("steward")},
                        {QStringLiteral("label"), QStringLiteral("Steward")},
                        {QStringLiteral("systemImage"), QStringLiteral("key")}}};
}

bool AddPersonPanelPresenter::canInvite(const QString& typed) {
    return typed.contains(QLatin1Char('@'));
}

std::optional<QString> AddPersonPanelPresenter::inviteTarget(const QString& typed,
                                                             const QString& role) {
    const QString address = trimmedAsciiSpacesAndTabs(typed);
    if (!address.contains(QLatin1Char('@')) || address.contains(QLatin1Char(':')) ||
        address.contains(QLatin1Char(',')) || hasControlCharacters(address)) {
        return std::nullopt;
    }
    return role == QLatin1String("steward") ? address : address + QStringLiteral(":member");
}

// False means nothing was sent and finished will not come, so the caller has to show the refusal
// itself. After true, finished follows when the engine calls back, provided the panel still
// exists.
bool AddPersonPanelPresenter::invite(const QString& typed, const QString& deviceLabel) {
    const std::optional<QString> emails = inviteTarget(typed, role_);
    if (!emails || !engine()) {
        return false;
    }
    QPointer<AddPersonPanelPresenter> self(this);
    engine()->enrollRelay(deviceLabel, *emails, [self] {
        if (self) {
            emit self->finished();
        }
    });
    return true;
}

} // namespace steward
