/*
 * Helpers shared by the tests that turn hex into bytes and back and repeat a piece of text.
 */
#pragma once

#include "StewardKeyCore/SecureBytes.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace steward::keycore::test {

// An odd number of digits throws, since the last byte would be incomplete. Empty text gives no
// bytes.
inline Bytes fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd hex length");
    }
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(
            static_cast<unsigned char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

template <class Container> std::string toHex(const Container& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Reading each element as unsigned char lets this take strings too: a negative char would give
    // a negative index. The byte a9 becomes digits[10] and digits[9], "a9".
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

} // namespace steward::keycore::test
