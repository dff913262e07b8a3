/*
 * Runs three trimming functions over one table, whose rows give an input and the result expected
 * from each function. The rules widen step by step: ASCII space and tab, then other space
 * separators, then line breaks as well.
 */
#include "StewardKit/Text.h"

#include <gtest/gtest.h>

namespace steward {
namespace {

struct TrimCase {
    const char16_t* input;
    const char16_t* ascii;   // trimmedAsciiSpacesAndTabs
    const char16_t* spaces;  // trimmedSpacesAndTabs
    const char16_t* newline; // trimmedWhitespaceAndNewlines
};

TEST(TextTrim, EachRuleTrimsItsOwnCharacters) {
    const TrimCase cases[] = {
        {u" \t a b \t", u"a b", u"a b", u"a b"},
        {u"\na\n", u"\na\n", u"\na\n", u"a"},
        {u" \t ", u"", u"", u""},
        {u"", u"", u"", u""},
        // A no-break space is a space separator but not an ASCII space.
        {u"\u00A0a\u00A0", u"\u00A0a\u00A0", u"a", u"a"},
        {u"\u2028a\u0085", u"\u2028a\u0085", u"\u2028a\u0085", u"a"},
        {u" a\u00A0 ", u"a\u00A0", u"a", u"a"},
    };
    for (const TrimCase& c : cases) {
        // fromUtf16 without a length reads up to the terminating zero, so a row can't hold U+0000
        // inside its text.
        const QString input = QString::fromUtf16(c.input);
        EXPECT_EQ(trimmedAsciiSpacesAndTabs(input), QString::fromUtf16(c.ascii))
            << input.toStdString();
        EXPECT_EQ(trimmedSpacesAndTabs(input), QString::fromUtf16(c.spaces)) << input.toStdString();
        EXPECT_EQ(trimmedWhitespaceAndNewlines(input), QString::fromUtf16(c.newline))
            << input.toStdString();
    }
}

} // namespace
} // namespace steward
