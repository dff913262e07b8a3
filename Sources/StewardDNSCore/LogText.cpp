/*
 * Turns text into a form fit for a log line, walking it from left to right. ASCII is settled byte
 * by byte; anything higher is measured by sequenceLength, whose result decides whether the
 * sequence is copied whole or goes through escapeByte. Each step moves past at least one byte, so
 * malformed input cannot stall the loop.
 */
#include "StewardDNSCore/LogText.h"

#include "StewardDNSCore/Unicode.h"

namespace steward::dns {

namespace {

// Writes three digits even for small values, so a digit that follows in the text cannot be read as
// part of the escape: byte 10 gives \010.
void escapeByte(std::string& out, unsigned char b) {
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + b / 100));
    out.push_back(static_cast<char>('0' + b / 10 % 10));
    out.push_back(static_cast<char>('0' + b % 10));
}

// Length of the valid UTF-8 sequence starting at `i`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A stray continuation byte (0x80-0xBF) is no lead byte and gives 0, so the caller escapes it
    // alone.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || s.size() - i < len || !isValidUtf8(s.substr(i, len))) {
        return 0;
    }
    return len;
}

} // namespace

std::string escapedForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) {
                escapeByte(out, c);
            } else if (c == '\\') {
                out += "\\\\";
            } else {
                out.push_back(static_cast<char>(c));
            }
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(text, i);
        // C1 controls (U+0080-U+009F) are C2 80 .. C2 9F; bytes that are not
        // UTF-8 at all are escaped one by one.
        const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (len == 0 || c1) {
            const std::size_t count = len == 0 ? 1 : len;
            for (std::size_t k = 0; k < count; ++k) {
                escapeByte(out, static_cast<unsigned char>(text[i + k]));
            }
            i += count;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace steward::dns
