/*
 * Computes what the account section displays from the engine, the account store and the circle
 * store, plus the state of the photo action. A change signal from one of these sources leads to
 * publish, which takes a full snapshot with current and emits a signal for each part that differs
 * from shown_. The getters read the sources live, so shown_ serves only to decide what to
 * announce. Photo actions move photoBusy_ and photoError_ together through setPhotoState, and a
 * non-empty photoBusy_ keeps another action from starting until photoFinished clears it.
 */
#include "Account/AccountPresenter.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Circle/CircleTexts.h"
#include "Protection/Engine.h"
#include "Support/AssignIfChanged.h"
#include "Support/PageText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace steward {

// The members are built in declaration order, so photoBusy_ and photoError_ exist by the time
// current() reads them for shown_. Moving shown_ ahead of them in the class would read
// unconstructed strings.
AccountPresenter::AccountPresenter(QObject* parent) : Presenter(parent), shown_(current()) {}

// A source that is absent is skipped. The closing publish announces whatever already differs from
// the snapshot taken at construction, since no signal will come for changes made before
// connecting.
void AccountPresenter::follow() {
    if (engine()) {
        connect(engine(), &Engine::relayChanged, this, &AccountPresenter::publish);
        connect(engine(), &Engine::modeChanged, this, &AccountPresenter::publish);
    }
    if (accounts()) {
        connect(accounts(), &AccountStore::accountChanged, this, &AccountPresenter::publish);
    }
    if (circle()) {
        // The braced list needs both signal pointers to have one type, so a signal with other
        // parameters needs its own connect.
        for (auto signal : {&CircleStore::devicesChanged, &CircleStore::photosByIDChanged}) {
            connect(circle(), signal, this, &AccountPresenter::publish);
        }
    }
    publish();
}

// The values are matched to the fields of Shown by position. Neighbours of the same type, such as
// email and initials, can be swapped without a compile error, and the wrong signals would then go
// out.
AccountPresenter::Shown AccountPresenter::current() const {
    return Shown{signedIn(),
                 signedInLook(),
                 displayNameText(),
                 email(),
                 initials(),
                 photo(),
                 modeChip(),
                 stewardLine(),
                 {stewardChip(), stewardChipSymbol()},
                 {reportsSwitch(), reportsShared(), reportsTitle(), reportsSub()},
                 photoBusy_,
                 caption(),
                 firstPhotoLabel(),
                 showsRemovePhoto()};
}

void AccountPresenter::publish() {
    const Shown now = current();
    emitIfChanged(this, shown_.signedIn, now.signedIn, &AccountPresenter::signedInChanged);
    emitIfChanged(this, shown_.signedInLook, now.signedInLook,
                  &AccountPresenter::signedInLookChanged);
    emitIfChanged(this, shown_.displayName, now.displayName, &AccountPresenter::displayNameChanged);
    emitIfChanged(this, shown_.email, now.email, &AccountPresenter::emailChanged);
    emitIfChanged(this, shown_.initials, now.initials, &AccountPresenter::initialsChanged);
    emitIfChanged(this, shown_.photo, now.photo, &AccountPresenter::photoChanged);
    emitIfChanged(this, shown_.modeChip, now.modeChip, &AccountPresenter::modeChipChanged);
    emitIfChanged(this, shown_.stewardLine, now.stewardLine, &AccountPresenter::stewardLineChanged);
    emitIfChanged(this, shown_.stewardChip, now.stewardChip, &AccountPresenter::stewardChipChanged);
    emitIfChanged(this, shown_.reports, now.reports, &AccountPresenter::reportsChanged);
    emitIfChanged(this, shown_.photoBusy, now.photoBusy, &AccountPresenter::photoBusyChanged);
    // The error text has no entry of its own in the snapshot: while there is one it is the
    // caption, so a change of error shows up here.
    emitIfChanged(this, shown_.caption, now.caption, &AccountPresenter::captionChanged);
    emitIfChanged(this, shown_.firstPhotoLabel, now.firstPhotoLabel,
                  &AccountPresenter::firstPhotoLabelChanged);
    emitIfChanged(this, shown_.showsRemovePhoto, now.showsRemovePhoto,
                  &AccountPresenter::showsRemovePhotoChanged);
}

// ---- rules ---------------------------------------------------------------------------

QString AccountPresenter::initialsFor(const std::optional<StewardAccount>& account) {
    if (!account) {
        return QStringLiteral("?");
    }
    return circletext::accountInitials(steward::shownName(account), account->email);
}

// Partners "a" and "b" read "a, b"; an empty list, which also stands in for an absent engine,
// gives the invitation text.
QString AccountPresenter::stewardLineFor(const QList<QString>& partners) {
    return partners.isEmpty() ? QStringLiteral("No steward invited yet")
                              : QStringList(partners).join(QStringLiteral(", "));
}

// ---- state ---------------------------------------------------------------------------

bool AccountPresenter::signedIn() const {
    return accounts() && accounts()->account();
}

