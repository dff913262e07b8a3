#include "StewardDNSCore/FilterPolicy.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

const SafeSearchEntry v4Only{Bytes{216, 239, 38, 120}, std::nullopt};

FilterPolicy fixture(bool paused) {
    FilterPolicy p;
    p.content = {"example.com", "a.b.c.test", "lonely", "blocked.org", "safe.example"};
    p.ads = {"ads.example.net", "trk.x.org", "ads.blocked.org"};
    p.exceptions = {"ok.example.com", "x.org"};
    p.safeSearch = {{"www.safe.example", v4Only}};
    p.paused = paused;
    return p;
}

struct DecideCase {
    const char* name;
    Decision expected;
};

class DecideTable : public ::testing::TestWithParam<DecideCase> {};

TEST_P(DecideTable, DecidesInOrder) {
    EXPECT_EQ(fixture(false).decide(GetParam().name), GetParam().expected) << GetParam().name;
}

TEST_P(DecideTable, PausedAllowsEverything) {
    EXPECT_EQ(fixture(true).decide(GetParam().name), Decision::allow()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Policy, DecideTable,
    ::testing::Values(
        // The listed domain and everything under it; not its parent.
        DecideCase{"example.com", Decision::content()},
        DecideCase{"deep.www.example.com", Decision::content()},
        DecideCase{"a.b.c.test", Decision::content()},
        DecideCase{"x.a.b.c.test", Decision::content()}, DecideCase{"b.c.test", Decision::allow()},
        // Letter case and one trailing dot do not matter; the root is allowed.
        DecideCase{"WWW.EXAMPLE.COM.", Decision::content()},
        DecideCase{"example.com..", Decision::allow()}, DecideCase{"", Decision::allow()},
        DecideCase{".", Decision::allow()},
        // A single label is looked up itself, never as a parent.
        DecideCase{"lonely", Decision::content()}, DecideCase{"LONELY.", Decision::content()},
        DecideCase{"x.lonely", Decision::allow()},
        // An exception and everything under it is allowed; its parent stays blocked.
        DecideCase{"ok.example.com", Decision::allow()},
        DecideCase{"a.ok.example.com", Decision::allow()},
        // Ads.
        DecideCase{"ads.example.net", Decision::ad()},
        DecideCase{"x.ads.example.net", Decision::ad()},
        DecideCase{"example.net", Decision::allow()},
        // An exception on the parent stops the walk but keeps the ad found below it.
        DecideCase{"a.trk.x.org", Decision::ad()}, DecideCase{"x.org", Decision::allow()},
        DecideCase{"other.x.org", Decision::allow()},
        // A content match higher up wins over an ad match lower down.
        DecideCase{"x.ads.blocked.org", Decision::content()},
        // Private relay probe names.
        DecideCase{"mask.icloud.com", Decision::privateRelayOff()},
        DecideCase{"Mask-H2.iCloud.com.", Decision::privateRelayOff()},
        DecideCase{"x.mask.icloud.com", Decision::allow()},
        // A SafeSearch key is rewritten before the lists; names under it are not.
        DecideCase{"www.safe.example", Decision::safeSearch(v4Only)},
        DecideCase{"WWW.Safe.Example.", Decision::safeSearch(v4Only)},
        DecideCase{"img.www.safe.example", Decision::content()},
        DecideCase{"unlisted.test", Decision::allow()}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Decide, ContentAndExceptionOnTheSameName) {
    FilterPolicy p;
    p.content = {"both.test"};
    p.exceptions = {"both.test"};
    EXPECT_EQ(p.decide("both.test"), Decision::allow());
    // An exception on a parent hides that parent's own list entries too.
    EXPECT_EQ(p.decide("x.both.test"), Decision::allow());
}

TEST(Decide, NonAsciiNamesAreLowerCased) {
    FilterPolicy p;
    p.content = {"\xC3\xA9"
                 "cole.fr"};
    EXPECT_EQ(p.decide("www.\xC3\x89"
                       "COLE.FR"),
              Decision::content());
}

TEST(Decide, PrivateRelayNamesAreExactlyTwo) {
    EXPECT_EQ(FilterPolicy::privateRelayNames().size(), 2u);
}

} // namespace
} // namespace steward::dns
