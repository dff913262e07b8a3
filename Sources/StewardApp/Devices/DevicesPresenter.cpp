#include "Devices/DevicesPresenter.h"

#include "Protection/DeviceName.h"
#include "Protection/Protection.h"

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
    : Presenter(parent), now_([] { return QDateTime::currentDateTimeUtc(); }),
      running_(new RecordListModel(RunningRow::staticMetaObject, this)),
      others_(new RecordListModel(DeviceRow::staticMetaObject, this)) {
    update();
}

void DevicesPresenter::setSettings(QSettings* settings) {
    settings_ = settings;
    update();
}

void DevicesPresenter::setClock(std::function<QDateTime()> now) {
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
    }
    update();
}

// ---- rules ---------------------------------------------------------------------------

DevicesPresenter::ThisComputer DevicesPresenter::thisComputer(const RelayState& relay,
                                                              const QString& deviceName,
                                                              const QString& hostName) {
    ThisComputer self;
    // The platform the protection service registers this computer under.
#if defined(Q_OS_MACOS)
    self.platform = QStringLiteral("macos");
#else
    self.platform = QStringLiteral("linux");
#endif
    self.deviceID = relay.deviceID;
    if (relay.deviceLabel) {
        self.labels = {*relay.deviceLabel};
    } else {
        // The service registers with the label the app handed it, or else
        // the host name.
        for (const QString& label : {deviceName, hostName}) {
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
    if (!userID) {
        return result;
    }
    for (const CircleDevice& device : devices) {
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
    if (!heartbeat) {
        return {QStringLiteral("Not seen yet"), QStringLiteral("clock"),
                QStringLiteral("Hasn't checked in yet")};
    }
    const QString phrase = relativeText(*heartbeat, now);
    if (heartbeat->secsTo(now) > kQuietAfter) {
        return {QStringLiteral("Not heard from"), QStringLiteral("exclamationmark.triangle"),
                QStringLiteral("Last checked in ") + phrase};
    }
    return {QStringLiteral("Checked in"), QStringLiteral("checkmark"),
            QStringLiteral("Checked in ") + phrase};
}

DevicesPresenter::Chip DevicesPresenter::thisMacChipFor(ProtectionState::Value state,
                                                        bool pauseRunning) {
    switch (state) {
    case ProtectionState::Online:
        return {QStringLiteral("Protected"), QStringLiteral("checkmark"), {}};
    case ProtectionState::Problem:
        return {pauseRunning ? QStringLiteral("Paused") : QStringLiteral("Needs attention"),
                QStringLiteral("exclamationmark.triangle"),
                {}};
    case ProtectionState::Offline:
        break;
    }
    return {QStringLiteral("Not set up"), QStringLiteral("circle.dashed"), {}};
}

DevicesPresenter::Chip DevicesPresenter::websiteFilterChip(const QString& state) {
    if (state == QLatin1String("on")) {
        return {QStringLiteral("Running"), QStringLiteral("checkmark"), {}};
    }
    if (state == QLatin1String("fallback")) {
        return {QStringLiteral("Using backup"), QStringLiteral("exclamationmark.triangle"), {}};
    }
    return {QStringLiteral("Starting"), QStringLiteral("clock"), {}};
}

// ---- state ---------------------------------------------------------------------------

void DevicesPresenter::update() {
    const QDateTime now = now_();
    const QString label = settings_ ? DeviceName::thisMac(*settings_) : DeviceName::thisMac();
    const std::optional<QString> me = accounts() && accounts()->account()
                                          ? std::optional(accounts()->account()->userID)
                                          : std::nullopt;

    const ThisComputer self =
        thisComputer(engine() ? engine()->relay() : RelayState{false, {}, {}, {}}, label,
                     QSysInfo::machineHostName());
    QList<DeviceRow> deviceRows;
    for (const CircleDevice& device :
         otherDevices(circle() ? circle()->devices() : QList<CircleDevice>(), me, self)) {
        const Chip chip = checkIn(device.lastHeartbeatAt, now);
        deviceRows.append({device.id, device.label, symbolFor(device.platform), chip.label,
                           chip.symbol, chip.sub});
    }
    others_->setRecords(deviceRows, [](const DeviceRow& row) { return row.deviceID; });

    QString detail = QStringLiteral("Protection installed");
    Chip chip = thisMacChipFor(ProtectionState::Offline, false);
    QList<RunningRow> running;
    if (engine()) {
        const ProtectionInput in = ProtectionInput::of(*engine());
        chip = thisMacChipFor(protection(in, now), in.pauseRunning(now));
        if (const auto hint = protectionHint(in, now)) {
            detail = *hint;
        } else if (engine()->status().version) {
            detail = QStringLiteral("Protection version ") + *engine()->status().version;
        }
        const StewardStatus& status = engine()->status();
        running.append(row(QStringLiteral("network"), QStringLiteral("Website filtering"),
                           QStringLiteral("Every browser and app"),
                           status.hostsApplied
                               ? Chip{QStringLiteral("On"), QStringLiteral("checkmark"), {}}
                               : Chip{QStringLiteral("Not enforcing"),
                                      QStringLiteral("exclamationmark.triangle"),
                                      {}}));
        if (const auto filter = engine()->websiteFilterState()) {
            running.append(
                row(QStringLiteral("shield.lefthalf.filled"), QStringLiteral("Website filter"),
                    QStringLiteral("Whole sites, for every app"), websiteFilterChip(*filter)));
        }
        running.append(row(
            QStringLiteral("heart.text.square"), QStringLiteral("Self-heal watchdog"),
            QStringLiteral("Puts protection back if something removes it"),
            status.watchdogLoaded
                ? Chip{QStringLiteral("Checked in"), QStringLiteral("checkmark"), {}}
                : Chip{
                      QStringLiteral("Not seen"), QStringLiteral("exclamationmark.triangle"), {}}));
        running.append(
            row(QStringLiteral("app.badge.checkmark"), QStringLiteral("App blocking"),
                QStringLiteral("Closes apps on your list"),
                {QString::number(engine()->blockedApps().size()) + QStringLiteral(" blocked"),
                 {},
                 {}}));
    }

    running_->setRecords(running, [](const RunningRow& row) { return row.title; });

    const QString subtitle = deviceRows.isEmpty()
                                 ? QStringLiteral("Protection is set up on this computer")
                                 : QStringLiteral("Every device on your account");
    subtitle_ = subtitle;
    thisMacTitle_ = label;
    thisMacDetail_ = detail;
    thisMacChip_ = chip;
    emit changed();
}

} // namespace steward
