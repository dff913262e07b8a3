/*
 * Turns the state of the engine, the account and the circle into the rows, chips and texts of a
 * devices view. follow connects their change signals to update, which recomputes everything from
 * scratch and passes it to three list models and a set of properties that signal only when they
 * differ. The rules in between are functions of their arguments, so update supplies the clock and
 * the stores' data. Decisions on waiting addresses take a separate path through decide, which lets
 * one run at a time and reports back through its own properties.
 */
#include "Devices/DevicesPresenter.h"

#include "BackendClient/PairingStore.h"
#include "Protection/DeviceName.h"
#include "Protection/Protection.h"
#include "StewardKit/Platform.h"
#include "Support/AssignIfChanged.h"

#include <QPointer>
#include <QSysInfo>

namespace steward {

namespace {

constexpr qint64 kQuietAfter = 216000; // 60 hours

RunningRow row(const QString& symbol, const QString& title, const QString& sub,
               const DevicesPresenter::Chip& chip) {
    return {symbol, title, sub, chip.label, chip.symbol};
}

} // namespace

DevicesPresenter::DevicesPresenter(QObject* parent)
    : Presenter(parent),
      now_([this] { return engine() ? engine()->now() : QDateTime::currentDateTimeUtc(); }),
      running_(new RecordListModel(RunningRow::staticMetaObject, this)),
      others_(new RecordListModel(DeviceRow::staticMetaObject, this)),
      waiting_(new RecordListModel(WaitingRow::staticMetaObject, this)) {
    // Runs after the three models exist, since update fills them. It copes with no engine, account
    // or circle.
    update();
}

void DevicesPresenter::setSettings(QSettings* settings) {
    // The pointer is kept, not owned, so the settings must live as long as updates can run. Null
    // goes back to a default QSettings.
    settings_ = settings;
    update();
}

void DevicesPresenter::setClock(std::function<QDateTime()> now) {
    // The function is called at once by update and again on each later one, so it must not be
    // empty.
    now_ = std::move(now);
    update();
}

void DevicesPresenter::follow() {
    if (engine()) {
        // Read afresh after every refresh (the check-ins are phrased against the
        // clock, the filter's state is read from its file), and on the changes
        // the engine makes between refreshes.
        connect(engine(), &Engine::refreshed, this, &DevicesPresenter::update);
        connect(engine(), &Engine::lastErrorChanged, this, &DevicesPresenter::update);
        connect(engine(), &Engine::blockedAppsChanged, this, &DevicesPresenter::update);
    }
    if (accounts()) {
        connect(accounts(), &AccountStore::accountChanged, this, &DevicesPresenter::update);
    }
    if (circle()) {
        connect(circle(), &CircleStore::devicesChanged, this, &DevicesPresenter::update);
        connect(circle(), &CircleStore::waitingAddressesChanged, this, &DevicesPresenter::update);
    }
    // The signals tell of later changes only; this call shows what the stores hold already.
    update();
}

// ---- rules ---------------------------------------------------------------------------

DevicesPresenter::ThisComputer DevicesPresenter::thisComputer(const RelayState& relay,
                                                              const QString& deviceName,
                                                              const QString& hostName) {
    ThisComputer self;
    // The platform the protection service registers this computer under.
    self.platform = thisPlatform();
    self.deviceID = relay.deviceID;
    // A label from the relay is the one registered, so it stands alone. The names below are
    // guesses used only in its absence.
    if (relay.deviceLabel) {
        self.labels = {*relay.deviceLabel};
    } else {
        // The service registers with the label the app handed it, or else
        // the host name.
        for (const QString& label : {deviceName, hostName}) {
            // Empty names are dropped, or a device with an empty label could match. Equal names
            // are kept once: "den" and "den" give one label, "den" and "den.local" give two.
            if (!label.isEmpty() && !self.labels.contains(label)) {
                self.labels.append(label);
            }
        }
    }
    return self;
}

QList<CircleDevice> DevicesPresenter::otherDevices(const QList<CircleDevice>& devices,
                                                   const std::optional<QString>& userID,
                                                   const ThisComputer& self) {
    QList<CircleDevice> result;
    // Without a signed-in user no device can be told to be theirs, so the list is empty.
    if (!userID) {
        return result;
    }
    for (const CircleDevice& device : devices) {
        // A known device id settles the match alone, so a renamed computer is still recognised.
        // Without one, platform and label must both agree, and another device of the same user
        // sharing both is then taken for this one and left out.
        const bool isThis =
            self.deviceID ? device.id == *self.deviceID
                          : device.platform == self.platform && self.labels.contains(device.label);
        if (device.ownerID == userID && !isThis) {
            result.append(device);
        }
    }
    return result;
}

QString DevicesPresenter::symbolFor(const QString& platform) {
    if (platform == QLatin1String("ios") || platform == QLatin1String("android")) {
        return QStringLiteral("iphone");
    }
    if (platform == QLatin1String("windows")) {
        return QStringLiteral("pc");
    }
    return QStringLiteral("laptopcomputer");
}

DevicesPresenter::Chip DevicesPresenter::checkIn(const std::optional<QDateTime>& heartbeat,
                                                 const QDateTime& now) {
    // No heartbeat is kept apart from an old one: there is no time to phrase, and no warning
    // symbol is shown.
    if (!heartbeat) {
        return {QStringLiteral("Not seen yet"), QStringLiteral("clock"),
                QStringLiteral("Hasn't checked in yet")};
    }
    const QString phrase = relativeText(*heartbeat, now);
    // The limit itself still counts as checked in: 216000 seconds gives "Checked in", 216001 gives
    // "Not heard from". A heartbeat later than `now` makes secsTo negative and so also counts as
    // checked in.
    if (heartbeat->secsTo(now) > kQuietAfter) {
        return {QStringLiteral("Not heard from"), QStringLiteral("exclamationmark.triangle"),
                QStringLiteral("Last checked in ") + phrase};
    }
    return {QStringLiteral("Checked in"), QStringLiteral("checkmark"),
            QStringLiteral("Checked in ") + phrase};
}

DevicesPresenter::Chip DevicesPresenter::thisComputerChipFor(ProtectionState::Value state,
                                                             bool pauseRunning) {
    const QString label = protectionLabel(state, pauseRunning);
    // With no default case, a compiler can warn when a new state is added. Offline leaves the
    // switch for the shared return below. The third field stays empty because callers bring their
    // own detail text.
    switch (state) {
    case ProtectionState::Online:
        return {label, QStringLiteral("checkmark"), {}};
    case ProtectionState::Problem:
        return {label, QStringLiteral("exclamationmark.triangle"), {}};
    case ProtectionState::Offline:
        break;
    }
    return {label, QStringLiteral("circle.dashed"), {}};
}

DevicesPresenter::Chip DevicesPresenter::websiteFilterChip(const QString& state) {
    if (state == QLatin1String("on")) {
        return {QStringLiteral("Running"), QStringLiteral("checkmark"), {}};
    }
    if (state == QLatin1String("fallback")) {
        return {QStringLiteral("Using backup"), QStringLiteral("exclamationmark.triangle"), {}};
    }
    // Any state other than the two above, an unknown one included, shows as starting.
    return {QStringLiteral("Starting"), QStringLiteral("clock"), {}};
}

QList<WaitingRow> DevicesPresenter::waitingRows(const QList<WaitingAddress>& addresses) {
    QList<WaitingRow> rows;
    for (const WaitingAddress& address : addresses) {
        const QString role = addressRoleTitle(address.role);
        // The first field is the row's key, device id and email joined by a space, because one
        // device may name several addresses. decide rebuilds the same string to find the address
        // again, so both places must change together. The values fill WaitingRow by position.
        rows.append({address.deviceID + QLatin1Char(' ') + address.email, address.email, role,
                     address.email + QStringLiteral(", ") + role,
                     QStringLiteral("Named by ") + address.label,
                     QStringLiteral("Approve ") + address.email,
                     QStringLiteral("Remove ") + address.email});
    }
    return rows;
}

// ---- actions -------------------------------------------------------------------------

void DevicesPresenter::approveAddress(const QString& key) {
    decide(key, true);
}

void DevicesPresenter::removeAddress(const QString& key) {
    decide(key, false);
}

void DevicesPresenter::decide(const QString& key, bool approve) {
    // While a decision is under way a second one is dropped, not queued.
    if (!circle() || deciding_) {
        return;
    }
    for (const WaitingAddress& address : circle()->waitingAddresses()) {
        // The key is looked up in the present list, not in the rows shown. An address that has
        // gone since then matches nothing, and the call ends without a change.
        if (address.deviceID + QLatin1Char(' ') + address.email != key) {
            continue;
        }
        // Set before the request, so that an answer arriving during the call itself still finds
        // the flag to clear. The old messages go at the same time, so they are not read as the
        // outcome of this decision.
        setDeciding(true);
        setWaitingError({});
        setWaitingResult({});
        // The answer may come after the presenter is destroyed. The QPointer turns null then, and
        // the callback stops before touching it.
        QPointer<DevicesPresenter> self(this);
        // Built now and captured by value, because `address` refers into the loop's list and may
        // not outlive it.
        const QString done = decided(address.email, approve);
        circle()->decideAddress(address, approve, [self, done](std::optional<QString> failure) {
            if (!self) {
                return;
            }
            // Clears the flag that blocks further decisions; decideAddress has to call back on
            // failure too, or the later ones would stay ignored.
            self->setDeciding(false);
            self->setWaitingError(failure.value_or(QString()));
            // Error and result exclude each other: a failure shows its text and empties the
            // result, a success does the reverse.
            self->setWaitingResult(failure ? QString() : done);
        });
        return;
    }
}

void DevicesPresenter::setDeciding(bool deciding) {
    emitIfChanged(this, deciding_, deciding, &DevicesPresenter::decidingChanged);
}

void DevicesPresenter::setWaitingError(const QString& text) {
    emitIfChanged(this, waitingError_, text, &DevicesPresenter::waitingErrorChanged);
}

void DevicesPresenter::setWaitingResult(const QString& text) {
    emitIfChanged(this, waitingResult_, text, &DevicesPresenter::waitingResultChanged);
}

QString DevicesPresenter::decided(const QString& email, bool approve) {
    return approve ? QStringLiteral("Approved %1. They still have to accept.").arg(email)
                   : QStringLiteral("Removed %1.").arg(email);
}

// ---- state ---------------------------------------------------------------------------

void DevicesPresenter::update() {
    // Read once, so that all check-ins and the pause are judged against the same moment within one
    // update.
    const QDateTime now = now_();
    const RelayState relay = engine() ? engine()->relay() : RelayState{false, {}, {}, {}};
    const QString label = settings_ ? DeviceName::thisComputer(relay, *settings_)
                                    : DeviceName::thisComputer(relay, QSettings());
    // Stays empty without an account store or a signed-in account, which empties both the other
    // devices and the waiting rows below.
    const std::optional<QString> me = accounts() && accounts()->account()
                                          ? std::optional(accounts()->account()->userID)
                                          : std::nullopt;

    const ThisComputer self = thisComputer(relay, label, QSysInfo::machineHostName());
    QList<DeviceRow> deviceRows;
    for (const CircleDevice& device :
         otherDevices(circle() ? circle()->devices() : QList<CircleDevice>(), me, self)) {
        const Chip chip = checkIn(device.lastHeartbeatAt, now);
        deviceRows.append({device.id, device.label, symbolFor(device.platform), chip.label,
                           chip.symbol, chip.sub});
    }
    // Rows are identified by device id, since the label can change and two devices may share one.
    others_->setRecords(deviceRows, [](const DeviceRow& row) { return row.deviceID; });
    const QList<WaitingRow> waiting =
        me && circle() ? waitingRows(circle()->waitingAddresses()) : QList<WaitingRow>();
    waiting_->setRecords(waiting, [](const WaitingRow& row) { return row.key; });
    // Follows the rows just built, so the section shows exactly when there is something to decide.
    emitIfChanged(this, showsWaiting_, !waiting.isEmpty(), &DevicesPresenter::showsWaitingChanged);

    // These values stand when there is no engine: the chip is that of the offline state and the
    // list of running parts is empty.
    QString detail = QStringLiteral("Protection installed");
    Chip chip = thisComputerChipFor(ProtectionState::Offline, false);
    QList<RunningRow> running;
    if (engine()) {
        const ProtectionInput in = ProtectionInput::of(*engine());
        chip = thisComputerChipFor(protection(in, now), in.pauseRunning(now));
        // A hint takes precedence over the version, and with neither the text set above remains.
        if (const auto hint = protectionHint(in, now)) {
            detail = *hint;
        } else if (engine()->status().version) {
            detail = QStringLiteral("Protection version ") + *engine()->status().version;
        }
        const StewardStatus& status = engine()->status();
        // A running pause lifts everything the service enforces: the hosts
        // file's block, the filter's and the apps'. Those rows say so rather
        // than what their parts would say outside a pause.
        const bool paused = in.pauseRunning(now);
        // Uses the label for a problem with a pause running, whatever state this computer's own
        // chip is in, so the paused rows all read alike.
        const Chip pausedChip{protectionLabel(ProtectionState::Problem, true),
                              QStringLiteral("exclamationmark.triangle"),
                              {}};
        Chip filtering = pausedChip;
        if (!paused) {
            filtering = status.hostsApplied
                            ? Chip{QStringLiteral("On"), QStringLiteral("checkmark"), {}}
                            : Chip{QStringLiteral("Not enforcing"),
                                   QStringLiteral("exclamationmark.triangle"),
                                   {}};
        }
        running.append(row(QStringLiteral("network"), QStringLiteral("Website filtering"),
                           QStringLiteral("Every browser and app"), filtering));
        // Without a reported state the row is left out altogether, rather than shown as starting.
        if (const auto filter = engine()->websiteFilterState()) {
            running.append(row(QStringLiteral("shield.lefthalf.filled"),
                               QStringLiteral("Website filter"),
                               QStringLiteral("Whole sites, for every app"),
                               paused ? pausedChip : websiteFilterChip(*filter)));
        }
        // This row ignores the pause: it tells whether the watchdog is loaded, not whether
        // something is being enforced.
        running.append(row(
            QStringLiteral("heart.text.square"), QStringLiteral("Self-heal watchdog"),
            QStringLiteral("Puts protection back if something removes it"),
            status.watchdogLoaded
                ? Chip{QStringLiteral("Checked in"), QStringLiteral("checkmark"), {}}
                : Chip{
                      QStringLiteral("Not seen"), QStringLiteral("exclamationmark.triangle"), {}}));
        // Outside a pause the chip is a bare count with no symbol: three apps give "3 blocked", an
        // empty list "0 blocked".
        running.append(row(QStringLiteral("app.badge.checkmark"), QStringLiteral("App blocking"),
                           QStringLiteral("Closes apps on your list"),
                           paused ? pausedChip
                                  : Chip{QString::number(engine()->blockedApps().size()) +
                                             QStringLiteral(" blocked"),
                                         {},
                                         {}}));
    }

    // The title serves as the key, so each row added above needs a title of its own.
    running_->setRecords(running, [](const RunningRow& row) { return row.title; });

    // Depends on the filtered list: an account whose only device is this computer gets the first
    // text.
    const QString subtitle = deviceRows.isEmpty()
                                 ? QStringLiteral("Protection is set up on this computer")
                                 : QStringLiteral("Every device on your account");
    emitIfChanged(this, subtitle_, subtitle, &DevicesPresenter::subtitleChanged);
    emitIfChanged(this, thisComputerTitle_, label, &DevicesPresenter::thisComputerTitleChanged);
    emitIfChanged(this, thisComputerDetail_, detail, &DevicesPresenter::thisComputerDetailChanged);
    emitIfChanged(this, thisComputerChip_, chip, &DevicesPresenter::thisComputerChipChanged);
}

} // namespace steward
