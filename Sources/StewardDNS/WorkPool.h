#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace steward::dns {

// A fixed set of threads taking items from a bounded queue. Forwards wait on
// upstream servers for seconds at a time, so they run here and never on the
// threads that receive queries; when every thread is busy and the queue is
// full, a new item is refused (a UDP client asks again) instead of letting
// the backlog and the memory grow without limit.
class WorkPool {
public:
    WorkPool(size_t threads, size_t capacity);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    bool trySubmit(std::function<void()> item);

    // Drops what is still queued and waits for the items already running.
    void stop();

private:
    void run();

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread> workers;
    size_t capacity;
    bool stopping = false;
};

} // namespace steward::dns
