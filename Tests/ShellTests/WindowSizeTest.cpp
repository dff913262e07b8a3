#include "Shell/WindowSize.h"

#include <gtest/gtest.h>

using steward::WindowSize;

// The window's smallest size keeps the layout's proportions and fits a 1280 × 720
// screen with a panel and a title bar.
TEST(WindowSize, SmallestSizeFitsA720Screen) {
    EXPECT_EQ(WindowSize::kMinimumHeight, 600);
    EXPECT_NEAR(double(WindowSize::kMinimumWidth) / WindowSize::kMinimumHeight, 1080.0 / 700.0,
                0.002);
    const int panel = 48;
    EXPECT_LE(WindowSize::kMinimumHeight + WindowSize::kTitleBar + panel, 720);
    EXPECT_LE(WindowSize::kMinimumWidth, 1280);
}

TEST(WindowSize, OpensNoLargerThanTheScreensFreeArea) {
    struct Row {
        QSizeF available;
        QSize expected;
    };
    const std::vector<Row> rows = {
        {{1920, 1040}, {1240, 800}}, // 1080p at 100 %: the ideal
        {{2560, 1400}, {1240, 800}}, // never larger than the ideal
        {{1280, 688}, {1004, 648}},  // 1080p at 150 % with a 32-point panel
        {{1366, 728}, {1066, 688}},  // a common laptop
        {{1100, 1040}, {1100, 709}}, // a narrow screen: the width decides
        {{1024, 600}, {926, 600}},   // smaller than the smallest size: the smallest
        {{0, 0}, {1240, 800}},       // the screen's area unknown
    };
    for (const Row& row : rows) {
        const QSize size = WindowSize::opening(row.available);
        EXPECT_EQ(size, row.expected) << row.available.width() << "x" << row.available.height();
        if (row.available.width() >= WindowSize::kMinimumWidth &&
            row.available.height() >= WindowSize::kMinimumHeight + WindowSize::kTitleBar) {
            EXPECT_LE(size.width(), row.available.width());
            EXPECT_LE(size.height() + WindowSize::kTitleBar, row.available.height());
        }
    }
}
