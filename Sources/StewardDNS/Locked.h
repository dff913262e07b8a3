#pragma once

#include <mutex>
#include <utility>

namespace steward::dns {

// The one way the filter policy and the upstream table are shared between
// threads: readers copy the value out, writers replace it whole. The held
// types share their large parts by handle, so a copy costs the same however
// big the lists are, and the lock is held only for that copy or the swap.
template <typename T> class Locked {
public:
    explicit Locked(T initial = T{}) : value(std::move(initial)) {}

    T get() const {
        std::lock_guard guard(lock);
        return value;
    }

    // The previous value is handed back so the caller can let it go after the
    // lock is released (dropping a large policy takes a while).
    T replace(T next) {
        std::lock_guard guard(lock);
        std::swap(value, next);
        return next;
    }

private:
    T value;
    mutable std::mutex lock;
};

} // namespace steward::dns
