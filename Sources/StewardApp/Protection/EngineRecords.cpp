/*
 * Flattens the engine's model values into the plain records that QML reads, through one static
 * `of` per record that copies values and keeps no state. Absent text becomes an empty string,
 * while an absent flag or hour count stays an empty QVariant, so that unknown is not mistaken for
 * false or 0.
 */
#include "Protection/EngineRecords.h"

namespace steward {

namespace {

// Tests presence, not the value: an optional holding false still gives a valid QVariant with false
// in it.
template <class T> QVariant orEmpty(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

StatusRecord StatusRecord::of(const StewardStatus& s) {
    StatusRecord r;
    r.installed = s.installed;
    r.installedBy = s.installedBy.value_or(QString());
    r.version = s.version.value_or(QString());
    r.watchdogLoaded = s.watchdogLoaded;
    r.httpPageLoaded = s.httpPageLoaded;
    r.httpsPageLoaded = s.httpsPageLoaded;
    r.hostsApplied = s.hostsApplied;
    r.blockedDomainCount = s.blockedDomainCount;
    r.caTrusted = s.caTrusted;
    r.adBlockEnabled = s.adBlockEnabled;
    r.safeSearchEnabled = orEmpty(s.safeSearchEnabled);
    r.youtubeCommentsOn = orEmpty(s.youtubeCommentsOn);
    r.unlockPhase = rawValue(s.unlock.phase);
    r.unlockMinutesRemaining = s.unlock.minutesRemaining;
    return r;
}

RelayRecord RelayRecord::of(const RelayState& relay) {
    // Filled by position, so the order must follow RelayRecord's members; the last three are all
    // string lists, and a swapped pair could compile unnoticed.
    return {relay.enrolled, relay.partners, relay.members, relay.verificationSentTo};
}

PauseRecord PauseRecord::of(const std::optional<PauseWindow>& pause) {
    return pause ? PauseRecord{true, pause->start, pause->end} : PauseRecord{};
}

RemovalRequestRecord RemovalRequestRecord::of(const std::optional<RemovalRequest>& request) {
    // Without a request the record keeps its defaults, `present` false among them.
    if (!request) {
        return {};
    }
    RemovalRequestRecord r;
    r.present = true;
    r.id = request->id;
    r.kind = rawValue(request->kind);
    r.reason = request->reason.value_or(QString());
    r.requestedAt = request->requestedAt;
    r.outcome = request->outcome.value_or(QString());
    r.decidedAt = request->decidedAt.value_or(QString());
    r.disableHours = orEmpty(request->disableHours);
    r.immediate = request->immediate;
    r.deviceResult = request->deviceResult.value_or(QString());
    r.deviceDetail = request->deviceDetail.value_or(QString());
    return r;
}

MessageRecord MessageRecord::of(const MessageEntry& e) {
    // Also by position, into five QString members.
    return {e.id, e.ts, e.event, e.detail, e.status};
}

BlockedAppRecord BlockedAppRecord::of(const BlockedApp& app) {
    return {app.id, app.name};
}

} // namespace steward
