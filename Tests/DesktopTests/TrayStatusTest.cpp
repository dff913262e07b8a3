// The tray's status line: what it says of the protection.
#include "Desktop/TrayStatus.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the two facts the status line is made from, and the text expected for
// them.
struct TrayCase {
    const char* name;
    bool hostsApplied;
    bool installed;
    const char* line;
};

class TrayStatus : public ::testing::TestWithParam<TrayCase> {};

TEST_P(TrayStatus, LooksAtTheHostsBlockFirst) {
    // An applied hosts block settles the answer by itself. Whether the program is installed
    // matters only without the block, where it separates "Not enforcing" from "Not installed".
    EXPECT_EQ(steward::trayStatusLine(GetParam().hostsApplied, GetParam().installed),
              GetParam().line);
}

// Two flags give four combinations, and all four are listed.
INSTANTIATE_TEST_SUITE_P(Table, TrayStatus,
                         ::testing::Values(TrayCase{"Active", true, true, "Protection active"},
                                           TrayCase{"ActiveBeforeInstalled", true, false,
                                                    "Protection active"},
                                           TrayCase{"NotEnforcing", false, true, "Not enforcing"},
                                           TrayCase{"NotInstalled", false, false, "Not installed"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
