/*
 * Runs submitted callables on a fixed set of threads that take them in order from one bounded
 * queue; a submission is refused when the queue is full or the pool is stopping.
 */
#include "StewardDNS/WorkPool.h"

namespace steward::dns {

WorkPool::WorkPool(size_t threads, size_t capacity) : capacity(capacity) {
    workers.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
        workers.emplace_back([this] { run(); });
}

WorkPool::~WorkPool() {
    stop();
}

bool WorkPool::trySubmit(std::function<void()> item) {
    {
        std::lock_guard guard(mutex);
        if (stopping || queue.size() >= capacity)
            return false;
        queue.push_back(std::move(item));
    }
    ready.notify_one();
    return true;
}

void WorkPool::stop() {
    {
        std::lock_guard guard(mutex);
        stopping = true;
        // Items not yet started are dropped, while running ones finish before the joins below
        // return.
        queue.clear();
    }
    ready.notify_all();
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

void WorkPool::run() {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock guard(mutex);
            ready.wait(guard, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            item = std::move(queue.front());
            queue.pop_front();
        }
        // Runs without the mutex, so other workers and submitters can go on meanwhile.
        item();
    }
}

} // namespace steward::dns
