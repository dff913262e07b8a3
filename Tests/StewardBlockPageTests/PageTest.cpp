// The page itself: what it says, that it fetches nothing, and that its
// policy lets its own style apply and nothing else.
#include "StewardBlockPageCore/Page.h"

#include <gtest/gtest.h>

#include <regex>

namespace steward::blockpage {
namespace {

TEST(PageTest, NamesTheSiteAndSaysWhatThePersonCanDo) {
    const std::string page = pageFor("adult-site.example");
    EXPECT_NE(page.find("<title>Blocked by Steward</title>"), std::string::npos);
    EXPECT_NE(page.find(">adult-site.example<"), std::string::npos);
    EXPECT_NE(page.find("Site blocked by mistake?"), std::string::npos);
    EXPECT_NE(page.find("Boundaries page"), std::string::npos);
    EXPECT_NE(page.find("steward"), std::string::npos);
    EXPECT_EQ(pageFor(std::nullopt).find("class=\"site\""), std::string::npos);
}

TEST(PageTest, FetchesNothingAndRunsNothing) {
    const std::string page = pageFor("a.example");
    for (const char* banned :
         {"<script", "src=", "href=", "url(", "@import", "<link", "http:", "https:"}) {
        EXPECT_EQ(page.find(banned), std::string::npos) << banned;
    }
}

// Every face the page names falls back to the desktop's sans-serif, the
// heading's too: no text is drawn in a serif face a desktop picks.
TEST(PageTest, EveryFontStackEndsInSansSerif) {
    const std::string page = pageFor("a.example");
    const std::regex font("font(-family)?:([^;}]*)");
    int stacks = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), font);
         it != std::sregex_iterator(); ++it) {
        const std::string stack = (*it)[2];
        ++stacks;
        EXPECT_TRUE(std::regex_search(stack, std::regex(",sans-serif$"))) << stack;
        EXPECT_FALSE(std::regex_search(stack, std::regex("(^|[ ,])serif|Georgia|Lora"))) << stack;
    }
    EXPECT_GE(stacks, 2); // the body's and the heading's
}

TEST(PageTest, ThePolicyAllowsOnlyThePagesOwnStyle) {
    const std::string& policy = contentSecurityPolicy();
    EXPECT_EQ(policy.rfind("default-src 'none'; ", 0), 0u) << policy;
    EXPECT_TRUE(std::regex_search(policy, std::regex("style-src 'sha256-[A-Za-z0-9+/]{43}='")))
        << policy;
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
}

} // namespace
} // namespace steward::blockpage
