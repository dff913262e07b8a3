#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Protection/Engine.h"
#include "Protection/ProtectionState.h"
#include "Support/Presenter.h"
#include "Support/RecordListModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QSettings;

namespace steward {

// One of the account's other devices.
struct DeviceRow {
    Q_GADGET
    Q_PROPERTY(QString deviceID MEMBER deviceID)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString chip MEMBER chip)
    Q_PROPERTY(QString chipSymbol MEMBER chipSymbol)
    Q_PROPERTY(QString sub MEMBER sub)

public:
    QString deviceID;
    QString label;
    QString symbol;
    QString chip;
    QString chipSymbol;
    QString sub;
    bool operator==(const DeviceRow&) const = default;
};

// One part of protection running on this computer, known by its title.
struct RunningRow {
    Q_GADGET
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString sub MEMBER sub)
    Q_PROPERTY(QString chip MEMBER chip)
    Q_PROPERTY(QString chipSymbol MEMBER chipSymbol)

public:
    QString symbol;
    QString title;
    QString sub;
    QString chip;
    QString chipSymbol;
    bool operator==(const RunningRow&) const = default;
};

// The fixed texts of the Devices section.
struct DevicesPresenterTexts {
    Q_GADGET
    QML_VALUE_TYPE(devicesPresenterTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString yourDevices MEMBER yourDevices CONSTANT)
    Q_PROPERTY(QString runningHere MEMBER runningHere CONSTANT)
    Q_PROPERTY(QString addDevice MEMBER addDevice CONSTANT)
    Q_PROPERTY(QString addDeviceSub MEMBER addDeviceSub CONSTANT)

public:
    QString title = QStringLiteral("Devices");
    QString yourDevices = QStringLiteral("Your devices");
    QString runningHere = QStringLiteral("Running on this computer");
    QString addDevice = QStringLiteral("Add another device");
    QString addDeviceSub = QStringLiteral("Pair a phone or a second computer with a code");
};

// Every text of the Devices section: this computer with its protection
// state, the account's other devices and how fresh their last check-in is,
// and what runs on this computer. Re-read on every engine, account or circle
// change; a relative time does not move on by itself between those. Each
// text signals only when it changed; the lists change row by row.
class DevicesPresenter : public steward::Presenter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QString thisComputerTitle READ thisComputerTitle NOTIFY thisComputerTitleChanged)
    Q_PROPERTY(QString thisComputerDetail READ thisComputerDetail NOTIFY thisComputerDetailChanged)
    // This computer's chip: its label and symbol.
    Q_PROPERTY(QString thisComputerChip READ thisComputerChip NOTIFY thisComputerChipChanged)
    Q_PROPERTY(
        QString thisComputerChipSymbol READ thisComputerChipSymbol NOTIFY thisComputerChipChanged)
    Q_PROPERTY(steward::RecordListModel* running READ running CONSTANT)
    Q_PROPERTY(steward::RecordListModel* otherDevices READ otherDevicesModel CONSTANT)
    Q_PROPERTY(steward::DevicesPresenterTexts texts READ texts CONSTANT)

public:
    struct Chip {
        QString label;
        QString symbol;
        QString sub;
        bool operator==(const Chip&) const = default;
    };

    explicit DevicesPresenter(QObject* parent = nullptr);

    // Where this computer's label is read; the user's settings by default.
    void setSettings(QSettings* settings);
    void setClock(std::function<QDateTime()> now);

    QString subtitle() const { return subtitle_; }
    QString thisComputerTitle() const { return thisComputerTitle_; }
    QString thisComputerDetail() const { return thisComputerDetail_; }
    QString thisComputerChip() const { return thisComputerChip_.label; }
    QString thisComputerChipSymbol() const { return thisComputerChip_.symbol; }
    RecordListModel* running() const { return running_; }
    RecordListModel* otherDevicesModel() const { return others_; }
    static DevicesPresenterTexts texts() { return {}; }

    Q_INVOKABLE void update();

    // ---- rules, pure
    // How this computer is known in the account's list of devices: by the
    // device id the protection service registered it as; until the service
    // has said so, by a label of this platform's devices it registers with.
    struct ThisComputer {
        std::optional<QString> deviceID;
        QString platform;
        QStringList labels;
    };
    static ThisComputer thisComputer(const RelayState& relay, const QString& deviceName,
                                     const QString& hostName);
    // The account's devices other than this computer, in the store's order.
    static QList<CircleDevice> otherDevices(const QList<CircleDevice>& devices,
                                            const std::optional<QString>& userID,
                                            const ThisComputer& self);
    static QString symbolFor(const QString& platform);
    static Chip checkIn(const std::optional<QDateTime>& heartbeat, const QDateTime& now);
    static Chip thisComputerChipFor(ProtectionState::Value state, bool pauseRunning);
    static Chip websiteFilterChip(const QString& state);

signals:
    void subtitleChanged();
    void thisComputerTitleChanged();
    void thisComputerDetailChanged();
    void thisComputerChipChanged();

private:
    void follow() override;

    QSettings* settings_ = nullptr;
    std::function<QDateTime()> now_;

    QString subtitle_;
    QString thisComputerTitle_;
    QString thisComputerDetail_;
    Chip thisComputerChip_;
    RecordListModel* running_;
    RecordListModel* others_;
};

} // namespace steward
