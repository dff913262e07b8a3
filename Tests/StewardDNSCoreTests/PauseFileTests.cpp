/*
 * Checks how PauseFile reads a pause window from text and whether a given time falls inside it.
 * The time is passed in, so the results do not depend on the clock. Text that cannot be read as a
 * window means not paused.
 */
#include "StewardDNSCore/PauseFile.h"

#include <gtest/gtest.h>

#include <string>

namespace steward::dns {
namespace {

struct PauseCase {
    std::string text;
    double now;
    bool paused;
};

class PauseTable : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseTable, ReadsTheWindow) {
    EXPECT_EQ(PauseFile::pausedNow(GetParam().text, GetParam().now), GetParam().paused)
        << "\"" << GetParam().text << "\" at " << GetParam().now;
}

// Spaces and line feeds separate tokens, and the first and last must be plain decimal numbers;
// what stands between is ignored. Forms such as "2e3" and "0x7d0" both mean 2000 to a lenient
// parser and would wrongly pause at 1500. Invalid UTF-8 voids the text even in the ignored middle.
// A reversed window contains no time.
INSTANTIATE_TEST_SUITE_P(
    Pause, PauseTable,
    ::testing::Values(PauseCase{"1000 2000\n", 1500, true}, PauseCase{"1000 2000", 1500, true},
                      PauseCase{"1000 2000\n", 1000, true},   // the start belongs to the window
                      PauseCase{"1000 2000\n", 2000, false},  // the end does not
                      PauseCase{"1000 2000\n", 999.5, false}, // not begun yet
                      PauseCase{"1000.25 2000.5\n", 2000.4, true}, PauseCase{".5 2000.\n", 1, true},
                      PauseCase{"1000\n2000\n", 1500, true},
                      PauseCase{"  1000   2000  \n\n", 1500, true},
                      PauseCase{"1000\t2000\n", 1500, false}, // a tab does not separate
                      PauseCase{"1000 2000\r\n", 1500, false}, PauseCase{"1000\n", 1500, false},
                      PauseCase{"1000 1200 2000\n", 1500, true}, // first and last count
                      PauseCase{"1000 junk 2000\n", 1500, true},
                      PauseCase{"junk 1000 2000\n", 1500, false}, PauseCase{"", 1500, false},
                      PauseCase{"\n", 1500, false}, PauseCase{"1000 inf\n", 1500, false},
                      PauseCase{"1000 nan\n", 1500, false}, PauseCase{"1000 2e3\n", 1500, false},
                      PauseCase{"-1 2000\n", 1500, false}, PauseCase{"+1000 2000\n", 1500, false},
                      PauseCase{"1000 0x7d0\n", 1500, false}, PauseCase{"1000 .\n", 1500, false},
                      PauseCase{"2000 1000\n", 1500, false},
                      PauseCase{"1000 \xFF 2000\n", 1500, false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// Fractions must survive at this size, and a lone number must not serve as both start and end.
TEST(Pause, WindowHoldsBothNumbers) {
    const auto w = PauseFile::window("1700000000.5 1700003600\n");
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->start, 1700000000.5);
    EXPECT_DOUBLE_EQ(w->end, 1700003600);
    EXPECT_FALSE(PauseFile::window("1700000000"));
}

} // namespace
} // namespace steward::dns
