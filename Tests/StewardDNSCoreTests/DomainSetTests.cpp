/*
 * Checks DomainSet against std::unordered_set by feeding both the same pseudo-random names and
 * comparing insert results, sizes, membership and iteration. The generator has a fixed seed, so
 * each run sees the same names. A second test covers the empty set, the empty name as a real
 * member, equality and reserve.
 */
#include "StewardDNSCore/DomainSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>

namespace steward::dns {
namespace {

TEST(DomainSet, AgreesWithAStandardSetThroughGrowth) {
    std::mt19937 random(7);
    std::unordered_set<std::string> reference;
    DomainSet set;
    for (int i = 0; i < 20000; ++i) {
        // Lengths from 0 to 300 cross the one- and two-byte length prefixes.
        std::string name(random() % 300, 'a');
        // Three letters make short names repeat: there are only 9 names of length 2, so insert
        // must also return false for duplicates while the set grows.
        for (char& c : name) {
            c = static_cast<char>('a' + random() % 3);
        }
        EXPECT_EQ(set.insert(name), reference.insert(name).second);
    }
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& name : reference) {
        ASSERT_TRUE(set.contains(name)) << name;
    }
    std::size_t seen = 0;
    set.forEach([&](std::string_view s) {
        EXPECT_TRUE(reference.count(std::string(s)));
        ++seen;
    });
    EXPECT_EQ(seen, reference.size());
    // Names that are not members end their search too, wherever they land.
    for (int i = 0; i < 20000; ++i) {
        // Without a 'd' a name may still be a member, so the reference decides the expected
        // answer.
        std::string name(1 + random() % 40, 'd');
        for (char& c : name) {
            c = static_cast<char>('a' + random() % 4);
        }
        ASSERT_EQ(set.contains(name), reference.count(name) == 1) << name;
    }
}

TEST(DomainSet, EmptyAndEquality) {
    DomainSet empty;
    EXPECT_FALSE(empty.contains(""));
    EXPECT_FALSE(empty.contains("a.test"));
    EXPECT_TRUE(empty.sorted().empty());

    DomainSet withEmpty{""};
    EXPECT_TRUE(withEmpty.contains(""));

    const DomainSet a{"a.test", "b.test"};
    const DomainSet b{"b.test", "a.test", "a.test"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, (DomainSet{"a.test"}));
    EXPECT_NE(a, (DomainSet{"a.test", "c.test"}));
    EXPECT_EQ(b.size(), 2u);

    DomainSet reserved;
    // Reserving room must not create members, and a prefix of a stored name must not match.
    reserved.reserve(1000, 20000);
    EXPECT_TRUE(reserved.empty());
    EXPECT_TRUE(reserved.insert("x.test"));
    EXPECT_TRUE(reserved.contains("x.test"));
    EXPECT_FALSE(reserved.contains("x.tes"));
}

} // namespace
} // namespace steward::dns
