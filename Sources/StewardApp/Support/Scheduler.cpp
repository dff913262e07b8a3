/*
 * Keeps delayed tasks under numeric ids, in two ways. The Qt version gives each task a single-shot
 * QTimer parented to the task's context, so the timer dies with it. The virtual version sorts
 * tasks by due time, and advance() takes them from the front, setting the clock to each due time
 * as it goes. In both, a task leaves the table before it runs, so cancelling its own id from
 * inside does nothing.
 */
#include "Support/Scheduler.h"

#include <QTimer>

namespace steward {

Scheduler::TimerId QtScheduler::schedule(std::chrono::milliseconds delay, QObject* context,
                                         std::function<void()> task) {
    const TimerId id = next_++;
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_.insert(id, timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)] {
        timers_.remove(id);
        // deleteLater() only queues the deletion, so the timer and the lambda holding the task are
        // not freed here.
        timer->deleteLater();
        task();
    });
    timer->start(delay);
    return id;
}

void QtScheduler::cancel(TimerId id) {
    const QPointer<QObject> timer = timers_.take(id);
    if (timer) {
        timer->deleteLater();
        static_cast<QTimer*>(timer.data())->stop();
    }
}

QDateTime QtScheduler::now() const {
    return QDateTime::currentDateTimeUtc();
}

QtScheduler& QtScheduler::shared() {
    static QtScheduler scheduler;
    return scheduler;
}

VirtualScheduler::VirtualScheduler(QDateTime start) : now_(std::move(start)) {}

Scheduler::TimerId VirtualScheduler::schedule(std::chrono::milliseconds delay, QObject* context,
                                              std::function<void()> task) {
    const TimerId id = next_++;
    const qint64 due = now_.toMSecsSinceEpoch() + std::max<qint64>(0, delay.count());
    // A multimap puts a new entry after those with an equal key, which keeps ties in order.
    // `hadContext` tells a task given no context from one whose context has died, since both hold
    // a null pointer.
    queue_.emplace(due, Entry{id, context, context != nullptr, std::move(task)});
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->second.id == id) {
            queue_.erase(it);
            return;
        }
    }
}

QDateTime VirtualScheduler::now() const {
    return now_;
}

void VirtualScheduler::advance(std::chrono::milliseconds by) {
    const qint64 target = now_.toMSecsSinceEpoch() + by.count();
    while (!queue_.empty() && queue_.begin()->first <= target) {
        auto node = queue_.extract(queue_.begin());
        now_ = QDateTime::fromMSecsSinceEpoch(node.key(), Qt::UTC);
        Entry& entry = node.mapped();
        if (entry.hadContext && !entry.context) {
            continue; // its owner is gone
        }
        entry.task();
    }
    now_ = QDateTime::fromMSecsSinceEpoch(target, Qt::UTC);
}

std::chrono::milliseconds VirtualScheduler::nextDelay() const {
    if (queue_.empty()) {
        return std::chrono::milliseconds(-1);
    }
    return std::chrono::milliseconds(queue_.begin()->first - now_.toMSecsSinceEpoch());
}

} // namespace steward
