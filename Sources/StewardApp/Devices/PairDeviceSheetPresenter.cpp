/*
 * Turns the state of one pairing store into the texts and flags of a sheet, and passes the view's
 * actions on to that store. The getters work their values out from the store on each call, so the
 * only state kept here is told_, what the view last heard. An action sets nothing here itself: its
 * effect comes back as a store signal, which runs derive(), and derive() signals the groups whose
 * values differ from told_.
 */
#include "Devices/PairDeviceSheetPresenter.h"

#include "BackendClient/AccountStore.h"
#include "Support/AssignIfChanged.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace steward {

PairDeviceSheetPresenter::PairDeviceSheetPresenter(QObject* parent) : Presenter(parent) {
    // The braced list needs one element type for auto, so a signal added here must have the same
    // signature as the others.
    for (auto signal : {&PairingStore::currentChanged, &PairingStore::busyChanged,
                        &PairingStore::lastErrorChanged, &PairingStore::secondsRemainingChanged,
                        &PairingStore::pendingChanged, &PairingStore::outcomeChanged,
                        &PairingStore::kindChanged}) {
        connect(&pairing_, signal, this, &PairDeviceSheetPresenter::derive);
    }
    // Brings told_ in line with the store's starting state. Its defaults do not match by
    // themselves: expiresText is empty there, while expiresText() always has at least its fixed
    // prefix.
    derive();
}

PairDeviceSheetPresenter::~PairDeviceSheetPresenter() {
    // However the sheet goes, a shown code is withdrawn; nothing listens any more.
    disconnect(&pairing_, nullptr, this, nullptr);
    // Must come after the disconnect, or a signal raised by clearing would run derive() and emit
    // from an object being destroyed. The disconnect also covers the store's own destruction,
    // which happens after told_ is gone, since members go in reverse order of declaration.
    pairing_.clear();
}

// The store gets the accounts first, so that derive() reads values that already reflect them.
void PairDeviceSheetPresenter::follow() {
    pairing_.setAccounts(accounts());
    derive();
}

// A property signals only through its group, so its value must follow from what is compared here.
// A getter that depends on anything else would leave the view with an old value.
void PairDeviceSheetPresenter::derive() {
    emitIfChanged(this, told_.kind, kind(), &PairDeviceSheetPresenter::kindChanged);
    emitIfChanged(this, told_.panel, panel(), &PairDeviceSheetPresenter::panelChanged);
    emitIfChanged(this, told_.message, std::tuple(panelMessage(), panelSymbol()),
                  &PairDeviceSheetPresenter::messageChanged);
    emitIfChanged(this, told_.code, std::tuple(code(), url(), primaryTitle()),
                  &PairDeviceSheetPresenter::codeChanged);
    emitIfChanged(this, told_.expiresText, expiresText(),
                  &PairDeviceSheetPresenter::expiresTextChanged);
    // Headings, warnings and button titles are not compared themselves because they follow from
    // the first two flags. If a device claim replaces a sign-in claim, showsApproval() stays true
    // but linksADevice() flips, and the whole group signals.
    emitIfChanged(
        this, told_.approval,
        std::tuple(showsApproval(), linksADevice(), claimLine(), verificationText(), namedPeople()),
        &PairDeviceSheetPresenter::approvalChanged);
    emitIfChanged(this, told_.busy, pairing_.busy(), &PairDeviceSheetPresenter::busyChanged);
}

void PairDeviceSheetPresenter::open() {
    pairing_.mint();
}

void PairDeviceSheetPresenter::close() {
    pairing_.clear();
}

// The choice is not stored here; kind() reads it back from the store. The two mappings must stay
// each other's inverse, or the picker would show another kind than the one chosen.
void PairDeviceSheetPresenter::choose(Kind kind) {
    pairing_.setKind(kind == Kind::Device ? PairingKind::device : PairingKind::signin);
}

void PairDeviceSheetPresenter::mint() {
    pairing_.mint();
}

void PairDeviceSheetPresenter::approve() {
    pairing_.decide(true);
}

void PairDeviceSheetPresenter::refuse() {
    pairing_.decide(false);
}

PairDeviceSheetPresenter::Kind PairDeviceSheetPresenter::kind() const {
    return pairing_.kind() == PairingKind::device ? Kind::Device : Kind::SignIn;
}

QString PairDeviceSheetPresenter::explanation() const {
    return explanationFor(kind());
}

QString PairDeviceSheetPresenter::explanationFor(Kind kind) {
    if (kind == Kind::Device) {
        return QStringLiteral("For a device that already has Steward installed. Attaches it to "
                              "your account — it doesn't sign anyone in.");
    }
    return QStringLiteral("Scan this on a phone to sign it in to your account. You'll be asked "
                          "to approve it here first.");
}

bool PairDeviceSheetPresenter::showsApproval() const {
    return pairing_.pending().has_value();
}

