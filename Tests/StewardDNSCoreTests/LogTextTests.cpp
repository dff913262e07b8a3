/*
 * Checks that escapedForLog turns control characters and invalid UTF-8 into visible text, so that
 * a name from outside cannot start a new log line or send a terminal sequence. Printable text,
 * including non-ASCII letters, passes unchanged.
 */
#include "StewardDNSCore/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace steward::dns {
namespace {

struct EscapeCase {
    std::string text;
    std::string expected;
};

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesControlCharacters) {
    EXPECT_EQ(escapedForLog(GetParam().text), GetParam().expected);
}

// Each escaped byte becomes a backslash and three decimal digits: 0x1B is 27, hence "\027". U+0085
// is a control character of two bytes, C2 85, and gives "\194\133". A backslash is doubled, so
// literal text cannot be mistaken for an escape.
INSTANTIATE_TEST_SUITE_P(
    Log, EscapeTable,
    ::testing::Values(EscapeCase{"www.example.com", "www.example.com"},
                      EscapeCase{"evil\n2026-01-01T00:00:00Z steward-dns: forged",
                                 "evil\\0102026-01-01T00:00:00Z steward-dns: forged"},
                      EscapeCase{"a\rb\tc", "a\\013b\\009c"},
                      EscapeCase{"\x1b[31mred", "\\027[31mred"},
                      EscapeCase{std::string("nul\0x", 5), "nul\\000x"},
                      EscapeCase{"del\x7f", "del\\127"}, EscapeCase{"back\\slash", "back\\\\slash"},
                      EscapeCase{"c1\xC2\x85next", "c1\\194\\133next"},
                      EscapeCase{"\xC2\xA0nbsp \xC3\xA9t\xC3\xA9 \xE2\x98\x83",
                                 "\xC2\xA0nbsp \xC3\xA9t\xC3\xA9 \xE2\x98\x83"},
                      EscapeCase{"bad\xFF\xC3", "bad\\255\\195"}));

} // namespace
} // namespace steward::dns
