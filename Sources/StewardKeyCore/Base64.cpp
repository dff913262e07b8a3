/*
 * Converts between bytes and padded Base64 text. One template does the encoding for both ordinary
 * and secret strings, and decoding looks digits up in a table built at compile time from the same
 * alphabet. Bad input gives nullopt, never a partial result.
 */
#include "StewardKeyCore/Base64.h"

#include <array>

namespace steward::keycore {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeDecodeTable() {
    std::array<signed char, 256> table{};
    // -1 marks a byte that is no digit; 0 can't, as it is the value of "A".
    table.fill(-1);
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}

constexpr auto decodeTable = makeDecodeTable();

template <class String> String encode(ByteView bytes) {
    String out;
    // This is the exact final length, so the text isn't moved while it grows: 4 bytes give (4 + 2)
    // / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes become four 6-bit digits: 4D 61 6E splits into 19, 22, 5 and 46, or "TWFu".
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned v = unsigned(bytes[i]) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

} // namespace

std::string base64Encode(ByteView bytes) {
    return encode<std::string>(bytes);
}

SecureString base64EncodeSecret(ByteView bytes) {
    return encode<SecureString>(bytes);
}

std::optional<SecureBytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Reading the second-last character is within bounds, since non-empty text has at least
        // four here.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t digits = text.size() - padding;
    SecureBytes out;
    out.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const signed char value = decodeTable[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            return std::nullopt; // "=" inside the text lands here too
        }
        // The mask drops bits already written out; fewer than 8 are pending before each digit.
        buffer = (buffer << 6 | unsigned(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(buffer >> bits & 0xFF));
        }
    }
    // Bits left over from a padded group are dropped: "TQ==" carries 12 bits, of which 8 form the
    // byte 4D.
    return out;
}

} // namespace steward::keycore
