/*
 * Turns the state of a pairing store into the texts, flags and panel choice of a sheet. The
 * getters keep no copies: each reads store_ when asked and has a default for when there is none.
 * setStore relays the store's signals as one `changed`, on which the view reads the properties
 * again. A pending claim switches the sheet to approval, and panel decides what the code area
 * shows.
 */
#include "Backend/PairDeviceSheetPresenter.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace steward {

PairDeviceSheetPresenter::PairDeviceSheetPresenter(QObject* parent) : QObject(parent) {}

void PairDeviceSheetPresenter::setStore(PairingStore* store) {
    if (store_ == store) {
        return;
    }
    // Without this the previous store would go on triggering `changed` for a sheet that no longer
    // reads from it.
    if (store_) {
        disconnect(store_, nullptr, this, nullptr);
    }
    store_ = store;
    if (store) {
        // A getter that starts to read another part of the store needs that part's signal in this
        // list, or the view keeps the old value.
        for (auto signal : {&PairingStore::currentChanged, &PairingStore::busyChanged,
                            &PairingStore::lastErrorChanged, &PairingStore::secondsRemainingChanged,
                            &PairingStore::pendingChanged, &PairingStore::outcomeChanged,
                            &PairingStore::kindChanged}) {
            connect(store, signal, this, &PairDeviceSheetPresenter::changed);
        }
    }
    emit storeChanged();
    emit changed();
}

QString PairDeviceSheetPresenter::explanation() const {
    if (store_ && store_->kind() == PairingKind::device) {
        return QStringLiteral("For a device that already has Steward installed. Attaches it to "
                              "your account — it doesn't sign anyone in.");
    }
    return QStringLiteral("Scan this on a phone to sign it in to your account. You'll be asked "
                          "to approve it here first.");
}

bool PairDeviceSheetPresenter::showsApproval() const {
    return store_ && store_->pending();
}

bool PairDeviceSheetPresenter::pickerEnabled() const {
    return !showsApproval();
}

// An outcome hides even a code that is still running. A code with 0 seconds left no longer counts
// as one, so the panel goes on to "busy" while a request runs and otherwise to "message".
QString PairDeviceSheetPresenter::panel() const {
    if (store_ && store_->outcome()) {
        return QStringLiteral("outcome");
    }
    if (store_ && store_->current() && store_->secondsRemaining() > 0) {
        return QStringLiteral("code");
    }
    if (store_ && store_->busy()) {
        return QStringLiteral("busy");
    }
    return QStringLiteral("message");
}

// The outcome comes before the error, as in panelSymbol, so that text and symbol describe the same
// thing.
QString PairDeviceSheetPresenter::panelMessage() const {
    if (store_ && store_->outcome()) {
        return *store_->outcome();
    }
    if (store_ && store_->lastError()) {
        return *store_->lastError();
    }
    return QStringLiteral("This code has expired. Ask for a new one.");
}

QString PairDeviceSheetPresenter::panelSymbol() const {
    if (store_ && store_->outcome()) {
        return QStringLiteral("checkmark.circle");
    }
    return store_ && store_->lastError() ? QStringLiteral("exclamationmark.triangle")
                                         : QStringLiteral("qrcode");
}

// The seconds are padded to two digits and the minutes are not wrapped into hours: 125 gives 2 and
// 5, so "2:05", and 3600 gives "60:00".
QString PairDeviceSheetPresenter::remaining(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PairDeviceSheetPresenter::expiresLine() const {
    return QStringLiteral("Expires in ") + remaining(store_ ? store_->secondsRemaining() : 0);
}

QString PairDeviceSheetPresenter::closeTitle() const {
    return showsApproval() ? QStringLiteral("Cancel") : QStringLiteral("Done");
}

// This asks only whether the store holds a code, not whether it still runs, so an expired one that
// is still held also reads "New code".
QString PairDeviceSheetPresenter::primaryTitle() const {
    return store_ && store_->current() ? QStringLiteral("New code") : QStringLiteral("Show a code");
}

bool PairDeviceSheetPresenter::primaryEnabled() const {
    return !(store_ && store_->busy());
}

QString PairDeviceSheetPresenter::claimLine() const {
    if (!store_ || !store_->pending()) {
        return {};
    }
    return store_->pending()->label + QStringLiteral(" · ") + store_->pending()->platform;
}

// The text is cut at grapheme boundaries, so a letter and its combining mark stay together. The
// separator goes between characters and not at the ends: "482" with two spaces gives "4  8  2".
QString PairDeviceSheetPresenter::spaced(const QString& text, const QString& separator) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at position 0, so its first answer is the end of the first character; -1
    // means the text is used up.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) {
            characters.append(text.mid(start, end - start));
        }
        start = end;
    }
    return characters.join(separator);
}

QString PairDeviceSheetPresenter::verificationText() const {
    return store_ && store_->pending() ? spaced(store_->pending()->verificationCode) : QString();
}

QString PairDeviceSheetPresenter::verificationAccessibleName() const {
    return QStringLiteral("Verification code ") +
           (store_ && store_->pending()
                ? spaced(store_->pending()->verificationCode, QStringLiteral(" "))
                : QString());
}

QString PairDeviceSheetPresenter::note() {
    return QStringLiteral("The Steward mobile app hasn't been released yet, so nothing can scan "
                          "this today. The code and the approval step are real — both work the "
                          "moment the app ships.");
}

QString PairDeviceSheetPresenter::approveWarning() {
    return QStringLiteral("If you didn't just scan the code, or the numbers don't match, say no. "
                          "Approving signs that device in to your Steward account.");
}

} // namespace steward
