#pragma once

#include <optional>
#include <string_view>

// What steward-key accepts: the partner-password record ("partner.hash": salt,
// colon, SHA-256 hash, lower-case hexadecimal) read from standard input, and
// the request identifier it seals the record for.
namespace steward::keycore {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

// The white space and line breaks trimmed around a record, the same set the
// kit's PartnerSecret trims: Zs, Zl, Zp, U+0009..U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Removes those characters from both ends of valid UTF-8 text.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// 16 to 128 lower-case hexadecimal digits of salt, one colon, exactly 64 of
// hash, and nothing else (no line break either).
bool isRecordForm(std::string_view line);

// 8 to 64 characters, each a hexadecimal digit of either case or a hyphen.
bool isRequestIdForm(std::string_view requestId);

// Standard input as the command reads it: text that is not UTF-8 counts as
// empty, the rest is trimmed; the result is the record when it has the form.
std::optional<std::string_view> recordFromInput(std::string_view input);

} // namespace steward::keycore
