#pragma once

// The few pieces of Unicode the daemon needs: strict UTF-8 validation and
// lower-casing. Both take a fast path for ASCII, which is nearly every name and
// list line; only non-ASCII text reaches ICU.

#include <string>
#include <string_view>

namespace steward::dns {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Full Unicode lower-case mapping (root locale) of valid UTF-8 text.
std::string lowercased(std::string_view text);

// Appends lowercased(text) to `out`; ASCII text is lowered in place, without a
// temporary.
void appendLowercased(std::string& out, std::string_view text);

// Whether lowercased(text) == text is known without mapping anything: ASCII
// with no capital letter.
bool isLowercaseAscii(std::string_view text);

// A list token's characters: every character (a letter, a number in the
// Unicode sense, ".", "-" or "_"; combining marks belong to the character they
// follow). `text` must be valid UTF-8.
bool isDomainToken(std::string_view text);

} // namespace steward::dns
