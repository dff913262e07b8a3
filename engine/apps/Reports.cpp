#include "Reports.h"

namespace steward::apps {
namespace {

constexpr auto kHour = std::chrono::hours(1);

} // namespace

QString ReportQueue::summaryOf(const QString& event, int count) {
    if (event == QLatin1String("app-blocked")) {
        return QStringLiteral("Blocked apps were kept from opening or closed %1 more times in "
                              "the last hour.")
            .arg(count);
    }
    return QStringLiteral("%1 more problems with blocked apps came up in the last hour.")
        .arg(count);
}

void ReportQueue::closeHours(Clock::time_point now) {
    for (auto it = hours_.begin(); it != hours_.end();) {
        if (now - it->start < kHour) {
            ++it;
            continue;
        }
        // A summary waits outside the bounds: it is the one thing said of
        // everything of its event held back, whichever hours held it.
        if (it->heldBack > 0) {
            const QString key = QStringLiteral("summary\n") + it->event;
            const int count = summaries_.value(it->event) + it->heldBack;
            const Report summary{it->event, summaryOf(it->event, count)};
            if (summaries_.contains(it->event)) {
                for (Waiting& w : waiting_) {
                    if (w.key == key) {
                        w.report = summary;
                    }
                }
            } else {
                waiting_.append(Waiting{key, summary});
                waitingKeys_.insert(key);
            }
            summaries_.insert(it->event, count);
        }
        it = hours_.erase(it);
    }
}

void ReportQueue::add(const QString& key, Report report, Clock::time_point now, Budget budget) {
    closeHours(now);
    const QString fullKey = report.event + QLatin1Char('\n') + key;
    if (waitingKeys_.contains(fullKey)) {
        return;
    }
    const QString hourKey = budget == Budget::perKey ? fullKey : report.event;
    auto hour = hours_.find(hourKey);
    if (hour == hours_.end()) {
        hour = hours_.insert(hourKey, Hour{report.event, now});
    }
    if (hour->queued >= options_.perHour ||
        (budget == Budget::perEvent && waiting_.size() >= options_.waitingMax)) {
        ++hour->heldBack;
        return;
    }
    ++hour->queued;
    waiting_.append(Waiting{fullKey, std::move(report)});
    waitingKeys_.insert(fullKey);
}

std::optional<Report> ReportQueue::next(Clock::time_point now) {
    closeHours(now);
    if (waiting_.isEmpty()) {
        return std::nullopt;
    }
    Waiting first = waiting_.takeFirst();
    waitingKeys_.remove(first.key);
    if (first.key.startsWith(QLatin1String("summary\n"))) {
        summaries_.remove(first.report.event);
    }
    return first.report;
}

std::optional<ReportQueue::Clock::time_point> ReportQueue::summaryAt() const {
    std::optional<Clock::time_point> at;
    for (const Hour& hour : hours_) {
        if (hour.heldBack > 0 && (!at || hour.start + kHour < *at)) {
            at = hour.start + kHour;
        }
    }
    return at;
}

} // namespace steward::apps
