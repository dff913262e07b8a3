/*
 * Checks UTF-8 by hand, lowers case and decides which characters a list token may hold. ICU works
 * on UTF-16, so non-ASCII text is converted, mapped and converted back; if a step fails, only its
 * ASCII letters are lowered, and callers never see an error. isDomainToken walks the text one code
 * point at a time and remembers what the current character began with. The functions share no
 * state.
 */
#include "StewardDNSCore/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace steward::dns {

namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool isLetterOrNumber(UChar32 c) {
    // The numeric type takes in more than the decimal digits, for example fractions such as
    // U+00BD.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Code points that never start a user-perceived character but attach to the
// one before them (combining marks, spacing marks, the zero-width joiner).
bool extendsCharacter(UChar32 c) {
    const int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK;
}

void appendAsciiLowercased(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out += text;
    // Starts at the old end, so what `out` already held keeps its capitals. Bytes of 0x80 and
    // above are outside A-Z and stay as they are.
    for (std::size_t i = at; i < out.size(); ++i) {
        if (out[i] >= 'A' && out[i] <= 'Z') {
            out[i] = static_cast<char>(out[i] + ('a' - 'A'));
        }
    }
}

std::string asciiLowercased(std::string_view text) {
    std::string out;
    appendAsciiLowercased(out, text);
    return out;
}

} // namespace

// Decodes each sequence and then checks its value, since the shape alone isn't enough. E2 82 AC
// gives 0x2, 0x82, then 0x20AC and passes; ED A0 80 is well shaped but gives 0xD800, a surrogate,
// and fails.
bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // C0 and C1 are left out because they could only begin overlong two-byte forms; leads
        // above F4 would pass U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false; // stray continuation byte, overlong lead or out of range
        }
        // Has to come before the loop below, which reads up to `len` - 1 bytes past the lead.
        if (n - i < len) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if (!isContinuation(p[i + k])) {
                return false;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms show as values too small for their length: E0 80 80 decodes to 0, below
        // the 0x800 where three bytes begin.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        return asciiLowercased(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16Length = 0;
    // With no buffer this call only measures. U_BUFFER_OVERFLOW_ERROR is then the expected
    // outcome, so it doesn't count as a failure.
    u_strFromUTF8(nullptr, 0, &utf16Length, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    // One unit more than measured leaves room for the terminating NUL.
    std::vector<UChar> utf16(static_cast<std::size_t>(utf16Length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), nullptr, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    // Full mappings may grow the text (one letter can become two code points).
    std::vector<UChar> lower(utf16.size() * 3 + 4);
    status = U_ZERO_ERROR;
    // The empty locale name is ICU's root locale. A null pointer would take the machine's default,
    // and under a Turkish one "I" would lower differently.
    const int32_t lowerLength = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()),
                                             utf16.data(), utf16Length, "", &status);
    if (U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    // Three bytes per UTF-16 unit are enough: a single unit needs at most three, and a surrogate
    // pair needs four for its two units.
    std::string out(static_cast<std::size_t>(lowerLength) * 3 + 4, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, lower.data(), lowerLength,
                &status);
    if (U_FAILURE(status)) {
        return asciiLowercased(text);
    }
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

void appendLowercased(std::string& out, std::string_view text) {
    if (isAscii(text)) {
        appendAsciiLowercased(out, text);
    } else {
        out += lowercased(text);
    }
}

bool isLowercaseAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80 || (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    return true;
}

// Empty text passes, so a caller that needs a token must check for that itself. "e" followed by
// U+0301 passes as one character; "-" followed by U+0301 fails.
bool isDomainToken(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    bool started = false;
    // Whether the current character began with a letter or number: a combining
    // mark after it belongs to it. After ".", "-" or "_" a mark makes a
    // different character, which is not one of the three.
    bool letterOrNumber = false;
    while (i < n) {
        UChar32 c = p[i];
        if (c < 0x80) {
            ++i;
            letterOrNumber =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!letterOrNumber && c != '.' && c != '-' && c != '_') {
                return false;
            }
            started = true;
            continue;
        }
        // Moves `i` past the whole sequence and sets `c` negative when the bytes are ill-formed.
        U8_NEXT(p, i, n, c);
        if (c < 0) {
            return false;
        }
        // A mark at the very start has nothing to attach to, so it must pass the letter-or-number
        // test below like any other code point.
        if (started && extendsCharacter(c)) {
            if (!letterOrNumber) {
                return false;
            }
            // `letterOrNumber` stays true, so several marks may follow one letter.
            continue;
        }
        if (!isLetterOrNumber(c)) {
            return false;
        }
        letterOrNumber = true;
        started = true;
    }
    return true;
}

} // namespace steward::dns
