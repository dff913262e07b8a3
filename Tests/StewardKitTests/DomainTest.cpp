/*
 * Checks the two ways text becomes domains to block: normalizeDomain, which cuts one typed entry
 * down to a bare lower-case host or gives no result, and blockListDomains, which applies that rule
 * to each line of a longer text. The first runs once per table row, while the second gets a single
 * text with mixed line endings, comments and addresses. The tests share no state, so a new rule
 * needs just a new row or line.
 */
#include "StewardKit/Domain.h"

#include <gtest/gtest.h>

namespace steward {
namespace {

// The input is UTF-16 so that rows can hold characters such as the Kelvin sign; accepted results
// are plain ASCII.
struct DomainCase {
    const char16_t* input;
    const char* expected; // nullptr: no result
};

class DomainRule : public testing::TestWithParam<DomainCase> {};

TEST_P(DomainRule, NormalizesOrRejects) {
    const DomainCase& c = GetParam();
    const std::optional<QString> got = normalizeDomain(QString::fromUtf16(c.input));
    if (c.expected == nullptr) {
        EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
    } else {
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->toStdString(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DomainRule,
    testing::Values(
        DomainCase{u"  Shop.TEST\t", "shop.test"},
        DomainCase{u"\u00a0shop.test\u00a0", "shop.test"}, // no-break space is Zs
        DomainCase{u"HTTPS://WWW.SHOP.TEST/Path?q=1#frag", "shop.test"},
        DomainCase{u"shop.test:8080/", "shop.test"}, DomainCase{u"shop.test?query", "shop.test"},
        DomainCase{u"shop.test/#fragment", "shop.test"},
        DomainCase{u"a.b.shop.test/", "a.b.shop.test"},
        DomainCase{u"https://http://shop.test", "shop.test"},
        DomainCase{u"http://https://shop.test", nullptr},
        DomainCase{u"www.www.shop.test", "www.shop.test"}, DomainCase{u"www.com", nullptr},
        DomainCase{u"shop", nullptr}, DomainCase{u"", nullptr}, DomainCase{u"   ", nullptr},
        DomainCase{u"#shop.test", nullptr}, DomainCase{u"shop.test # my note", "shop.test"},
        DomainCase{u"-shop.test", nullptr}, DomainCase{u"shop.test.", nullptr},
        DomainCase{u"shop-.test", "shop-.test"}, DomainCase{u"shop..test", "shop..test"},
        DomainCase{u"192.168.0.1", "192.168.0.1"},
        DomainCase{u"xn--bcher-kva.test", "xn--bcher-kva.test"}, DomainCase{u"sh op.test", nullptr},
        DomainCase{u"sh_op.test", nullptr}, DomainCase{u"b\u00fccher.test", nullptr},
        DomainCase{u"https:// shop.test", nullptr}, DomainCase{u"ftp://shop.test", nullptr},
        DomainCase{u"//shop.test", nullptr}, DomainCase{u"user@shop.test", nullptr},
        DomainCase{u"\u212Aey.test", "key.test"}, // Kelvin sign lower-cases to k
        DomainCase{u"\u0130stanbul.test", nullptr},
        DomainCase{u"shop.test\n", nullptr}, // line breaks are not trimmed
        DomainCase{u"\nshop.test", nullptr}));

TEST(BlockListDomains, ReadsEachLineByTheDomainRuleAndSaysWhatItLeftOut) {
    const QString text = QStringLiteral("# Steward blocklist\r\n"
                                        "Shop.TEST\r\n"
                                        "\r\n"
                                        "1.2.3.4\n"
                                        "127.0.0.1 # the loopback\n"
                                        "https://www.news.test/a\n"
                                        "   # only a comment\n"
                                        "not a site\n"
                                        "1.2.3.4.example\n"
                                        "999.1.1.1\n");
    QStringList dropped;
    EXPECT_EQ(blockListDomains(text, &dropped),
              (QStringList{"shop.test", "news.test", "1.2.3.4.example", "999.1.1.1"}));
    // Left-out lines keep their own text, comment included; blank and comment-only lines are not
    // reported.
    EXPECT_EQ(dropped, (QStringList{"1.2.3.4", "127.0.0.1 # the loopback", "not a site"}));
    EXPECT_EQ(blockListDomains(text), blockListDomains(text, &dropped));
}

} // namespace
} // namespace steward
