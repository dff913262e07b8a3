#include "Circle/CirclePresenter.h"

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Circle/CircleTexts.h"
#include "Protection/DeviceName.h"
#include "Protection/Engine.h"

#include <QFileInfo>
#include <QSet>

namespace steward {

namespace {

const QList<QByteArray> kMessageRoles{"id",    "body",        "author", "isMine",
                                      "badge", "partnerRole", "time"};
const QList<QByteArray> kActivityRoles{"id",     "headline", "detail", "hasPerson", "personLine",
                                       "symbol", "tone",     "time",   "pending"};
const QList<QByteArray> kReportRoles{"id", "domain", "line"};

QString trimmedText(const QString& text) {
    return text.trimmed();
}

} // namespace

CirclePresenter::CirclePresenter(QObject* parent)
    : QObject(parent), messages_(new IdListModel(kMessageRoles, this)),
      activity_(new IdListModel(kActivityRoles, this)),
      reports_(new IdListModel(kReportRoles, this)) {}

void CirclePresenter::setEngine(Engine* engine) {
    if (engine_ == engine) {
        return;
    }
    engine_ = engine;
    connectStores();
}

void CirclePresenter::setAccounts(AccountStore* accounts) {
    if (accounts_ == accounts) {
        return;
    }
    accounts_ = accounts;
    connectStores();
}

void CirclePresenter::setCircle(CircleStore* circle) {
    if (circle_ == circle) {
        return;
    }
    circle_ = circle;
    connectStores();
}

void CirclePresenter::setSettings(QSettings* settings) {
    settings_ = settings;
    update();
}

void CirclePresenter::connectStores() {
    for (QObject* store :
         {static_cast<QObject*>(engine_.data()), static_cast<QObject*>(accounts_.data()),
          static_cast<QObject*>(circle_.data())}) {
        if (store) {
            disconnect(store, nullptr, this, nullptr);
        }
    }
    if (engine_) {
        // The relay and the log change only in a refresh, which assigns every
        // value and then says so once.
        connect(engine_, &Engine::refreshed, this, &CirclePresenter::update);
    }
    if (accounts_) {
        connect(accounts_, &AccountStore::accountChanged, this, &CirclePresenter::update);
    }
    if (circle_) {
        for (auto signal : {&CircleStore::devicesChanged, &CircleStore::messagesChanged,
                            &CircleStore::eventsChanged, &CircleStore::eventsLoadedChanged,
                            &CircleStore::namesChanged, &CircleStore::photosByEmailChanged,
                            &CircleStore::reportsChanged, &CircleStore::selectedOwnerIDChanged,
                            &CircleStore::offlineNoteChanged}) {
            connect(circle_, signal, this, &CirclePresenter::update);
        }
    }
    emit storesChanged();
    update();
}

// ---- rules ---------------------------------------------------------------------------

QList<CirclePresenter::Person> CirclePresenter::peopleOf(const RelayState& relay) {
    QList<Person> people;
    QSet<QString> seen;
    for (const QList<QString>* list : {&relay.partners, &relay.members}) {
        for (const QString& address : *list) {
            if (seen.contains(address.toLower())) {
                continue;
            }
            seen.insert(address.toLower());
            people.append({address, circletext::emailInitials(address),
                           relay.verificationSentTo.contains(address)});
        }
    }
    return people;
}

bool CirclePresenter::linkOfferShown(bool dismissed, bool signedIn, bool markerExists,
                                     bool ownsADevice) {
    return !dismissed && signedIn && markerExists && !ownsADevice;
}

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

bool CirclePresenter::showsBadge(bool isMine, const QString& authorRole) {
    return !isMine && authorRole == QLatin1String("partner");
}

QString CirclePresenter::activitySymbol(const ActivityItem& item) {
    if (item.level == ActivityLevel::attention) {
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return item.origin == ActivityOrigin::mine ? QStringLiteral("laptopcomputer")
                                               : QStringLiteral("person.2.fill");
}

QString CirclePresenter::activityTone(const ActivityItem& item) {
    if (item.level == ActivityLevel::attention) {
        return QStringLiteral("attention");
    }
    return item.origin == ActivityOrigin::mine ? QStringLiteral("mine") : QStringLiteral("circle");
}

// ---- state ---------------------------------------------------------------------------

bool CirclePresenter::signedIn() const {
    return accounts_ && accounts_->account();
}

QString CirclePresenter::thisDeviceLabel() const {
    return settings_ ? DeviceName::thisMac(*settings_) : DeviceName::thisMac();
}

bool CirclePresenter::ownsADevice() const {
    if (!circle_ || !accounts_ || !accounts_->account()) {
        return false;
    }
    for (const CircleDevice& device : circle_->devices()) {
        if (device.ownerID == accounts_->account()->userID) {
            return true;
        }
    }
    return false;
}

bool CirclePresenter::relayMarkerExists() const {
    return engine_ && QFileInfo::exists(engine_->paths().stateFile(QStringLiteral("relay.conf")));
}

bool CirclePresenter::showLinkOffer() const {
    return linkOfferShown(linkDismissed_, signedIn(), relayMarkerExists(), ownsADevice());
}

QString CirclePresenter::linkButton() const {
    return linking_ ? QStringLiteral("Linking\u2026") : QStringLiteral("Link");
}

QString CirclePresenter::selectedOwner() const {
    return circle_ && circle_->selectedOwnerID() ? *circle_->selectedOwnerID() : QString();
}

QString CirclePresenter::selectedTitle() const {
    return circle_ && circle_->selectedOwnerID()
               ? circle_->conversationTitle(*circle_->selectedOwnerID())
               : QString();
}

QString CirclePresenter::subtitle() const {
    if (signedIn() && circle_ && circle_->selectedOwnerID()) {
        return selectedTitle();
    }
    return QStringLiteral("The people standing with you");
}

QVariantList CirclePresenter::people() const {
    QVariantList list;
    if (!engine_) {
        return list;
    }
    for (const Person& person : peopleOf(engine_->relay())) {
        list.append(QVariantMap{
            {QStringLiteral("id"), person.id},
            {QStringLiteral("initials"), person.initials},
            {QStringLiteral("pending"), person.pending},
            {QStringLiteral("photo"), circle_ ? circle_->photo(person.id).toString() : QString()}});
    }
    return list;
}

bool CirclePresenter::showsMenu() const {
    return signedIn() && circle_ && circle_->conversationOwners().size() > 1;
}

QVariantList CirclePresenter::owners() const {
    QVariantList list;
    if (!circle_ || !signedIn()) {
        return list;
    }
    for (const QString& owner : circle_->conversationOwners()) {
        list.append(QVariantMap{{QStringLiteral("id"), owner},
                                {QStringLiteral("title"), circle_->conversationTitle(owner)}});
    }
    return list;
}

QString CirclePresenter::offlineNote() const {
    return circle_ ? circle_->offlineNote().value_or(QString()) : QString();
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

QVariantList CirclePresenter::tabs() {
    auto tab = [](const char* value, const char* label, const char* symbol) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("systemImage"), QString::fromLatin1(symbol)}};
    };
    return {tab("chat", "Chat", "bubble.left.and.bubble.right"),
            tab("activity", "Activity", "waveform.path.ecg"), tab("reports", "Reports", "flag")};
}

