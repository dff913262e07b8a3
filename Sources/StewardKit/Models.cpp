/*
 * Translates the model enums to and from their stored texts and gives the model records their
 * equality, hashing and state questions. Each enum has one table of value and text, which both its
 * rawValue overload and its reverse lookup search, so writing and reading use the same spelling.
 * Text fields are compared through textEquals, and optional ones through a helper that keeps
 * absent and present apart.
 */
#include "StewardKit/Models.h"

#include "StewardKit/Text.h"
#include "StewardState/Categories.h"

namespace steward {
namespace {

// Two absent texts are equal, but an absent text differs from a present empty one. After the first
// check both sides are in the same state, so testing `a` alone is enough before both are
// dereferenced.
bool optionalTextEquals(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || textEquals(*a, *b);
}

// The match is exact and case-sensitive: "partner" gives StewardMode::partner, while "Partner"
// gives nothing.
template <typename Enum, size_t N>
std::optional<Enum> fromRaw(const QString& raw, const std::pair<Enum, const char*> (&table)[N]) {
    for (const auto& [value, text] : table) {
        if (raw == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// A value without a row gives a null string, so a new enumerator also needs a row in its table.
template <typename Enum, size_t N>
QString toRaw(Enum value, const std::pair<Enum, const char*> (&table)[N]) {
    for (const auto& [v, text] : table) {
        if (v == value) {
            return QLatin1String(text);
        }
    }
    return {};
}

// The names the state folder knows them by (StewardState/Categories.h), in
// its order.
static_assert(statefile::kKnownCategories.size() == 4);
// Rows pair up by position, and the assertion above checks only the count. A changed order in
// kKnownCategories would still compile but attach names to other categories, so keep the two in
// step.
constexpr std::pair<BlockCategory, const char*> kCategories[] = {
    {BlockCategory::adult, statefile::kKnownCategories[0].data()},
    {BlockCategory::gambling, statefile::kKnownCategories[1].data()},
    {BlockCategory::social, statefile::kKnownCategories[2].data()},
    {BlockCategory::fakenews, statefile::kKnownCategories[3].data()},
};
constexpr std::pair<StewardMode, const char*> kModes[] = {
    {StewardMode::partner, "partner"},
    {StewardMode::honorKeeper, "keeper"},
};
constexpr std::pair<UnlockState::Phase, const char*> kPhases[] = {
    {UnlockState::Phase::locked, "locked"},
    {UnlockState::Phase::pending, "pending"},
    {UnlockState::Phase::matured, "matured"},
};
constexpr std::pair<RemovalRequest::Kind, const char*> kKinds[] = {
    {RemovalRequest::Kind::remove, "remove"},
    {RemovalRequest::Kind::disable, "disable"},
};

} // namespace

QString rawValue(BlockCategory category) {
    return toRaw(category, kCategories);
}

QString title(BlockCategory category) {
    switch (category) {
    case BlockCategory::adult:
        return QStringLiteral("Adult content");
    case BlockCategory::gambling:
        return QStringLiteral("Gambling");
    case BlockCategory::social:
        return QStringLiteral("Social media");
    case BlockCategory::fakenews:
        return QStringLiteral("Fake news");
    }
    return {};
}

std::optional<BlockCategory> blockCategoryFromRaw(const QString& raw) {
    return fromRaw(raw, kCategories);
}

const QList<BlockCategory>& allBlockCategories() {
    static const QList<BlockCategory> all{BlockCategory::adult, BlockCategory::gambling,
                                          BlockCategory::social, BlockCategory::fakenews};
    return all;
}

const QList<BlockCategory>& defaultBlockCategories() {
    static const QList<BlockCategory> defaults{BlockCategory::adult};
    return defaults;
}

QString rawValue(StewardMode mode) {
    return toRaw(mode, kModes);
}
std::optional<StewardMode> stewardModeFromRaw(const QString& raw) {
    return fromRaw(raw, kModes);
}

QString rawValue(UnlockState::Phase phase) {
    return toRaw(phase, kPhases);
}
std::optional<UnlockState::Phase> unlockPhaseFromRaw(const QString& raw) {
    return fromRaw(raw, kPhases);
}

QString rawValue(RemovalRequest::Kind kind) {
    return toRaw(kind, kKinds);
}
std::optional<RemovalRequest::Kind> removalKindFromRaw(const QString& raw) {
    return fromRaw(raw, kKinds);
}

bool operator==(const BlockedApp& a, const BlockedApp& b) {
    return textEquals(a.id, b.id) && textEquals(a.name, b.name);
}

size_t qHash(const BlockedApp& app, size_t seed) {
    // Hash the canonical forms so that equal values hash alike.
    return qHashMulti(seed, app.id.normalized(QString::NormalizationForm_C),
                      app.name.normalized(QString::NormalizationForm_C));
}

bool RemovalRequest::isOpen() const {
    return !outcome.has_value();
}

// Needs both the approval and the device's report: an "approved" outcome with no deviceResult is
// neither open nor applied. An absent optional compares unequal to a text, so no separate check is
// needed.
bool RemovalRequest::isApplied() const {
    return outcome == QStringLiteral("approved") && deviceResult == QStringLiteral("applied");
}

// Looks at deviceResult alone, so even a request whose outcome is "approved" can count as
// rejected.
bool RemovalRequest::wasRejected() const {
    return deviceResult == QStringLiteral("rejected");
}

bool operator==(const RemovalRequest& a, const RemovalRequest& b) {
    return textEquals(a.id, b.id) && a.kind == b.kind && optionalTextEquals(a.reason, b.reason) &&
           textEquals(a.requestedAt, b.requestedAt) && optionalTextEquals(a.outcome, b.outcome) &&
           optionalTextEquals(a.decidedAt, b.decidedAt) && a.disableHours == b.disableHours &&
           a.immediate == b.immediate && optionalTextEquals(a.deviceResult, b.deviceResult) &&
           optionalTextEquals(a.deviceDetail, b.deviceDetail);
}

// The window includes its start and excludes its end. For 10:00 to 12:00 it is scheduled at 09:59,
// running at 10:00 and ended at exactly 12:00, so with start before end just one of the three
// answers holds for a given `now`.
bool PauseWindow::isRunning(const QDateTime& now) const {
    return now >= start && now < end;
}
bool PauseWindow::isScheduled(const QDateTime& now) const {
    return now < start;
}
bool PauseWindow::hasEnded(const QDateTime& now) const {
    return now >= end;
}

// QDateTime compares instants, so the same moment written in two time zones counts as equal.
bool operator==(const PauseWindow& a, const PauseWindow& b) {
    return a.start == b.start && a.end == b.end;
}

} // namespace steward
