#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace steward {

// Content categories protection can block, in display order.
enum class BlockCategory { adult, gambling, social, fakenews };

QString rawValue(BlockCategory category);
QString title(BlockCategory category);
std::optional<BlockCategory> blockCategoryFromRaw(const QString& raw);
const QList<BlockCategory>& allBlockCategories();
const QList<BlockCategory>& defaultBlockCategories(); // adult alone
inline size_t qHash(BlockCategory c, size_t seed = 0) {
    return ::qHash(rawValue(c), seed);
}

// Who holds the protection password.
enum class StewardMode { partner, honorKeeper };

QString rawValue(StewardMode mode); // "partner", "keeper"
std::optional<StewardMode> stewardModeFromRaw(const QString& raw);
inline size_t qHash(StewardMode m, size_t seed = 0) {
    return ::qHash(rawValue(m), seed);
}

// What was chosen at setup and handed to installation.
struct InstallSettings {
    QList<BlockCategory> categories;
    qint64 coolingOffHours;
    bool configureFirefox;
    bool enableHTTPSBlockPage;
};

struct UnlockState {
    enum class Phase { locked, pending, matured };
    Phase phase;
    qint64 minutesRemaining;
    bool operator==(const UnlockState&) const = default;
};

QString rawValue(UnlockState::Phase phase);
std::optional<UnlockState::Phase> unlockPhaseFromRaw(const QString& raw);
inline size_t qHash(UnlockState::Phase p, size_t seed = 0) {
    return ::qHash(rawValue(p), seed);
}

// A snapshot of the installed protection, as the screens show it.
struct StewardStatus {
    bool installed;
    std::optional<QString> installedBy;
    std::optional<QString> version;
    bool watchdogLoaded;
    bool httpPageLoaded;
    bool httpsPageLoaded;
    bool hostsApplied;
    qint64 blockedDomainCount;
    bool caTrusted;
    bool adBlockEnabled;
    std::optional<bool> safeSearchEnabled;
    std::optional<bool> youtubeCommentsOn;
    UnlockState unlock;
    bool operator==(const StewardStatus&) const = default;
};

// One entry of the protection service's message log.
struct MessageEntry {
    QString id;
    QString ts; // ISO-8601 as the service wrote it
    QString event;
    QString detail;
    QString status;
    bool operator==(const MessageEntry&) const = default;
};

// An application on the user's block list.
struct BlockedApp {
    QString id;
    QString name;
    friend bool operator==(const BlockedApp& a, const BlockedApp& b);
};
size_t qHash(const BlockedApp& app, size_t seed = 0);

// Who receives this machine's alerts through the service's relay.
struct RelayState {
    bool enrolled;
    QList<QString> partners;
    QList<QString> members;
    QList<QString> verificationSentTo;
    // What the backend knows this machine as, once the service registered it:
    // its device id and the label it registered with.
    std::optional<QString> deviceID = {};
    std::optional<QString> deviceLabel = {};
    bool operator==(const RelayState&) const = default;
};

// A pause or removal request and its outcome, as the service records it.
struct RemovalRequest {
    enum class Kind { remove, disable };

    QString id;
    Kind kind;
    std::optional<QString> reason;
    QString requestedAt;
    std::optional<QString> outcome;
    std::optional<QString> decidedAt;
    std::optional<qint64> disableHours;
    bool immediate;
    std::optional<QString> deviceResult;
    std::optional<QString> deviceDetail;

    bool isOpen() const;
    bool isApplied() const;
    bool wasRejected() const;

    friend bool operator==(const RemovalRequest& a, const RemovalRequest& b);
};

QString rawValue(RemovalRequest::Kind kind);
std::optional<RemovalRequest::Kind> removalKindFromRaw(const QString& raw);
inline size_t qHash(RemovalRequest::Kind k, size_t seed = 0) {
    return ::qHash(rawValue(k), seed);
}

// An approved pause. The answers compare against `now`; the overloads without
// it ask the system clock.
struct PauseWindow {
    QDateTime start;
    QDateTime end;

    bool isRunning(const QDateTime& now) const;
    bool isScheduled(const QDateTime& now) const;
    bool hasEnded(const QDateTime& now) const;
    bool isRunning() const { return isRunning(QDateTime::currentDateTimeUtc()); }
    bool isScheduled() const { return isScheduled(QDateTime::currentDateTimeUtc()); }
    bool hasEnded() const { return hasEnded(QDateTime::currentDateTimeUtc()); }

    friend bool operator==(const PauseWindow& a, const PauseWindow& b);
};

} // namespace steward

template <> struct std::hash<steward::BlockedApp> {
    size_t operator()(const steward::BlockedApp& app) const noexcept { return qHash(app); }
};