QVariantMap CirclePresenter::texts() {
    return {
        {QStringLiteral("title"), QStringLiteral("Support Circle")},
        {QStringLiteral("invite"), QStringLiteral("Invite")},
        {QStringLiteral("switchLabel"), QStringLiteral("Switch")},
        {QStringLiteral("switchName"), QStringLiteral("Choose whose circle")},
        {QStringLiteral("choosePerson"), QStringLiteral("Choose a person")},
        {QStringLiteral("chatEmptyTitle"), QStringLiteral("No messages yet")},
        {QStringLiteral("chatEmptyBody"),
         QStringLiteral("This is where you and the people supporting you talk.")},
        {QStringLiteral("chatEmptyBodyEarlier"),
         QStringLiteral("This is where you and the people supporting you talk. Protection "
                        "updates appear here too.")},
        {QStringLiteral("linkTitle"), QStringLiteral("Link this Mac to your account")},
        {QStringLiteral("linkBody"),
         QStringLiteral("So your own protection updates show up here. Needs your administrator "
                        "password once, and doesn't change what's blocked.")},
        {QStringLiteral("linkBodyEarlier"),
         QStringLiteral("So your own protection updates show up here. Needs your administrator "
                        "password once, and doesn't change what is blocked.")},
        {QStringLiteral("notNow"), QStringLiteral("Not now")},
        {QStringLiteral("linkFailure"),
         QStringLiteral("That didn't link. Either the password prompt was cancelled, or this "
                        "Mac couldn't reach Steward. Nothing else has changed.")},
        {QStringLiteral("prompt"), QStringLiteral("Write a message")},
        {QStringLiteral("send"), QStringLiteral("Send")},
        {QStringLiteral("signOut"), QStringLiteral("Sign out")},
        {QStringLiteral("activityEmptyTitle"), QStringLiteral("Nothing to show yet")},
        {QStringLiteral("activityEmptyBody"),
         QStringLiteral("Protection changes and alerts from every device in your circle appear "
                        "here.")},
        {QStringLiteral("badge"), QStringLiteral("steward")},
        {QStringLiteral("queued"), QStringLiteral("Queued")},
        {QStringLiteral("composerHint"),
         QStringLiteral("Return sends, Shift+Return starts a new line")},
    };
}

// ---- composer ------------------------------------------------------------------------

void CirclePresenter::setPane(const QString& pane) {
    if (pane_ == pane) {
        return;
    }
    pane_ = pane;
    emit paneChanged();
}

void CirclePresenter::setDraft(const QString& draft) {
    if (draft_ == draft) {
        return;
    }
    draft_ = draft;
    emit draftChanged();
}

bool CirclePresenter::canSend() const {
    return CircleStore::messageText(draft_).has_value();
}

