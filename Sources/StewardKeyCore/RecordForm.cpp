/*
 * Checks and trims text byte by byte. Input is handled in a fixed order: UTF-8 validation,
 * trimming, then the test of the record's form. Trimming decodes code points without checking
 * bounds, so it depends on the validation having passed. The record returned is a view into the
 * caller's text, which has to outlive it.
 */
#include "StewardKeyCore/RecordForm.h"

#include <algorithm>
#include <cstddef>

namespace steward::keycore {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes the code point starting at `pos` of valid UTF-8 text.
char32_t decodeAt(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves just the payload bits of the lead byte. For E2 80 A8 the length is 3 and
    // the mask 0x0F, giving 2; the next two bytes add six bits each, making 0x80 and then 0x2028.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = c << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    return c;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isAnyHexOrHyphen(char c) {
    return isLowerHex(c) || (c >= 'A' && c <= 'F') || c == '-';
}

} // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // Only the second byte has limits that depend on the lead. ED A0 80 would decode to the
        // surrogate U+D800 and fails because A0 is above 9F.
        unsigned char low = 0x80; // bounds of the second byte
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong
            high = lead == 0xED ? 0x9F : 0xBF; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // overlong
            high = lead == 0xF4 ? 0x8F : 0xBF; // past U+10FFFF
        } else {
            return false;
        }
        // Has to come before the reads below, since a sequence may be cut off by the end of the
        // text.
        if (text.size() - i < length) {
            return false;
        }
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (!isContinuation(static_cast<unsigned char>(text[i + k]))) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0) {
        return true;
    }
    // The remaining space separators (Zs), then the line (Zl) and paragraph
    // (Zp) separators.
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0x2028 || c == 0x2029;
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    std::size_t length = 0;
    while (begin < end && isWhitespaceOrNewline(decodeAt(text, begin, length))) {
        begin += length;
    }
    while (end > begin) {
        // Steps back over continuation bytes to the lead byte, so a multi-byte space such as E3 80
        // 80 (U+3000) is tested and removed whole.
        std::size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        if (!isWhitespaceOrNewline(decodeAt(text, start, length))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool isRecordForm(std::string_view line) {
    const std::size_t colon = line.find(':');
    // The colon's index equals the salt's length. Searching for the first colon is enough, because
    // a second one would fall into the hash and fail its digit test.
    if (colon == std::string_view::npos || colon < 16 || colon > 128) {
        return false;
    }
    const std::string_view salt = line.substr(0, colon);
    const std::string_view hash = line.substr(colon + 1);
    return hash.size() == 64 && std::all_of(salt.begin(), salt.end(), isLowerHex) &&
           std::all_of(hash.begin(), hash.end(), isLowerHex);
}

// Checks length and characters only; the position of the hyphens does not matter.
bool isRequestIdForm(std::string_view requestId) {
    return requestId.size() >= 8 && requestId.size() <= 64 &&
           std::all_of(requestId.begin(), requestId.end(), isAnyHexOrHyphen);
}

std::optional<std::string_view> recordFromInput(std::string_view input) {
    if (!isValidUtf8(input)) {
        return std::nullopt; // empty text, which is never a record
    }
    const std::string_view line = trimmedWhitespaceAndNewlines(input);
    if (!isRecordForm(line)) {
        return std::nullopt;
    }
    return line;
}

} // namespace steward::keycore
