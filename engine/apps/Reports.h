#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// What the enforcer tells the circle, on its way to the message log. A
// person can make a blocked app change, start or fail as often as they like;
// the circle hears of each app at most once for each thing that happened to
// it, and of a bounded number of them in an hour, after which one summary
// says how many more there were. A report of what happened to one app (a
// refused start, a closed program) has a budget for that app alone, so
// reports of other apps never push it into the summary. One report is
// written at a time (the caller asks for the next once the last is
// written).
namespace steward::apps {

struct Report {
    QString event;  // the message log's event
    QString detail; // its text
    bool operator==(const Report&) const = default;
};

class ReportQueue {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        int perHour = 20;          // reports of each event (or each key's) in an hour
        qsizetype waitingMax = 64; // reports of an event's budget waiting, at most
    };

    // What an hour's budget is counted against: all the reports of the
    // event, or those of the event about the key alone (each key has at
    // most one report waiting, so those waiting stay as few as the keys).
    enum class Budget { perEvent, perKey };

    ReportQueue() = default;
    explicit ReportQueue(Options options) : options_(options) {}

    // Queues `report`, about `key` (an app and what happened to it), unless
    // one for the same key still waits. Past the hour's bound for its event
    // (or the queue's) it is only counted, for the summary.
    void add(const QString& key, Report report, Clock::time_point now,
             Budget budget = Budget::perEvent);

    // The next report to write: the oldest waiting, then, once an hour with
    // reports held back is over, its event's summary.
    std::optional<Report> next(Clock::time_point now);

    // When a summary falls due, if one will.
    std::optional<Clock::time_point> summaryAt() const;

    // The summary's text for `count` reports of `event` held back.
    static QString summaryOf(const QString& event, int count);

private:
    struct Hour {
        QString event;
        Clock::time_point start;
        int queued = 0;   // reports of the hour put in the queue
        int heldBack = 0; // reports of the hour only counted
    };
    struct Waiting {
        QString key;
        Report report;
    };
    void closeHours(Clock::time_point now);

    Options options_;
    QList<Waiting> waiting_;
    QSet<QString> waitingKeys_;
    QHash<QString, Hour> hours_;    // by event, or by event and key
    QHash<QString, int> summaries_; // the count each waiting summary says, by event
};

} // namespace steward::apps