std::optional<QString> AccountPresenter::displayName() const {
    return accounts() ? accounts()->shownName() : std::nullopt;
}

// This needs a name as well as an account: an account without a shown name leaves signedIn true
// and this false.
bool AccountPresenter::signedInLook() const {
    return signedIn() && displayName();
}

// The signedIn test also guards the two dereferences after it.
QString AccountPresenter::email() const {
    return signedIn() ? accounts()->account()->email : QString();
}

QString AccountPresenter::initials() const {
    return initialsFor(accounts() ? accounts()->account() : std::nullopt);
}

// An empty string means there is no photo; firstPhotoLabel and showsRemovePhoto both rely on that.
QString AccountPresenter::photo() const {
    return circle() && circle()->myPhoto() ? circle()->myPhoto()->toString() : QString();
}

QString AccountPresenter::modeChip() const {
    return engine() && engine()->mode() == StewardMode::honorKeeper
               ? QStringLiteral("Circle mode")
               : QStringLiteral("Partner mode");
}

QString AccountPresenter::stewardLine() const {
    return stewardLineFor(engine() ? engine()->relay().partners : QList<QString>());
}

QString AccountPresenter::stewardChip() const {
    return engine() && engine()->relay().enrolled ? QStringLiteral("On")
                                                  : QStringLiteral("Not set up");
}

QString AccountPresenter::stewardChipSymbol() const {
    return engine() && engine()->relay().enrolled ? QStringLiteral("checkmark")
                                                  : QStringLiteral("circle.dashed");
}

// The store's optional has three cases. No value means there is no choice to offer, so this and
// reportsShared are both false; a stored false gives true here and false there; a stored true
// gives true for both.
bool AccountPresenter::reportsSwitch() const {
    return circle() && circle()->shareReports().has_value();
}

bool AccountPresenter::reportsShared() const {
    return circle() && circle()->shareReports().value_or(false);
}

QString AccountPresenter::reportsTitle() const {
    return reportsSwitch() ? QStringLiteral("Share site reports with your circle")
                           : QStringLiteral("Site reports go to your steward");
}

QString AccountPresenter::reportsSub() const {
    if (!reportsSwitch()) {
        return QStringLiteral("Sign in to choose whether your whole circle sees them too");
    }
    return reportsShared() ? QStringLiteral("Everyone in your circle sees sites you report")
                           : QStringLiteral("Only your steward sees sites you report");
}

// Only saving replaces this label. During a removal it still follows whether a photo is set, and
// removePhotoLabel shows the progress instead.
QString AccountPresenter::firstPhotoLabel() const {
    if (photoBusy_ == kSaving) {
        return kSaving;
    }
    return photo().isEmpty() ? QStringLiteral("Add a photo") : QStringLiteral("Change photo");
}

bool AccountPresenter::showsRemovePhoto() const {
    return !photo().isEmpty();
}

QString AccountPresenter::removePhotoLabel() const {
    return photoBusy_ == kRemoving ? kRemoving : QStringLiteral("Remove photo");
}

QString AccountPresenter::caption() const {
    return photoError_.isEmpty() ? QStringLiteral("Only you and your circle can see your photo.")
                                 : photoError_;
}

// ---- actions -------------------------------------------------------------------------

void AccountPresenter::setPhotoState(const QString& busy, const QString& error) {
    if (photoBusy_ == busy && photoError_ == error) {
        return;
    }
    photoBusy_ = busy;
    photoError_ = error;
    publish();
}

// A false result means another photo action is running and the caller must not go on. After true,
// the caller has to end with photoFinished, even on a cancelled picker, or photoBusy_ stays set
// and blocks later photo actions.
bool AccountPresenter::beginSaving() {
    if (!photoBusy_.isEmpty()) {
        return false;
    }
    setPhotoState(kSaving, QString());
    return true;
}

void AccountPresenter::photoFinished(const QString& error) {
    setPhotoState(QString(), error);
}

void AccountPresenter::removePhoto() {
    if (!photoBusy_.isEmpty() || !circle()) {
        return;
    }
    // The busy text is set before the store is called, so a reply that arrives at once is not
    // overwritten by it. The callback holds a QPointer because the presenter may be destroyed
    // before the reply.
    setPhotoState(kRemoving, QString());
    circle()->removePhoto([self = QPointer<AccountPresenter>(this)](std::optional<QString> error) {
        if (self) {
            self->photoFinished(error.value_or(QString()));
        }
    });
}

void AccountPresenter::setShareReports(bool on) {
    if (circle()) {
        circle()->setShareReports(on, [](bool) {});
    }
}

void AccountPresenter::signOut() {
    if (accounts()) {
        accounts()->signOut();
    }
}

// A path that is missing or names a plain file falls back to `home` just as an empty one does.
// `home` itself is returned unchecked.
QString AccountPresenter::photoFolderFrom(const QString& pictures, const QString& home) {
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : home;
}

QUrl AccountPresenter::photoFolder() {
    return QUrl::fromLocalFile(photoFolderFrom(
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath()));
}

} // namespace steward
