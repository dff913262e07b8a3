/*
 * Checks which texts count as a record, a lower-case hex salt and hash joined by a colon, and how
 * white space around it is trimmed. One table of inputs serves two tests: the first checks what
 * recordFromInput accepts, the second that the kit reads each accepted input as the same record. A
 * further test compares the two white-space functions over all of Unicode, because that agreement
 * rests on them. The rest covers the form of request ids and the validity of UTF-8.
 */
#include "StewardKeyCore/RecordForm.h"

#include "TestSupport.h"

#include "StewardKit/PartnerSecret.h"
#include "StewardKit/Text.h"

#include <gtest/gtest.h>

#include <QString>

namespace steward::keycore {
namespace {

using test::repeat;

const std::string salt32 = "00112233445566778899aabbccddeeff";
const std::string hash64 = repeat("0123456789abcdef", 4);
// Built from the two constants above it. Constants in one file are initialized from top to bottom,
// so this one has to stay below them.
const std::string record = salt32 + ":" + hash64;

struct InputCase {
    const char* name;
    std::string input;
    bool accepted;
};

// The salt may have 16 to 128 digits, odd counts included, and the hash exactly 64. White space is
// cut at the ends only, so a space before the colon or a second line refuses the input. The bytes
// c0 a0 are an overlong spelling of a plain space; they are invalid UTF-8 and must not be trimmed
// as one. The NUL is added as a one-character string because appending a literal would stop before
// it.
const std::vector<InputCase>& inputCases() {
    static const std::vector<InputCase> cases = {
        {"bare record", record, true},
        {"trailing line feed", record + "\n", true},
        {"surrounded by spaces", "  " + record + "  ", true},
        {"tabs and CRLF", "\t\r\n" + record + "\r\n", true},
        {"no-break and ideographic spaces", "\u00a0" + record + "\u3000", true},
        {"next line and line separator", "\u0085" + record + "\u2028\u2029", true},
        {"salt of 16 digits", repeat("a", 16) + ":" + hash64, true},
        {"salt of 17 digits", repeat("a", 17) + ":" + hash64, true},
        {"salt of 128 digits", repeat("f", 128) + ":" + hash64, true},
        {"empty", "", false},
        {"only white space", " \n", false},
        {"not UTF-8", record + "\n\xff", false},
        {"overlong space before", "\xc0\xa0" + record, false},
        {"upper-case hash", salt32 + ":" + repeat("0123456789ABCDEF", 4), false},
        {"upper-case salt", "A" + salt32.substr(1) + ":" + hash64, false},
        {"salt of 15 digits", repeat("a", 15) + ":" + hash64, false},
        {"salt of 129 digits", repeat("a", 129) + ":" + hash64, false},
        {"hash of 63 digits", salt32 + ":" + hash64.substr(1), false},
        {"hash of 65 digits", salt32 + ":" + hash64 + "0", false},
        {"two records on two lines", record + "\n" + record, false},
        {"space before the colon", salt32 + " :" + hash64, false},
        {"leading colon", ":" + record, false},
        {"second colon", record + ":" + hash64, false},
        {"zero-width space is not white space", "\u200b" + record, false},
        {"NUL after the record", record + std::string(1, '\0'), false},
    };
    return cases;
}

TEST(RecordForm, AcceptsOnlyTheTrimmedRecord) {
    for (const auto& c : inputCases()) {
        const auto line = recordFromInput(c.input);
        EXPECT_EQ(line.has_value(), c.accepted) << c.name;
        if (line) {
            // Also proves that no trimmed character is left over: the result may hold only hex
            // digits and the colon.
            EXPECT_EQ(line->find_first_not_of("0123456789abcdef:"), std::string_view::npos)
                << c.name;
        }
    }
}

// The tool and the kit read the same file: whatever the tool accepts, the
// kit reads as the same salt and hash.
TEST(RecordForm, AgreesWithTheKitsReadingOfTheFile) {
    for (const auto& c : inputCases()) {
        const auto line = recordFromInput(c.input);
        // The promise runs one way. For input the tool refuses, this test says nothing about how
        // the kit reads it.
        if (!line) {
            continue;
        }
        const auto secret = PartnerSecret::fromFileContents(QString::fromUtf8(c.input));
        ASSERT_TRUE(secret) << c.name;
        EXPECT_EQ(secret->fileContents().toStdString(), std::string(*line)) << c.name;
    }
}

TEST(RecordForm, TrimsTheSameCharactersAsTheKit) {
    // Goes through all code points instead of a chosen list, so a character added to just one of
    // the two functions is found.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters on their own and can't occur in valid UTF-8, so they are
        // left out.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        // Both names are qualified because inside this namespace the plain name would mean the
        // keycore function on both sides. ASSERT stops at the first difference instead of
        // reporting perhaps a million of them.
        ASSERT_EQ(keycore::isWhitespaceOrNewline(c), steward::isWhitespaceOrNewline(c))
            << "U+" << std::hex << unsigned(c);
    }
}

// An id is 8 to 64 characters, each a hex digit of either case or a dash. The UUID grouping is not
// required, so eight dashes pass. The piece "aB3-" repeated 16 times is exactly 64 long, and one
// more digit is too many.
TEST(RecordForm, RequestIdentifiers) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {"123E4567-E89B-12D3-A456-426614174000", true},
        {"--------", true},
        {"abcdef01", true},
        {repeat("aB3-", 16), true},
        {"abcdef0", false},
        {repeat("aB3-", 16) + "0", false},
        {"abcd_ef01", false},
        {"abcdef01\n", false},
        {" abcdef01", false},
        {"abcdefg1", false},
        {"abcdef01\xc3\xa9", false},
        {"", false},
    };
    for (const auto& [id, accepted] : cases) {
        EXPECT_EQ(isRequestIdForm(id), accepted) << "'" << id << "'";
    }
}

TEST(RecordForm, Utf8Validity) {
    // The valid entries sit at the edges of the encoding, next to the first value past them: f4 8f
    // bf bf is the last code point and f4 90 80 80 is one beyond it. Overlong forms, surrogates
    // and sequences cut short are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xed\x9f\xbf", true}, // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true}, // U+E000, just above them
        {"\xf0\x90\x8d\x88", true},
        {"\xf4\x8f\xbf\xbf", true}, // U+10FFFF
        {"\x80", false},            // lone continuation byte
        {"\xc0\x80", false},        // overlong NUL
        {"\xc1\xbf", false},
        {"\xe0\x80\x80", false},     // overlong
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf0\x80\x80\x80", false}, // overlong
        {"\xf4\x90\x80\x80", false}, // past U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\xc3", false}, // cut short
        {"\xe2\x82", false},
        {"\xe2\x28\xa1", false}, // not a continuation byte
        {"ok\xff", false},
    };
    for (const auto& [text, valid] : cases) {
        // The text is shown as hex because many of these strings would not print.
        EXPECT_EQ(isValidUtf8(text), valid) << test::toHex(std::string_view(text));
    }
}

} // namespace
} // namespace steward::keycore
