#include "StewardDNSCore/PageAllocator.h"

#include <cstdint>
#include <sys/mman.h>

namespace steward::dns::detail {

namespace {

constexpr std::size_t hugePage = 2 * 1024 * 1024;

// Large blocks start on a 2 MiB boundary and ask for transparent huge pages:
// a lookup in a table of tens of megabytes then rarely misses the TLB, which
// is most of what a lookup costs once the table no longer fits the caches.
// Where huge pages are off the hint does nothing.
void* mapAligned(std::size_t bytes) {
    const std::size_t padded = bytes + hugePage;
    void* p = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = start + padded;
    const std::uintptr_t used = aligned + ((bytes + 4095) & ~std::size_t{4095});
    if (aligned > start) {
        munmap(p, aligned - start);
    }
    if (end > used) {
        munmap(reinterpret_cast<void*>(used), end - used);
    }
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

void* mapPages(std::size_t bytes) {
    if (bytes >= hugePage) {
        return mapAligned(bytes);
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return p;
}

void unmapPages(void* p, std::size_t bytes) {
    munmap(p, bytes);
}

} // namespace steward::dns::detail
