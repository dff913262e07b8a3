/*
 * Turns a snapshot of the engine's state and a given time into the state, hint and label shown to
 * the person. The hint is the centre: it checks for trouble in a fixed order, and both the overall
 * state and the health check are derived from whether it finds any. The label then words that
 * state, while the time helpers format spans in whole units, rounded down.
 */
#include "Protection/Protection.h"

#include "Protection/Engine.h"

namespace steward {

ProtectionInput ProtectionInput::of(const Engine& engine) {
    const StewardStatus& s = engine.status();
    // The values are matched to the fields by position. The first three are all bools, so a
    // swapped order would still compile.
    return ProtectionInput{s.installed,          s.hostsApplied,     s.watchdogLoaded,
                           s.blockedDomainCount, engine.lastError(), engine.pause()};
}

ProtectionState::Value protection(const ProtectionInput& in, const QDateTime& now) {
    // Tested before the hint, because a missing installation also produces a hint and would
    // otherwise count as a Problem.
    if (!in.installed) {
        return ProtectionState::Offline;
    }
    if (in.pauseRunning(now) || protectionHint(in, now)) {
        return ProtectionState::Problem;
    }
    return ProtectionState::Online;
}

namespace {

qint64 secondsLeft(const PauseWindow& pause, const QDateTime& now) {
    return now.secsTo(pause.end);
}

QString units(qint64 n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

std::optional<QString> protectionHint(const ProtectionInput& in, const QDateTime& now) {
    // A recorded error outranks everything else, so it is shown even before installation or during
    // a pause, when the label still says "Paused".
    if (in.lastError) {
        return in.lastError;
    }
    if (!in.installed) {
        return QStringLiteral("Finish setting up protection");
    }
    if (in.pauseRunning(now)) {
        // pauseRunning() is true only when a pause is set, which makes the dereference valid.
        return QStringLiteral("Paused, ") + remainingText(secondsLeft(*in.pause, now)) +
               QStringLiteral(" left");
    }
    if (!in.hostsApplied) {
        return QStringLiteral("Filtering is not being enforced");
    }
    if (!in.watchdogLoaded) {
        return QStringLiteral("Protection hasn't checked in recently");
    }
    return std::nullopt;
}

QString protectionLabel(ProtectionState::Value state, bool pauseRunning) {
    switch (state) {
    case ProtectionState::Online:
        return QStringLiteral("Protected");
    case ProtectionState::Problem:
        return pauseRunning ? QStringLiteral("Paused") : QStringLiteral("Needs attention");
    case ProtectionState::Offline:
        break;
    }
    // Reached for Offline and for any number outside the enum.
    return QStringLiteral("Not set up");
}

// Works on its own copy, so clearing the error leaves the caller's input alone. A running pause
// still counts as not healthy.
bool protectionHealthy(ProtectionInput in, const QDateTime& now) {
    in.lastError.reset();
    return !protectionHint(in, now).has_value();
}

QString remainingText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 3600) {
        return units(seconds / 60, "minute", "minutes");
    }
    // 7500 seconds give 2 hours and a rest of 300 seconds, so "2 hours, 5 minutes"; 3600 give just
    // "1 hour". Below a minute the text is "0 minutes".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    QString text = units(hours, "hour", "hours");
    if (minutes > 0) {
        text += QStringLiteral(", ") + units(minutes, "minute", "minutes");
    }
    return text;
}

QString relativeText(const QDateTime& when, const QDateTime& now) {
    const qint64 s = now.secsTo(when);
    const qint64 span = std::abs(s);
    QString amount;
    // Each limit is where the next larger unit reaches 1. Months count as 30 days and years as
    // 365, so 13 days read "1 week" and 364 days "12 months".
    if (span < 60) {
        amount = units(span, "second", "seconds");
    } else if (span < 3600) {
        amount = units(span / 60, "minute", "minutes");
    } else if (span < 86400) {
        amount = units(span / 3600, "hour", "hours");
    } else if (span < 7 * 86400) {
        amount = units(span / 86400, "day", "days");
    } else if (span < 30 * 86400) {
        amount = units(span / (7 * 86400), "week", "weeks");
    } else if (span < 365 * 86400) {
        amount = units(span / (30 * 86400), "month", "months");
    } else {
        amount = units(span / (365 * 86400), "year", "years");
    }
    return s < 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

} // namespace steward
