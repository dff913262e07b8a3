/*
 * Gathers what the engine, the account and the circle stores hold into the values and lists that
 * the support-circle screen binds to. follow() connects the stores' signals; most of them lead to
 * update(), which rebuilds the rows and then announces the other values that differ from what
 * told_ recorded. Actions such as choosing a conversation or signing out go straight to a store,
 * and their effect returns through its signals. The composer and the link offer keep their own
 * state here. Each store may be absent, so the getters check for it before reading.
 */
#include "Circle/CirclePresenter.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Circle/CircleTexts.h"
#include "Protection/DeviceName.h"
#include "Protection/Engine.h"
#include "Support/AssignIfChanged.h"
#include "Support/PageText.h"

#include <QFileInfo>
#include <QSet>

namespace steward {

namespace {

// Used to tell whether a draft is blank. The draft itself is never replaced by the trimmed text.
QString trimmedText(const QString& text) {
    return text.trimmed();
}

} // namespace

// The models and the form are children of this object, which deletes them. They are created once
// and never replaced, which is what lets their properties be CONSTANT. They must exist before
// update() runs, because it fills the models.
CirclePresenter::CirclePresenter(QObject* parent)
    : Presenter(parent), messages_(new RecordListModel(CircleMessageRow::staticMetaObject, this)),
      activity_(new RecordListModel(CircleActivityRow::staticMetaObject, this)),
      reports_(new RecordListModel(CircleReportRow::staticMetaObject, this)),
      people_(new RecordListModel(CirclePersonRow::staticMetaObject, this)),
      owners_(new RecordListModel(CircleOwnerRow::staticMetaObject, this)),
      signInForm_(new SignInForm(this)) {
    signInForm_->setMode(SignInForm::Mode::signIn);
    update();
}

// The pointer is kept but not owned, and it is read again at every rebuild of the rows, so the
// settings must outlive their use here. The rebuild is needed because this computer's label is
// part of the activity headlines.
void CirclePresenter::setSettings(QSettings* settings) {
    settings_ = settings;
    update();
}

void CirclePresenter::follow() {
    if (engine()) {
        // After every refresh: the people and the log, the relay's marker file
        // and the activity's times phrased against the clock. Only rows and
        // the link offer read the engine.
        connect(engine(), &Engine::refreshed, this, &CirclePresenter::updateRows);
        // Repeats activityShown for entries that arrive while the pane is already open; setPane()
        // only covers the moment it opens.
        connect(engine(), &Engine::messagesChanged, this, [this] {
            if (pane_ == Pane::Activity) {
                emit activityShown();
            }
        });
    }
    if (accounts()) {
        connect(accounts(), &AccountStore::accountChanged, this, &CirclePresenter::update);
        // Connected after update(), so the signed-out values are announced before the form returns
        // to signing in.
        connect(accounts(), &AccountStore::accountChanged, this, [this] {
            if (!signedIn()) {
                signInForm_->setMode(SignInForm::Mode::signIn);
            }
        });
    }
    if (circle()) {
        // All of these share one pointer type, which the braced list requires: a signal with other
        // parameters needs its own connect.
        for (auto signal : {&CircleStore::devicesChanged, &CircleStore::messagesChanged,
                            &CircleStore::eventsChanged, &CircleStore::eventsLoadedChanged,
                            &CircleStore::namesChanged, &CircleStore::photosByEmailChanged,
                            &CircleStore::reportsChanged, &CircleStore::selectedOwnerIDChanged,
                            &CircleStore::offlineNoteChanged}) {
            connect(circle(), signal, this, &CirclePresenter::update);
        }
    }
    // Picks up what the stores already held before they were connected.
    update();
}

// ---- rules ---------------------------------------------------------------------------

QList<CirclePresenter::Person> CirclePresenter::peopleOf(const RelayState& relay) {
    // Addresses are compared in lower case but kept as first written: partners A, B and members b,
    // C give A, B, C.
    QList<Person> people;
    QSet<QString> seen;
    for (const QList<QString>* list : {&relay.partners, &relay.members}) {
        for (const QString& address : *list) {
            if (seen.contains(address.toLower())) {
                continue;
            }
            seen.insert(address.toLower());
            people.append({address, pagetext::emailInitials(address),
                           relay.verificationSentTo.contains(address)});
        }
    }
    return people;
}

// Dismissal wins over everything else. Owning no device counts only together with being signed in,
// because ownsADevice() also answers false when there is no account.
bool CirclePresenter::linkOfferShown(bool dismissed, bool signedIn, bool markerExists,
                                     bool ownsADevice) {
    return !dismissed && signedIn && markerExists && !ownsADevice;
}

// Puts the device and time on the first line and a note, if there is one, in quotes on a second.
// An unknown device reads "A device · " and the time; an empty note counts as none.
QString CirclePresenter::reportLine(const SiteReport& report,
                                    const std::optional<QString>& deviceLabel,
                                    const QString& when) {
    QString line =
        deviceLabel.value_or(QStringLiteral("A device")) + QStringLiteral(" \u00b7 ") + when;
    if (report.note && !report.note->isEmpty()) {
        line += QStringLiteral("\n\u201c") + *report.note + QStringLiteral("\u201d");
    }
    return line;
}

// The reader's own messages never carry the badge, even when written as a partner. The row's
// partnerRole still records the role in that case.
bool CirclePresenter::showsBadge(bool isMine, const QString& authorRole) {
    return !isMine && authorRole == QLatin1String("partner");
}

// Attention hides the origin, so an alert looks the same wherever it came from. activityTone()
// decides in the same order; change the two together or symbol and colour will disagree.
QString CirclePresenter::activitySymbol(const ActivityItem& item) {
    if (item.level == ActivityLevel::attention) {
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return item.origin == ActivityOrigin::mine ? QStringLiteral("laptopcomputer")
                                               : QStringLiteral("person.2.fill");
}

ActivityTone::Tone CirclePresenter::activityTone(const ActivityItem& item) {
    if (item.level == ActivityLevel::attention) {
        return ActivityTone::Tone::Attention;
    }
    return item.origin == ActivityOrigin::mine ? ActivityTone::Tone::Mine
                                               : ActivityTone::Tone::Circle;
}

// ---- state ---------------------------------------------------------------------------

bool CirclePresenter::signedIn() const {
    return accounts() && accounts()->account();
}

// Without an engine the name is worked out from an empty relay state. Without given settings, a
// default QSettings is opened for the length of the call.
QString CirclePresenter::thisDeviceLabel() const {
    const RelayState relay = engine() ? engine()->relay() : RelayState{false, {}, {}, {}};
    return settings_ ? DeviceName::thisComputer(relay, *settings_)
                     : DeviceName::thisComputer(relay, QSettings());
}

// Compares owners by account id. False also stands for "signed out" and "no store", so it does not
// by itself mean that the account has no device.
bool CirclePresenter::ownsADevice() const {
    if (!circle() || !accounts() || !accounts()->account()) {
        return false;
    }
    for (const CircleDevice& device : circle()->devices()) {
        if (device.ownerID == accounts()->account()->userID) {
            return true;
        }
    }
    return false;
}

// Looks at the disk at every call. Nothing here watches the file, so its appearing or going shows
// at the next rebuild of the rows.
bool CirclePresenter::relayMarkerExists() const {
    return engine() && QFileInfo::exists(engine()->paths().stateFile(statefile::kRelayConf));
}

// The live answer, worked out afresh. The view reads linkOffer_ instead, which updateRows() brings
// in line with this.
bool CirclePresenter::linkOfferNow() const {
    return linkOfferShown(linkDismissed_, signedIn(), relayMarkerExists(), ownsADevice());
}

QString CirclePresenter::linkButton() const {
    return linking_ ? QStringLiteral("Linking\u2026") : QStringLiteral("Link");
}

QString CirclePresenter::selectedOwner() const {
    return circle() && circle()->selectedOwnerID() ? *circle()->selectedOwnerID() : QString();
}

QString CirclePresenter::selectedTitle() const {
    return circle() && circle()->selectedOwnerID()
               ? circle()->conversationTitle(*circle()->selectedOwnerID())
               : QString();
}

// The title takes over only while signed in, so a selection the store still holds after sign-out
// does not show here.
QString CirclePresenter::subtitle() const {
    if (signedIn() && circle() && circle()->selectedOwnerID()) {
        return selectedTitle();
    }
    return QStringLiteral("The people standing with you");
}

// A single conversation leaves nothing to switch to, so the menu needs at least two.
bool CirclePresenter::showsMenu() const {
    return signedIn() && circle() && circle()->conversationOwners().size() > 1;
}

// Empty without a circle store or an account. ownerTitles() and the owner rows rely on this: they
// use circle() inside their loops with no check of their own.
QStringList CirclePresenter::ownerIDs() const {
    return circle() && signedIn() ? circle()->conversationOwners() : QStringList();
}

QStringList CirclePresenter::ownerTitles() const {
    QStringList titles;
    for (const QString& owner : ownerIDs()) {
        const QString title = circle()->conversationTitle(owner);
        // An untitled conversation shows its owner id, which keeps this list as long as ownerIDs()
        // and the two matched by position.
        titles << (title.isEmpty() ? owner : title);
    }
    return titles;
}

QString CirclePresenter::offlineNote() const {
    return circle() ? circle()->offlineNote().value_or(QString()) : QString();
}

QString CirclePresenter::reportsEmptyTitle() const {
    return signedIn() ? QStringLiteral("No sites reported")
                      : QStringLiteral("Sign in to see reports");
}

QString CirclePresenter::reportsEmptyBody() const {
    return signedIn() ? QStringLiteral("Steward's team sees only a reported site's name, never who "
                                       "reported it.")
                      : QStringLiteral("Reports from your circle show here once you're signed in.");
}

// The pane goes out as a plain number for QML to compare. Labels and symbols are read as Latin-1,
// so a text outside that range would come out garbled.
QVariantList CirclePresenter::tabs() {
    auto tab = [](Pane value, const char* label, const char* symbol) {
        return QVariantMap{{QStringLiteral("value"), int(value)},
                           {QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("systemImage"), QString::fromLatin1(symbol)}};
    };
    return {tab(Pane::Chat, "Chat", "bubble.left.and.bubble.right"),
            tab(Pane::Activity, "Activity", "waveform.path.ecg"),
            tab(Pane::Reports, "Reports", "flag")};
}

// ---- composer ------------------------------------------------------------------------

void CirclePresenter::setPane(Pane pane) {
    // Choosing the open pane again does nothing, so activityShown is not repeated for it.
    if (pane_ == pane) {
        return;
    }
    pane_ = pane;
    emit paneChanged();
    if (pane_ == Pane::Activity) {
        emit activityShown();
    }
}

// canSend and draftNote are worked out from the draft and share its signal. Stopping on equal text
// keeps a text field bound both ways from answering its own change.
void CirclePresenter::setDraft(const QString& draft) {
    if (draft_ == draft) {
        return;
    }
    draft_ = draft;
    emit draftChanged();
}

// Asks the store's own rule, so the button and the store agree on what is a message.
bool CirclePresenter::canSend() const {
    return CircleStore::messageText(draft_).has_value();
}

// A blank draft cannot be sent either but gets no note. The length text is therefore shown for
// every other refusal of messageText(), and would need a companion if that rule gained another
// reason.
QString CirclePresenter::draftNote() const {
    if (trimmedText(draft_).isEmpty() || canSend()) {
        return {};
    }
    return QStringLiteral("A message can be at most 4000 characters.");
}

void CirclePresenter::sendDraft() {
    if (trimmedText(draft_).isEmpty() || !circle()) {
        return;
    }
    // A message the store refuses stays in the composer; so does one whose
    // post fails, unless something new was typed meanwhile.
    if (!canSend()) {
        return;
    }
    // Copied before the composer is cleared. Clearing has to come before the send: the callback
    // restores the text only into an empty draft, so clearing later could wipe a restored message.
    const QString kept = draft_;
    setDraft(QString());
    // The answer may come after the screen has closed, so the callback holds a QPointer, which
    // turns null when the presenter is deleted.
    circle()->send(kept, [self = QPointer<CirclePresenter>(this), kept](bool sent) {
        if (!self) {
            return;
        }
        if (!sent && self->draft_.isEmpty()) {
            self->setDraft(kept);
        }
        // Sent last, so a listener that reads the draft already finds the restored text.
        emit self->sendFinished(sent);
    });
}

// ---- link ----------------------------------------------------------------------------

void CirclePresenter::setLinkState(bool linking, bool failed) {
    // Both flags are compared and set together, so a change of both gives one linkChanged.
    if (linking_ == linking && linkFailed_ == failed) {
        return;
    }
    linking_ = linking;
    linkFailed_ = failed;
    emit linkChanged();
}

void CirclePresenter::link() {
    // One claim at a time: a second press while linking is ignored.
    if (linking_ || !accounts()) {
        return;
    }
    // The earlier failure is passed on unchanged, so its text stays in view until the new attempt
    // has an answer.
    setLinkState(true, linkFailed_);
    accounts()->claimThisDevice(this, [this](bool ok) {
        setLinkState(false, !ok);
        // Success counts as a dismissal: the offer goes at the update() below, even if the device
        // list does not yet show this computer as owned.
        if (ok && !linkDismissed_) {
            linkDismissed_ = true;
        }
        update();
        if (circle()) {
            // The callback is empty because the refreshed devices and events arrive through the
            // signals connected in follow().
            circle()->refresh([] {});
        }
    });
}

// Held in memory only, so a new presenter can make the offer again. update() then takes it off the
// screen.
void CirclePresenter::dismissLink() {
    if (linkDismissed_) {
        return;
    }
    linkDismissed_ = true;
    update();
}

// Nothing is stored here: the selection is the store's, and its selectedOwnerIDChanged brings the
// new messages and title.
void CirclePresenter::selectConversation(const QString& owner) {
    if (circle()) {
        circle()->selectConversation(owner);
    }
}

void CirclePresenter::signOut() {
    if (accounts()) {
        accounts()->signOut();
    }
}

// ---- lists ---------------------------------------------------------------------------

void CirclePresenter::update() {
    // Rows come first, so whoever reacts to the signals below finds lists that match the new
    // values. Values sharing a signal are compared as one tuple: a new title and subtitle together
    // give one conversationChanged.
    updateRows();
    emitIfChanged(this, told_.signedIn, signedIn(), &CirclePresenter::signedInChanged);
    emitIfChanged(this, told_.conversation,
                  std::tuple(selectedOwner(), selectedTitle(), subtitle()),
                  &CirclePresenter::conversationChanged);
    emitIfChanged(this, told_.owners, std::tuple(showsMenu(), ownerIDs(), ownerTitles()),
                  &CirclePresenter::ownersChanged);
    emitIfChanged(this, told_.offlineNote, offlineNote(), &CirclePresenter::offlineNoteChanged);
}

// Rebuilds every list from the stores and hands each to its model with the field that identifies a
// row. Row values are given by position, in the order of each struct's fields.
void CirclePresenter::updateRows() {
    const std::optional<QString> me = accounts() && accounts()->account()
                                          ? std::optional(accounts()->account()->userID)
                                          : std::nullopt;

    QList<CircleMessageRow> messageRows;
    // Without an account nobody can be told apart as the author, so the chat is emptied at
    // sign-out.
    if (circle() && me) {
        for (const CircleMessage& message : circle()->messages()) {
            const bool mine = *me == message.authorID;
            messageRows.append({message.id, message.body, circle()->name(message.authorID), mine,
                                showsBadge(mine, message.authorRole),
                                message.authorRole == QLatin1String("partner"),
                                circletext::messageTime(message.createdAt)});
        }
    }
    messages_->setRecords(messageRows, [](const CircleMessageRow& row) { return row.messageID; });

    QList<CircleActivityRow> activityRows;
    // Not tied to being signed in: with no circle the snapshot is empty, and build() falls back to
    // this machine's log.
    const QList<ActivityItem> items =
        ActivityFeed::build(engine() ? engine()->messages() : QList<MessageEntry>(),
                            circle() ? CircleSnapshot::of(*circle()) : CircleSnapshot(),
                            thisDeviceLabel(), accounts() ? accounts()->shownName() : std::nullopt);
    for (const ActivityItem& item : items) {
        // personLine is put together even when there is no person and then ends after the dot, so
        // it has meaning only where hasPerson is true.
        activityRows.append(
            {item.id, item.headline, item.detail, item.personName.has_value(),
             QStringLiteral("In your circle \u00b7 ") + item.personName.value_or(QString()),
             activitySymbol(item), activityTone(item), ActivityFeed::shortTime(item.at),
             item.pending});
    }
    activity_->setRecords(activityRows,
                          [](const CircleActivityRow& row) { return row.activityID; });

    QList<CircleReportRow> reportRows;
    if (circle() && signedIn()) {
        for (const SiteReport& report : circle()->reports()) {
            // A report can name a device the store does not know; reportLine() then uses its
            // general wording.
            const auto device = circle()->device(report.deviceID);
            reportRows.append(
                {report.id, report.domain,
                 reportLine(report, device ? std::optional(device->label) : std::nullopt,
                            circletext::reportTime(report.createdAt))});
        }
    }
    reports_->setRecords(reportRows, [](const CircleReportRow& row) { return row.reportID; });

    QList<CirclePersonRow> personRows;
    if (engine()) {
        // People come from the engine's relay state, so they show while signed out too. Their id
        // is the address, which is also what the photo is looked up by.
        for (const Person& person : peopleOf(engine()->relay())) {
            personRows.append({person.id, person.initials, person.pending,
                               circle() ? circle()->photo(person.id).toString() : QString()});
        }
    }
    people_->setRecords(personRows, [](const CirclePersonRow& row) { return row.address; });

    QList<CircleOwnerRow> ownerRows;
    for (const QString& owner : ownerIDs()) {
        ownerRows.append({owner, circle()->conversationTitle(owner)});
    }
    owners_->setRecords(ownerRows, [](const CircleOwnerRow& row) { return row.owner; });

    // The cached value is set before the signal, so showLinkOffer already answers with the new
    // state. This check makes an engine refresh alone enough to show or remove the offer.
    if (const bool offer = linkOfferNow(); offer != linkOffer_) {
        linkOffer_ = offer;
        emit linkChanged();
    }
}

} // namespace steward
