/*
 * Tests the two text helpers on raw UTF-8 bytes: isValidUtf8 by a table of accepted and rejected
 * sequences, and lowercased by a few direct comparisons. Inputs are written as hex escapes, so the
 * result does not depend on the encoding of the source file.
 */
#include "StewardDNSCore/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace steward::dns {
namespace {

struct Utf8Case {
    std::string text;
    bool valid;
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, ValidatesStrictly) {
    EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid);
}

// Several rows sit on either side of a limit. F4 8F BF BF is the last code point and F4 90 80 80
// the first beyond it. ED A0 80 has valid-looking bits, but they decode to D000 + 800 = D800, a
// surrogate.
INSTANTIATE_TEST_SUITE_P(
    Unicode, Utf8Table,
    ::testing::Values(Utf8Case{"", true}, Utf8Case{"plain ascii", true},
                      Utf8Case{"\xC3\xA9", true},          // U+00E9
                      Utf8Case{"\xE2\x98\x83", true},      // U+2603
                      Utf8Case{"\xF0\x9F\x98\x80", true},  // U+1F600
                      Utf8Case{"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
                      Utf8Case{"\xF4\x90\x80\x80", false}, // above U+10FFFF
                      Utf8Case{"\xC0\xAF", false},         // overlong "/"
                      Utf8Case{"\xE0\x80\xAF", false},     // overlong, three bytes
                      Utf8Case{"\xF0\x80\x80\xAF", false}, // overlong, four bytes
                      Utf8Case{"\xED\xA0\x80", false},     // surrogate U+D800
                      Utf8Case{"\xED\xBF\xBF", false},     // surrogate U+DFFF
                      Utf8Case{"\x80", false},             // stray continuation
                      Utf8Case{"\xC3", false},             // cut short
                      Utf8Case{"\xE2\x98", false},         // cut short
                      Utf8Case{"\xC3\x28", false},         // continuation missing
                      Utf8Case{"\xF8\x88\x80\x80\x80", false}, Utf8Case{"\xFF", false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Unicode, LowerCasesWithFullMappings) {
    EXPECT_EQ(lowercased("MiXeD.Example"), "mixed.example");
    // The literals are split because a hex escape takes in all hex digits that follow; C would
    // otherwise join \x89.
    EXPECT_EQ(lowercased("\xC3\x89"
                         "COLE"),
              "\xC3\xA9"
              "cole");                                             // É -> é
    // The result is longer than the input, 3 bytes from 2, so lowering cannot assume an unchanged
    // length.
    EXPECT_EQ(lowercased("\xC4\xB0"), "i\xCC\x87");                // İ -> i + combining dot
    EXPECT_EQ(lowercased("\xD0\x9F\xD0\xA0"), "\xD0\xBF\xD1\x80"); // ПР -> пр
    EXPECT_EQ(lowercased("\xE2\x98\x83"), "\xE2\x98\x83");         // no case: unchanged
}

} // namespace
} // namespace steward::dns
