#pragma once

#include "StewardKit/Models.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace steward {

// The engine's records as QML reads them: typed values, so a view that
// names a field the record lacks is caught when the QML is compiled and
// linted, not read as `undefined` at run time. A value that may be unknown
// is a QVariant that is empty (undefined in QML) while unknown.

struct StatusRecord {
    Q_GADGET
    QML_VALUE_TYPE(statusRecord)
    Q_PROPERTY(bool installed MEMBER installed)
    Q_PROPERTY(QString installedBy MEMBER installedBy)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(bool watchdogLoaded MEMBER watchdogLoaded)
    Q_PROPERTY(bool httpPageLoaded MEMBER httpPageLoaded)
    Q_PROPERTY(bool httpsPageLoaded MEMBER httpsPageLoaded)
    Q_PROPERTY(bool hostsApplied MEMBER hostsApplied)
    Q_PROPERTY(qint64 blockedDomainCount MEMBER blockedDomainCount)
    Q_PROPERTY(bool caTrusted MEMBER caTrusted)
    Q_PROPERTY(bool adBlockEnabled MEMBER adBlockEnabled)
    Q_PROPERTY(QVariant safeSearchEnabled MEMBER safeSearchEnabled)
    Q_PROPERTY(QVariant youtubeCommentsOn MEMBER youtubeCommentsOn)
    Q_PROPERTY(QString unlockPhase MEMBER unlockPhase)
    Q_PROPERTY(qint64 unlockMinutesRemaining MEMBER unlockMinutesRemaining)

public:
    static StatusRecord of(const StewardStatus& status);

    bool installed = false;
    QString installedBy; // empty while unknown
    QString version;     // empty while unknown
    bool watchdogLoaded = false;
    bool httpPageLoaded = false;
    bool httpsPageLoaded = false;
    bool hostsApplied = false;
    qint64 blockedDomainCount = 0;
    bool caTrusted = false;
    bool adBlockEnabled = false;
    QVariant safeSearchEnabled; // bool, or empty while unknown
    QVariant youtubeCommentsOn; // bool, or empty while unknown
    QString unlockPhase;        // "locked", "pending" or "matured"
    qint64 unlockMinutesRemaining = 0;
    bool operator==(const StatusRecord&) const = default;
};

struct RelayRecord {
    Q_GADGET
    QML_VALUE_TYPE(relayRecord)
    Q_PROPERTY(bool enrolled MEMBER enrolled)
    Q_PROPERTY(QStringList partners MEMBER partners)
    Q_PROPERTY(QStringList members MEMBER members)
    Q_PROPERTY(QStringList verificationSentTo MEMBER verificationSentTo)

public:
    static RelayRecord of(const RelayState& relay);

    bool enrolled = false;
    QStringList partners;
    QStringList members;
    QStringList verificationSentTo;
    bool operator==(const RelayRecord&) const = default;
};

// An approved pause; `present` is false when there is none.
struct PauseRecord {
    Q_GADGET
    QML_VALUE_TYPE(pauseRecord)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QDateTime start MEMBER start)
    Q_PROPERTY(QDateTime end MEMBER end)

public:
    static PauseRecord of(const std::optional<PauseWindow>& pause);

    bool present = false;
    QDateTime start;
    QDateTime end;
    bool operator==(const PauseRecord&) const = default;
};

// The latest pause or removal request; `present` is false when there is none.
struct RemovalRequestRecord {
    Q_GADGET
    QML_VALUE_TYPE(removalRequestRecord)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QString requestedAt MEMBER requestedAt)
    Q_PROPERTY(QString outcome MEMBER outcome)
    Q_PROPERTY(QString decidedAt MEMBER decidedAt)
    Q_PROPERTY(QVariant disableHours MEMBER disableHours)
    Q_PROPERTY(bool immediate MEMBER immediate)
    Q_PROPERTY(QString deviceResult MEMBER deviceResult)
    Q_PROPERTY(QString deviceDetail MEMBER deviceDetail)

public:
    static RemovalRequestRecord of(const std::optional<RemovalRequest>& request);

    bool present = false;
    QString id;
    QString kind; // "remove" or "disable"
    QString reason;
    QString requestedAt;
    QString outcome;
    QString decidedAt;
    QVariant disableHours; // whole hours, or empty when not given
    bool immediate = false;
    QString deviceResult;
    QString deviceDetail;
    bool operator==(const RemovalRequestRecord&) const = default;
};

// One entry of the service's message log, a row of `Engine.messages`.
struct MessageRecord {
    Q_GADGET
    QML_VALUE_TYPE(messageRecord)
    Q_PROPERTY(QString entryID MEMBER entryID)
    Q_PROPERTY(QString ts MEMBER ts)
    Q_PROPERTY(QString event MEMBER event)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString status MEMBER status)

public:
    static MessageRecord of(const MessageEntry& entry);

    QString entryID;
    QString ts;
    QString event;
    QString detail;
    QString status;
    bool operator==(const MessageRecord&) const = default;
};

// One application on the user's block list, a row of `Engine.blockedApps`.
struct BlockedAppRecord {
    Q_GADGET
    QML_VALUE_TYPE(blockedAppRecord)
    Q_PROPERTY(QString appID MEMBER appID)
    Q_PROPERTY(QString name MEMBER name)

public:
    static BlockedAppRecord of(const BlockedApp& app);

    QString appID;
    QString name;
    bool operator==(const BlockedAppRecord&) const = default;
};

} // namespace steward
