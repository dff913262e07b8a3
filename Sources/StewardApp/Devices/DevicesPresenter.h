#pragma once

#include "BackendClient/AccountStore.h"
#include "BackendClient/CircleStore.h"
#include "Presenter/Presenter.h"
#include "Protection/Engine.h"
#include "Protection/ProtectionState.h"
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

// An address one of the account's devices named after the user approved
// it, waiting for the user's decision; shown as a waiting device's addresses
// are in the pairing sheet.
struct WaitingRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString spoken MEMBER spoken)
    Q_PROPERTY(QString sub MEMBER sub)
    Q_PROPERTY(QString approveName MEMBER approveName)
    Q_PROPERTY(QString removeName MEMBER removeName)

public:
    QString key;
    QString email;
    QString role;
    QString spoken;
    QString sub;
    QString approveName;
    QString removeName;
    bool operator==(const WaitingRow&) const = default;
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
    Q_PROPERTY(QString waitingTitle MEMBER waitingTitle CONSTANT)
    Q_PROPERTY(QString waitingNote MEMBER waitingNote CONSTANT)
    Q_PROPERTY(QString approveTitle MEMBER approveTitle CONSTANT)
    Q_PROPERTY(QString removeTitle MEMBER removeTitle CONSTANT)

public:
    QString title = QStringLiteral("Devices");
    QString yourDevices = QStringLiteral("Your devices");
    QString runningHere = QStringLiteral("Running on this computer");
    QString addDevice = QStringLiteral("Add another device");
    QString addDeviceSub = QStringLiteral("Pair a phone or a second computer with a code");
    QString waitingTitle = QStringLiteral("Waiting for your approval");
    QString waitingNote = QStringLiteral(
        "Your devices named these people after you linked them. Nobody is invited until you "
        "approve — each of them still has to accept. Remove anyone you don't want.");
    QString approveTitle = QStringLiteral("Approve");
    QString removeTitle = QStringLiteral("Remove");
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
    Q_PROPERTY(steward::RecordListModel* waiting READ waitingModel CONSTANT)
    Q_PROPERTY(bool showsWaiting READ showsWaiting NOTIFY showsWaitingChanged)
    Q_PROPERTY(bool deciding READ deciding NOTIFY decidingChanged)
    Q_PROPERTY(QString waitingError READ waitingError NOTIFY waitingErrorChanged)
    // What the last decision on a waiting address did, once the addresses
    // were read again; empty until one succeeds, and while the next is made.
    Q_PROPERTY(QString waitingResult READ waitingResult NOTIFY waitingResultChanged)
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
    RecordListModel* waitingModel() const { return waiting_; }
    bool showsWaiting() const { return showsWaiting_; }
    bool deciding() const { return deciding_; }
    QString waitingError() const { return waitingError_; }
    QString waitingResult() const { return waitingResult_; }
    static DevicesPresenterTexts texts() { return {}; }

    Q_INVOKABLE void update();
    // The user's decision on the waiting address of that row's key.
    Q_INVOKABLE void approveAddress(const QString& key);
    Q_INVOKABLE void removeAddress(const QString& key);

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
    static QList<WaitingRow> waitingRows(const QList<WaitingAddress>& addresses);
    // The line telling what approving (or removing) that address did.
    static QString decided(const QString& email, bool approve);

signals:
    void subtitleChanged();
    void thisComputerTitleChanged();
    void thisComputerDetailChanged();
    void thisComputerChipChanged();
    void showsWaitingChanged();
    void decidingChanged();
    void waitingErrorChanged();
    void waitingResultChanged();

private:
    void follow() override;
    void decide(const QString& key, bool approve);
    void setDeciding(bool deciding);
    void setWaitingError(const QString& text);
    void setWaitingResult(const QString& text);

    QSettings* settings_ = nullptr;
    std::function<QDateTime()> now_;

    QString subtitle_;
    QString thisComputerTitle_;
    QString thisComputerDetail_;
    Chip thisComputerChip_;
    RecordListModel* running_;
    RecordListModel* others_;
    RecordListModel* waiting_;
    bool showsWaiting_ = false;
    bool deciding_ = false;
    QString waitingError_;
    QString waitingResult_;
};

} // namespace steward