QString CirclePresenter::draftNote() const {
    if (trimmedText(draft_).isEmpty() || canSend()) {
        return {};
    }
    return QStringLiteral("A message can be at most 4000 characters.");
}

void CirclePresenter::sendDraft() {
    if (trimmedText(draft_).isEmpty() || !circle_) {
        return;
    }
    // A message the store refuses stays in the composer; so does one whose
    // post fails, unless something new was typed meanwhile.
    if (!canSend()) {
        return;
    }
    const QString kept = draft_;
    setDraft(QString());
    circle_->send(kept, [self = QPointer<CirclePresenter>(this), kept](bool sent) {
        if (!self) {
            return;
        }
        if (!sent && self->draft_.isEmpty()) {
            self->setDraft(kept);
        }
        emit self->sendFinished(sent);
    });
}

// ---- link ----------------------------------------------------------------------------

void CirclePresenter::setLinkState(bool linking, bool failed) {
    if (linking_ == linking && linkFailed_ == failed) {
        return;
    }
    linking_ = linking;
    linkFailed_ = failed;
    emit linkChanged();
}

void CirclePresenter::link() {
    if (linking_ || !accounts_) {
        return;
    }
    setLinkState(true, linkFailed_);
    accounts_->claimThisDevice(this, [this](bool ok) {
        setLinkState(false, !ok);
        if (ok && !linkDismissed_) {
            linkDismissed_ = true;
        }
        update();
        if (circle_) {
            circle_->refresh([] {});
        }
    });
}

void CirclePresenter::dismissLink() {
    if (linkDismissed_) {
        return;
    }
    linkDismissed_ = true;
    update();
}

void CirclePresenter::selectConversation(const QString& owner) {
    if (circle_) {
        circle_->selectConversation(owner);
    }
}

void CirclePresenter::signOut() {
    if (accounts_) {
        accounts_->signOut();
    }
}

// ---- lists ---------------------------------------------------------------------------

QVariantMap CirclePresenter::scalarState() const {
    return {{QStringLiteral("signedIn"), signedIn()},
            {QStringLiteral("subtitle"), subtitle()},
            {QStringLiteral("selectedOwner"), selectedOwner()},
            {QStringLiteral("people"), people()},
            {QStringLiteral("owners"), owners()},
            {QStringLiteral("offline"), offlineNote()},
            {QStringLiteral("link"), showLinkOffer()}};
}

void CirclePresenter::update() {
    const std::optional<QString> me = accounts_ && accounts_->account()
                                          ? std::optional(accounts_->account()->userID)
                                          : std::nullopt;

    QList<QVariantMap> messageRows;
    if (circle_ && me) {
        for (const CircleMessage& message : circle_->messages()) {
            const bool mine = me && *me == message.authorID;
            messageRows.append(
                {{QStringLiteral("id"), message.id},
                 {QStringLiteral("body"), message.body},
                 {QStringLiteral("author"), circle_->name(message.authorID)},
                 {QStringLiteral("isMine"), mine},
                 {QStringLiteral("badge"), showsBadge(mine, message.authorRole)},
                 {QStringLiteral("partnerRole"), message.authorRole == QLatin1String("partner")},
                 {QStringLiteral("time"), circletext::messageTime(message.createdAt)}});
        }
    }
    messages_->setRows(messageRows);

    QList<QVariantMap> activityRows;
    const QList<ActivityItem> items = ActivityFeed::build(
        engine_ ? engine_->messages() : QList<MessageEntry>(),
        circle_ ? CircleSnapshot::of(*circle_) : CircleSnapshot(), thisDeviceLabel(),
        accounts_ ? accounts_->displayNameForFeed() : std::nullopt);
    for (const ActivityItem& item : items) {
        activityRows.append(
            {{QStringLiteral("id"), item.id},
             {QStringLiteral("headline"), item.headline},
             {QStringLiteral("detail"), item.detail},
             {QStringLiteral("hasPerson"), item.personName.has_value()},
             {QStringLiteral("personLine"),
              QStringLiteral("In your circle \u00b7 ") + item.personName.value_or(QString())},
             {QStringLiteral("symbol"), activitySymbol(item)},
             {QStringLiteral("tone"), activityTone(item)},
             {QStringLiteral("time"), ActivityFeed::shortTime(item.at)},
             {QStringLiteral("pending"), item.pending}});
    }
    activity_->setRows(activityRows);

    QList<QVariantMap> reportRows;
    if (circle_ && signedIn()) {
        for (const SiteReport& report : circle_->reports()) {
            const auto device = circle_->device(report.deviceID);
            reportRows.append(
                {{QStringLiteral("id"), report.id},
                 {QStringLiteral("domain"), report.domain},
                 {QStringLiteral("line"),
                  reportLine(report, device ? std::optional(device->label) : std::nullopt,
                             circletext::reportTime(report.createdAt))}});
        }
    }
    reports_->setRows(reportRows);

    QVariantMap state = scalarState();
    if (state != lastState_) {
        lastState_ = std::move(state);
        emit changed();
    }
}

} // namespace steward
