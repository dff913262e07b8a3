#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace steward::keycore {

// Overwrites every block before handing it back, so keys, shared secrets and
// the record never linger in freed memory, including the blocks a growing
// vector leaves behind.
template <class T> struct CleansingAllocator {
    using value_type = T;

    CleansingAllocator() = default;
    template <class U> CleansingAllocator(const CleansingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }

    template <class U> bool operator==(const CleansingAllocator<U>&) const noexcept { return true; }
};

using Bytes = std::vector<unsigned char>;
using SecureBytes = std::vector<unsigned char, CleansingAllocator<unsigned char>>;
using ByteView = std::span<const unsigned char>;
// Long enough texts live on the heap and are wiped with it; the short ones a
// string keeps inline are never secrets here (keys and records are longer).
using SecureString = std::basic_string<char, std::char_traits<char>, CleansingAllocator<char>>;

inline ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace steward::keycore
