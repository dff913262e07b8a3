#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>

namespace steward {

// The one source of time and delayed work for the app's stores. Production
// uses QtScheduler (QTimer on the event loop); tests use VirtualScheduler and
// move time by hand, so no test waits for a 4-second poll in real time.
class Scheduler {
public:
    using TimerId = quint64;

    virtual ~Scheduler() = default;

    // Runs `task` once after `delay` on the owner's thread. Nothing runs if
    // `context` is destroyed first or the timer is cancelled.
    virtual TimerId schedule(std::chrono::milliseconds delay, QObject* context,
                             std::function<void()> task) = 0;
    virtual void cancel(TimerId id) = 0;
    virtual QDateTime now() const = 0;
};

class QtScheduler final : public Scheduler {
public:
    TimerId schedule(std::chrono::milliseconds delay, QObject* context,
                     std::function<void()> task) override;
    void cancel(TimerId id) override;
    QDateTime now() const override;

    // The scheduler shared by the app's stores.
    static QtScheduler& shared();

private:
    TimerId next_ = 1;
    QHash<TimerId, QPointer<QObject>> timers_;
};

// Time moves only when advance() is called; due tasks run in time order
// (ties in the order they were scheduled). A task may schedule further tasks,
// which run within the same advance() when they fall due.
class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000,
                                                                              Qt::UTC));

    TimerId schedule(std::chrono::milliseconds delay, QObject* context,
                     std::function<void()> task) override;
    void cancel(TimerId id) override;
    QDateTime now() const override;

    void advance(std::chrono::milliseconds by);
    // Runs everything due now without moving time (tasks scheduled with 0 ms).
    void runDue() { advance(std::chrono::milliseconds(0)); }
    int pending() const { return static_cast<int>(queue_.size()); }
    // Delay from now until the next pending task, or -1 ms when there is none.
    std::chrono::milliseconds nextDelay() const;

private:
    struct Entry {
        TimerId id;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> task;
    };
    QDateTime now_;
    TimerId next_ = 1;
    std::multimap<qint64, Entry> queue_; // due time in ms since epoch
};

} // namespace steward
