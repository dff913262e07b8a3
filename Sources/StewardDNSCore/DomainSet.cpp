#include "StewardDNSCore/DomainSet.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace steward::dns {

namespace {

constexpr std::size_t maxArena = std::numeric_limits<std::uint32_t>::max();

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The last `n` (1 to 7) bytes before `end` as one number, read with whole
// loads only: a byte-by-byte copy would be stored and read back at a
// different width, which stalls the processor on every hash.
std::uint64_t tail(const char* end, std::size_t n, std::size_t total) {
    if (total >= 8) {
        return load64(end - 8) >> (8 * (8 - n));
    }
    const char* p = end - n;
    if (n >= 4) {
        return (static_cast<std::uint64_t>(load32(p)) << 32) | load32(end - 4);
    }
    const auto b = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
    return b(p[0]) << 16 | b(p[n / 2]) << 8 | b(p[n - 1]);
}

// A small multiply-xorshift hash: the lists are written by the protection
// service, not by whoever sends queries, so it needs speed, not secrecy.
std::uint64_t hashOf(std::string_view s) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = 0x243F6A8885A308D3ULL ^ (s.size() * k);
    const char* p = s.data();
    std::size_t n = s.size();
    while (n >= 8) {
        h = (h ^ load64(p)) * k;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        h = (h ^ tail(p + n, n, s.size())) * k;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return h;
}

// The tag is the hash's high half; the slot a name belongs in is derived from
// the tag alone, so every slot knows its own home without the text.
std::uint32_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
}

bool tooFull(std::size_t entries, std::size_t capacity) {
    return entries * 5 > capacity * 4;
}

std::size_t capacityFor(std::size_t entries) {
    // Four fifths full at most: a million names need 10 MB of slots, not 16,
    // and with robin-hood placement a miss still ends within a few slots.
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

std::size_t DomainSet::home(std::uint32_t tag) const {
    // Maps the tag onto any table size, so the table need not be a power of two.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(tag) * slots_.size()) >> 32);
}

std::size_t DomainSet::distance(std::size_t at, std::uint32_t tag) const {
    const std::size_t from = home(tag);
    return at >= from ? at - from : at + slots_.size() - from;
}

void DomainSet::prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) {
        // A search often runs on past the end of its home slot's cache line.
        const std::size_t i = home(tagOf(hash));
        __builtin_prefetch(&slots_[i]);
        __builtin_prefetch(&slots_[std::min(i + 4, slots_.size() - 1)]);
    }
}

void DomainSet::prefetchEntry(std::uint64_t hash) const {
    if (count_ == 0) {
        return;
    }
    if (const auto i = search(hash, [](const Slot&) { return true; })) {
        __builtin_prefetch(arena_.data() + slots_[*i].offset);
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

// Robin-hood order: along a run of occupied slots, entries sit no nearer
// their home than the entries before them, so a search stops at the first
// slot whose entry is nearer its home than the name would be there.
template <typename Accept>
std::optional<std::size_t> DomainSet::search(std::uint64_t hash, Accept&& accept) const {
    const std::uint32_t tag = tagOf(hash);
    const std::size_t size = slots_.size();
    std::size_t i = home(tag);
    for (std::size_t d = 0;; ++d, i = i + 1 == size ? 0 : i + 1) {
        const Slot& slot = slots_[i];
        if (slot.offset == 0 || distance(i, slot.tag) < d) {
            return std::nullopt;
        }
        if (slot.tag == tag && accept(slot)) {
            return i;
        }
    }
}

std::optional<std::size_t> DomainSet::find(std::string_view name, std::uint64_t hash) const {
    return search(hash, [&](const Slot& slot) { return entryAt(slot.offset) == name; });
}

void DomainSet::place(Slot slot) {
    const std::size_t size = slots_.size();
    std::size_t i = home(slot.tag);
    for (std::size_t d = 0;; ++d, i = i + 1 == size ? 0 : i + 1) {
        Slot& here = slots_[i];
        if (here.offset == 0) {
            here = slot;
            return;
        }
        const std::size_t hereDistance = distance(i, here.tag);
        if (hereDistance < d) {
            std::swap(here, slot);
            d = hereDistance;
        }
    }
}

void DomainSet::rehash(std::size_t capacity) {
    std::vector<Slot, PageAllocator<Slot>> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.offset != 0) {
            place(slot);
        }
    }
}

bool DomainSet::insert(std::string_view name, std::uint64_t hash) {
    if (slots_.empty()) {
        rehash(16);
    } else if (tooFull(count_ + 1, slots_.size())) {
        rehash(slots_.size() * 2);
    }
    if (count_ > 0 && find(name, hash)) {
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
    place(Slot{offset, tagOf(hash)});
    ++count_;
    return true;
}

bool DomainSet::contains(std::string_view name, std::uint64_t hash) const {
    if (count_ == 0) {
        return false;
    }
    return find(name, hash).has_value();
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
