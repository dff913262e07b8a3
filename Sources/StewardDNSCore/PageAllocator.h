#pragma once

// An allocator that takes large blocks straight from the system's pages and
// gives them straight back when freed. A list set's arena and table are tens
// of megabytes and are replaced whole at every reload; through the general
// heap they could stay resident after being freed, so a long-running daemon
// would creep upwards reload after reload.

#include <cstddef>
#include <new>

namespace steward::dns {

namespace detail {
void* mapPages(std::size_t bytes);
void unmapPages(void* p, std::size_t bytes);
inline constexpr std::size_t pageAllocationThreshold = 256 * 1024;
} // namespace detail

template <typename T> struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <typename U> PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= detail::pageAllocationThreshold) {
            return static_cast<T*>(detail::mapPages(bytes));
        }
        return static_cast<T*>(::operator new(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= detail::pageAllocationThreshold) {
            detail::unmapPages(p, bytes);
        } else {
            ::operator delete(p);
        }
    }

    template <typename U> bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

} // namespace steward::dns
