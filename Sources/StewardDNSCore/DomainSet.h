#pragma once

// A set of domain texts built once and then only asked for membership. The
// texts live back to back in one arena and the table holds 8-byte slots (arena
// offset + a hash tag) at most four fifths full, so a million names take about
// 30 bytes each instead of the ~80 of a node-based set. Slots are kept in
// robin-hood order, so a search for a name that is not there ends within a few
// slots, mostly in one cache line; freeing the set is two deallocations.

#include "StewardDNSCore/PageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace steward::dns {

class DomainSet {
public:
    DomainSet() = default;
    DomainSet(std::initializer_list<std::string_view> names);

    // Room for about `entries` names of `bytes` text in total.
    void reserve(std::size_t entries, std::size_t bytes);

    // Adds the text; false when it was already there (or the arena is full at
    // 4 GiB, which no real list comes near).
    bool insert(std::string_view name) { return insert(name, hash(name)); }
    bool contains(std::string_view name) const { return contains(name, hash(name)); }
    // With the name's hash(), when it is already known.
    bool contains(std::string_view name, std::uint64_t hash) const;

    // For bulk loading: hash a name ahead, prefetch its slot, insert it a few
    // names later, so the table's cache misses overlap instead of queueing.
    static std::uint64_t hash(std::string_view name);
    void prefetch(std::uint64_t hash) const;
    // Once the slot is in the cache: prefetches the text of the entry whose
    // tag matches, the one a lookup of this hash would compare.
    void prefetchEntry(std::uint64_t hash) const;
    bool insert(std::string_view name, std::uint64_t hash);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    // Every member, in no particular order.
    template <typename F> void forEach(F&& f) const {
        for (std::size_t at = 1; at < arena_.size();) {
            std::string_view s = entryAt(static_cast<std::uint32_t>(at));
            f(s);
            at = static_cast<std::size_t>(s.data() - arena_.data()) + s.size();
        }
    }
    std::vector<std::string> sorted() const;

    // Same members.
    bool operator==(const DomainSet& other) const;

    // Bytes the arena and the table use (room reserved but never written is
    // not counted: the system does not back it with memory).
    std::size_t memoryBytes() const;

private:
    struct Slot {
        std::uint32_t offset = 0; // 0 marks an empty slot; the arena starts with one unused byte
        std::uint32_t tag = 0;    // the hash's high half; also gives the slot's home
    };

    std::string_view entryAt(std::uint32_t offset) const;
    void rehash(std::size_t capacity);
    // The first slot in the hash's search whose tag matches and that `accept`
    // takes.
    template <typename Accept>
    std::optional<std::size_t> search(std::uint64_t hash, Accept&& accept) const;
    std::optional<std::size_t> find(std::string_view name, std::uint64_t hash) const;
    void place(Slot slot);
    std::size_t home(std::uint32_t tag) const;
    std::size_t distance(std::size_t at, std::uint32_t tag) const;

    std::vector<char, PageAllocator<char>> arena_;
    std::vector<Slot, PageAllocator<Slot>> slots_;
    std::size_t count_ = 0;
};

} // namespace steward::dns
