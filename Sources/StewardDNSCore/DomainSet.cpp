#include "StewardDNSCore/DomainSet.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace steward::dns {

namespace {

constexpr std::size_t maxArena = std::numeric_limits<std::uint32_t>::max();

std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

// A small multiply-xorshift hash: the lists are written by the protection
// service, not by whoever sends queries, so it needs speed, not secrecy.
std::uint64_t hashOf(std::string_view s) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = 0x243F6A8885A308D3ULL ^ (s.size() * k);
    const char* p = s.data();
    std::size_t n = s.size();
    while (n >= 8) {
        h = (h ^ load(p, 8)) * k;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        h = (h ^ load(p, n)) * k;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
}

// The slot index comes from the high bits (see home), the tag from the low.
std::uint32_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash);
}

bool tooFull(std::size_t entries, std::size_t capacity) {
    return entries * 5 > capacity * 4;
}

std::size_t capacityFor(std::size_t entries) {
    // Four fifths full at most: with 8 slots to a cache line a miss still
    // ends in one or two lines, and a million names need 10 MB, not 16.
    return std::max<std::size_t>(16, entries + entries / 4 + 1);
}

} // namespace

DomainSet::DomainSet(std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        insert(name);
    }
}

std::uint64_t DomainSet::hash(std::string_view name) {
    return hashOf(name);
}

std::size_t DomainSet::home(std::uint64_t hash) const {
    // Maps the hash onto any table size, so the table need not be a power of two.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots_.size()) >> 64);
}

void DomainSet::prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) {
        __builtin_prefetch(&slots_[home(hash)]);
    }
}

void DomainSet::reserve(std::size_t entries, std::size_t bytes) {
    arena_.reserve(std::min(bytes + 1, maxArena));
    if (capacityFor(entries) > slots_.size()) {
        rehash(capacityFor(entries));
    }
}

std::string_view DomainSet::entryAt(std::uint32_t offset) const {
    // Length as a little-endian base-128 number, then the text.
    std::size_t at = offset;
    std::size_t length = 0;
    unsigned shift = 0;
    while (true) {
        const auto b = static_cast<unsigned char>(arena_[at++]);
        length |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            break;
        }
        shift += 7;
    }
    return {arena_.data() + at, length};
}

std::size_t DomainSet::find(std::string_view name, std::uint64_t hash) const {
    const std::size_t size = slots_.size();
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t i = home(hash);; i = i + 1 == size ? 0 : i + 1) {
        const Slot& slot = slots_[i];
        if (slot.offset == 0 || (slot.tag == tag && entryAt(slot.offset) == name)) {
            return i;
        }
    }
}

void DomainSet::rehash(std::size_t capacity) {
    std::vector<Slot, PageAllocator<Slot>> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.offset == 0) {
            continue;
        }
        std::size_t i = home(hashOf(entryAt(slot.offset)));
        while (slots_[i].offset != 0) {
            i = i + 1 == capacity ? 0 : i + 1;
        }
        slots_[i] = slot;
    }
}

bool DomainSet::insert(std::string_view name, std::uint64_t hash) {
    if (slots_.empty()) {
        rehash(16);
    } else if (tooFull(count_ + 1, slots_.size())) {
        rehash(slots_.size() * 2);
    }
    const std::size_t i = find(name, hash);
    if (slots_[i].offset != 0) {
        return false;
    }
    if (arena_.empty()) {
        arena_.push_back('\0');
    }
    if (arena_.size() + name.size() + 10 > maxArena) {
        return false;
    }
    const auto offset = static_cast<std::uint32_t>(arena_.size());
    std::size_t length = name.size();
    do {
        auto b = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        if (length != 0) {
            b |= 0x80;
        }
        arena_.push_back(static_cast<char>(b));
    } while (length != 0);
    arena_.insert(arena_.end(), name.begin(), name.end());
    slots_[i] = Slot{offset, tagOf(hash)};
    ++count_;
    return true;
}

bool DomainSet::contains(std::string_view name) const {
    if (count_ == 0) {
        return false;
    }
    return slots_[find(name, hashOf(name))].offset != 0;
}

std::vector<std::string> DomainSet::sorted() const {
    std::vector<std::string> out;
    out.reserve(count_);
    forEach([&](std::string_view s) { out.emplace_back(s); });
    std::sort(out.begin(), out.end());
    return out;
}

bool DomainSet::operator==(const DomainSet& other) const {
    if (count_ != other.count_) {
        return false;
    }
    bool same = true;
    forEach([&](std::string_view s) { same = same && other.contains(s); });
    return same;
}

std::size_t DomainSet::memoryBytes() const {
    return arena_.size() + slots_.size() * sizeof(Slot);
}

} // namespace steward::dns
