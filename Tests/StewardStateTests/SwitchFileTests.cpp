/*
 * Checks that a switch reads as on only for the lower-case word, with ASCII whitespace allowed
 * around it but not inside. Other rows, empty text included, read as off.
 */
#include "StewardState/SwitchFile.h"

#include <gtest/gtest.h>

#include <string>

namespace steward::statefile {
namespace {

TEST(SwitchFile, WhatIsWrittenReadsBack) {
    EXPECT_EQ(switchText(true), "on\n");
    EXPECT_EQ(switchText(false), "off\n");
    EXPECT_TRUE(switchOn(switchText(true)));
    EXPECT_FALSE(switchOn(switchText(false)));
}

TEST(SwitchFile, OnlyOnIsOn) {
    // The zero byte row gives its length, or it would shrink to plain "on".
    const struct {
        std::string text;
        bool on;
    } rows[] = {
        {"on", true},      {"on\n", true},        {" \ton\r\n\n", true},
        {"off\n", false},  {"", false},           {"\n", false},
        {"On\n", false},   {"ON", false},         {"on on\n", false},
        {"yes\n", false},  {"1\n", false},        {"o\nn", false},
        {"on\xFF", false}, {"\xC2\xA0on", false}, {std::string("on\0", 3), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(switchOn(row.text), row.on) << row.text;
    }
}

} // namespace
} // namespace steward::statefile