// A code with 0 seconds left no longer counts, so an idle store without an outcome then falls
// through to Message. A code that still has time stays visible while the store is busy.
PairDeviceSheetPresenter::Panel PairDeviceSheetPresenter::panel() const {
    if (pairing_.outcome()) {
        return Panel::Outcome;
    }
    if (pairing_.current() && pairing_.secondsRemaining() > 0) {
        return Panel::Code;
    }
    if (pairing_.busy()) {
        return Panel::Busy;
    }
    return Panel::Message;
}

// Checks outcome before error, as panelSymbol() does, so that the text and its symbol describe the
// same thing.
QString PairDeviceSheetPresenter::panelMessage() const {
    if (pairing_.outcome()) {
        return *pairing_.outcome();
    }
    if (pairing_.lastError()) {
        return *pairing_.lastError();
    }
    return QStringLiteral("This code has expired. Ask for a new one.");
}

QString PairDeviceSheetPresenter::panelSymbol() const {
    if (pairing_.outcome()) {
        return QStringLiteral("checkmark.circle");
    }
    return pairing_.lastError() ? QStringLiteral("exclamationmark.triangle")
                                : QStringLiteral("qrcode");
}

// Still returns the code after its time has run out; it is panel() that stops showing it.
QString PairDeviceSheetPresenter::code() const {
    return pairing_.current() ? pairing_.current()->code : QString();
}

QString PairDeviceSheetPresenter::url() const {
    return pairing_.current() ? pairing_.current()->url : QString();
}

// Minutes are not carried into hours and seconds are padded to two digits: 9 gives "0:09" and 3725
// gives "62:05".
QString PairDeviceSheetPresenter::remaining(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PairDeviceSheetPresenter::expiresText() const {
    return QStringLiteral("Expires in ") + remaining(pairing_.secondsRemaining());
}

QString PairDeviceSheetPresenter::closeTitle() const {
    return showsApproval() ? QStringLiteral("Cancel") : QStringLiteral("Done");
}

// Depends on whether the store holds a code, not on the time left, so an expired code still gives
// "New code".
QString PairDeviceSheetPresenter::primaryTitle() const {
    return pairing_.current() ? QStringLiteral("New code") : QStringLiteral("Show a code");
}

QString PairDeviceSheetPresenter::claimLine() const {
    const auto& pending = pairing_.pending();
    return pending ? pending->label + QStringLiteral(" · ") + pending->platform : QString();
}

// Goes by the claim's own kind, not by the kind chosen in the picker. Without a claim it is false,
// so the texts chosen by it fall back to the sign-in wording.
bool PairDeviceSheetPresenter::linksADevice() const {
    const auto& pending = pairing_.pending();
    return pending && pending->kind == PairingKind::device;
}

QString PairDeviceSheetPresenter::approvalHeading() const {
    return linksADevice() ? texts().linkHeading : texts().approveHeading;
}

QString PairDeviceSheetPresenter::approvalSymbol() const {
    return linksADevice() ? QStringLiteral("laptopcomputer") : QStringLiteral("iphone.gen3");
}

QString PairDeviceSheetPresenter::checkMatches() const {
    return linksADevice() ? texts().linkCheckMatches : texts().checkMatches;
}

QString PairDeviceSheetPresenter::approvalWarning() const {
    return linksADevice() ? texts().linkWarning : texts().approveWarning;
}

QString PairDeviceSheetPresenter::refuseTitle() const {
    return linksADevice() ? texts().linkRefuseTitle : texts().refuseTitle;
}

// Splits at grapheme boundaries, so a letter with a combining accent or a surrogate pair stays in
// one piece. "482" with the default separator becomes "4  8  2"; an empty text stays empty.
QString PairDeviceSheetPresenter::spaced(const QString& text, const QString& separator) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) {
            characters.append(text.mid(start, end - start));
        }
        start = end;
    }
    return characters.join(separator);
}

QString PairDeviceSheetPresenter::verificationText() const {
    const auto& pending = pairing_.pending();
    return pending ? spaced(pending->verificationCode) : QString();
}

// Can share approvalChanged with verificationText(), as both come from the same code and change
// together.
QString PairDeviceSheetPresenter::verificationAccessibleName() const {
    const auto& pending = pairing_.pending();
    return QStringLiteral("Verification code ") +
           (pending ? spaced(pending->verificationCode, QStringLiteral(" ")) : QString());
}

QVariantList PairDeviceSheetPresenter::namedPeople() const {
    QVariantList rows;
    // Also guards the dereference below: linksADevice() is true only when a claim is present.
    if (!linksADevice()) {
        return rows;
    }
    for (const NamedAddress& named : pairing_.pending()->addresses) {
        const QString role = addressRoleTitle(named.role);
        rows.append(
            QVariantMap{{QStringLiteral("email"), named.email},
                        {QStringLiteral("role"), role},
                        {QStringLiteral("spoken"), named.email + QStringLiteral(", ") + role}});
    }
    return rows;
}

} // namespace steward
