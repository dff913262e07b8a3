/*
 * Backs large allocator blocks with private anonymous mappings, zero-filled by the system.
 */
#include "StewardDNSCore/PageAllocator.h"

#include <sys/mman.h>

namespace steward::dns::detail {

void* mapPages(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not a null pointer.
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return p;
}

void unmapPages(void* p, std::size_t bytes) {
    munmap(p, bytes);
}

} // namespace steward::dns::detail
