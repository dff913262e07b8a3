/*
 * Covers the pause file from both ends: pauseText writes a start and an end on one line, and
 * readPause turns text into a pair of doubles or into nothing. A table of accepted and refused
 * forms fixes what the reader takes. pausedAt is checked separately, with raw text and a moment,
 * and answers false for text that doesn't hold exactly two numbers.
 */
#include "StewardState/PauseFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace steward::statefile {
namespace {

// What the service writes is what every reader reads back.
TEST(PauseFile, WhatIsWrittenReadsBack) {
    // The last row starts at 2147483648, one past the signed 32-bit range. The values are far
    // below 2^53, so their doubles are exact and can be compared with EXPECT_EQ.
    const std::int64_t rows[][2] = {
        {1'800'000'000, 1'800'003'600},
        {0, 1},
        {1'800'000'000, 1'800'000'000},
        {std::numeric_limits<std::int32_t>::max() + std::int64_t(1), 9'999'999'999},
    };
    for (const auto& [start, end] : rows) {
        const std::string text = pauseText(start, end);
        SCOPED_TRACE(text);
        EXPECT_EQ(text, std::to_string(start) + " " + std::to_string(end) + "\n");
        const auto read = readPause(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->start, double(start));
        EXPECT_EQ(read->end, double(end));
    }
}

struct Form {
    const char* label;
    // A std::string rather than a C string, so that the row with a zero byte keeps it.
    std::string text;
    std::optional<PauseTimes> read;
};

class PauseForms : public ::testing::TestWithParam<Form> {};

TEST_P(PauseForms, ReadAsTheyShouldBe) {
    const Form& form = GetParam();
    const auto read = readPause(form.text);
    // An assertion that ends the test, because form.read is dereferenced below on the strength of
    // read alone.
    ASSERT_EQ(read.has_value(), form.read.has_value()) << form.label;
    if (read) {
        EXPECT_DOUBLE_EQ(read->start, form.read->start) << form.label;
        EXPECT_DOUBLE_EQ(read->end, form.read->end) << form.label;
    }
}

// Tests are named by row index, since the labels hold spaces, which test names can't; a row added
// in the middle renumbers those after it. Bytes written as hex escapes stand in a literal of their
// own where a digit follows, or the escape would swallow the digits. The zero byte row gives
// length 10, nine characters and the zero; without it the text would end early and be a valid
// form.
INSTANTIATE_TEST_SUITE_P(
    Pause, PauseForms,
    ::testing::Values(
        // What machines hold today: the service's own line.
        Form{"written", "1800000000 1800003600\n", PauseTimes{1.8e9, 1800003600}},
        Form{"no line feed", "1800000000 1800003600", PauseTimes{1.8e9, 1800003600}},
        Form{"two lines", "1000\n2000\n", PauseTimes{1000, 2000}},
        Form{"spaces around", "  1000   2000  \n\n", PauseTimes{1000, 2000}},
        Form{"a tab", "1000\t2000\n", PauseTimes{1000, 2000}},
        Form{"a carriage return", "1000 2000\r\n", PauseTimes{1000, 2000}},
        Form{"fractions", "1000.25 2000.5\n", PauseTimes{1000.25, 2000.5}},
        Form{"bare fraction and point", ".5 2000.\n", PauseTimes{0.5, 2000}},
        Form{"exponent", "1e3 2E+3\n", PauseTimes{1000, 2000}},
        Form{"signs", "-1 +2000\n", PauseTimes{-1, 2000}},
        Form{"past the furthest date", "1000 10000000000000000000", PauseTimes{1000, 1e19}},
        Form{"an end before its start", "2000 1000\n", PauseTimes{2000, 1000}},
        // Refused: no pause.
        Form{"empty", "", std::nullopt}, Form{"blank", " \n\t", std::nullopt},
        Form{"one number", "1000\n", std::nullopt},
        Form{"three numbers", "1000 1200 2000\n", std::nullopt},
        Form{"a word between", "1000 until 2000\n", std::nullopt},
        Form{"a word before", "junk 1000 2000\n", std::nullopt},
        Form{"a word", "1000 abc\n", std::nullopt}, Form{"infinity", "1000 inf\n", std::nullopt},
        Form{"not a number", "1000 nan\n", std::nullopt},
        Form{"hexadecimal", "1000 0x7d0\n", std::nullopt},
        Form{"a lone point", "1000 .\n", std::nullopt},
        Form{"a lone sign", "- 2000\n", std::nullopt},
        Form{"an empty exponent", "1000 2e\n", std::nullopt},
        Form{"an exponent too large", "1000 1e400\n", std::nullopt},
        Form{"a decimal comma", "1000,5 2000\n", std::nullopt},
        Form{"a byte order mark",
             "\xEF\xBB\xBF"
             "1000 2000\n",
             std::nullopt},
        Form{"a byte not UTF-8", "1000 \xFF 2000\n", std::nullopt},
        Form{"a no-break space",
             "1000\xC2\xA0"
             "2000\n",
             std::nullopt},
        Form{"a zero byte", std::string("1000 2000\0", 10), std::nullopt}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(PauseFile, APauseHoldsFromItsStartUpToItsEnd) {
    const struct {
        double now;
        bool paused;
    } rows[] = {{999.5, false}, {1000, true}, {1500, true}, {1999.9, true}, {2000, false}};
    for (const auto& row : rows) {
        EXPECT_EQ(pausedAt("1000 2000\n", row.now), row.paused) << row.now;
    }
    // The reader accepts this pair, but no moment is both at or after 2000 and before 1000.
    EXPECT_FALSE(pausedAt("2000 1000\n", 1500));
    EXPECT_FALSE(pausedAt("1000 2000 3000\n", 1500));
}

} // namespace
} // namespace steward::statefile
