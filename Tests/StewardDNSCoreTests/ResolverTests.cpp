#include "StewardDNSCore/Resolver.h"

#include "WireBuilder.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

using namespace test;

const Bytes safeV4{216, 239, 38, 120};
const Bytes safeV6{0x20, 0x01, 0x48, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x78};

FilterPolicy policyFor(bool paused, bool brokenRewrites) {
    FilterPolicy p;
    p.content = {"blocked.test"};
    p.ads = {"ads.test"};
    p.exceptions = {"ok.blocked.test"};
    p.safeSearch = {{"www.safe.test", {safeV4, std::nullopt}}, {"www.both.test", {safeV4, safeV6}}};
    if (brokenRewrites) {
        // Only a hand-built policy can hold addresses of the wrong length.
        p.safeSearch = {{"www.safe.test", {Bytes{1, 2, 3}, Bytes{1, 2, 3, 4}}}};
    }
    p.paused = paused;
    return p;
}

const Upstreams table{{{"192.0.2.1", 53}, {"192.0.2.2", 53}},
                      {{"corp.example", {{"10.0.0.1", 53}}}}};
const std::vector<Upstream> corp{{"10.0.0.1", 53}};

// What a reply says, read back from its bytes.
struct Reply {
    int rcode = 0;
    int ancount = 0;
    std::uint16_t type = 0;
    Bytes rdata;
    bool operator==(const Reply&) const = default;
};

Reply readReply(const Bytes& m) {
    Reply r;
    r.rcode = m.at(3) & 0x0F;
    r.ancount = (m.at(6) << 8) | m.at(7);
    if (r.ancount == 1) {
        std::size_t offset = 12;
        EXPECT_TRUE(DNSMessage::readName(m, offset));
        offset += 4;
        EXPECT_EQ(m.at(offset), 0xC0);
        EXPECT_EQ(m.at(offset + 1), 0x0C);
        r.type = static_cast<std::uint16_t>((m.at(offset + 2) << 8) | m.at(offset + 3));
        EXPECT_EQ(Bytes(m.begin() + static_cast<long>(offset) + 6,
                        m.begin() + static_cast<long>(offset) + 10),
                  (Bytes{0, 0, 0, 60}));
        const std::size_t len =
            static_cast<std::size_t>((m.at(offset + 10) << 8) | m.at(offset + 11));
        r.rdata.assign(m.begin() + static_cast<long>(offset) + 12, m.end());
        EXPECT_EQ(r.rdata.size(), len);
    }
    return r;
}

Reply address(std::uint16_t type, Bytes rdata) {
    return {0, 1, type, std::move(rdata)};
}
const Reply noData{0, 0, 0, {}};
const Reply nxDomain{3, 0, 0, {}};
const Reply servFail{2, 0, 0, {}};
const Reply refused{5, 0, 0, {}};

struct ActionCase {
    const char* what;
    Bytes query;
    std::optional<Reply> reply;              // a reply ...
    std::optional<std::vector<Upstream>> to; // ... or a forward
    bool paused = false;
    bool brokenRewrites = false;
};

class ActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTable, AnswersOrForwards) {
    const auto& c = GetParam();
    const Action a = Resolver::action(c.query, policyFor(c.paused, c.brokenRewrites), table);
    if (c.to) {
        ASSERT_EQ(a.kind, Action::Kind::forward) << c.what;
        EXPECT_EQ(a.to, *c.to) << c.what;
        return;
    }
    ASSERT_EQ(a.kind, Action::Kind::reply) << c.what;
    EXPECT_EQ(readReply(a.reply), *c.reply) << c.what;
    // Every reply carries the query's ID and question exactly as asked.
    if (a.reply.size() > 12) {
        EXPECT_TRUE(DNSMessage::answers(a.reply, c.query)) << c.what;
        EXPECT_TRUE(std::equal(c.query.begin() + 2 + 10, c.query.end(), a.reply.begin() + 12))
            << c.what;
    }
}

const std::vector<Upstream> primary = table.primary;

INSTANTIATE_TEST_SUITE_P(
    Resolver, ActionTable,
    ::testing::Values(
        ActionCase{"header only, QDCOUNT 1", header(1, 1, 1), servFail, {}},
        ActionCase{"opcode 1 for a listed name", query("blocked.test", 1, 1, 1, 0x08), refused, {}},
        ActionCase{"opcode 1 for an allowed name", query("plain.test", 1, 1, 1, 0x08), {}, primary},
        ActionCase{"QDCOUNT 2, the second listed",
                   header(1, 1, 2) + wireName("plain.test") + u16(1) + u16(1) +
                       wireName("www.ads.test") + u16(1) + u16(1),
                   refused,
                   {}},
        ActionCase{"QDCOUNT 2, both allowed",
                   header(1, 1, 2) + wireName("plain.test") + u16(1) + u16(1) +
                       wireName("other.test") + u16(1) + u16(1),
                   {},
                   primary},
        ActionCase{"QDCOUNT 2, a listed name then a cut-off question",
                   header(1, 1, 2) + wireName("blocked.test") + u16(1) + u16(1) + Bytes{3, 'a'},
                   refused,
                   {}},
        ActionCase{"QDCOUNT 2, an allowed name then a cut-off question",
                   header(1, 1, 2) + wireName("plain.test") + u16(1) + u16(1) + Bytes{3, 'a'},
                   {},
                   primary},
        ActionCase{"QDCOUNT 3 but one question, listed, without its class",
                   header(1, 1, 3) + wireName("blocked.test") + u16(1),
                   refused,
                   {}},
        ActionCase{"short message", Bytes{1, 2, 3}, {}, primary},
        ActionCase{"class CH for a listed name", query("blocked.test", 1, 3), refused, {}},
        ActionCase{"class ANY for a listed name", query("www.blocked.test", 1, 255), refused, {}},
        ActionCase{"class ANY for a relay name", query("mask.icloud.com", 1, 255), refused, {}},
        ActionCase{"class ANY for an exception", query("ok.blocked.test", 1, 255), {}, primary},
        ActionCase{"class ANY for a listed name while paused",
                   query("blocked.test", 1, 255),
                   {},
                   primary,
                   true},
        ActionCase{
            "a response naming a listed name", query("blocked.test", 1, 1, 1, 0x81), {}, primary},
        ActionCase{"class CH for a split-DNS name", query("x.corp.example", 1, 3), {}, primary},
        ActionCase{"health A", query(Resolver::healthName, 1), address(1, {127, 0, 0, 53}), {}},
        ActionCase{"health AAAA", query(Resolver::healthName, 28), noData, {}},
        ActionCase{"health A while paused",
                   query(Resolver::healthName, 1),
                   address(1, {127, 0, 0, 53}),
                   {},
                   true},
        ActionCase{"health in upper case",
                   query("HEALTH.Steward-DNS.invalid", 1),
                   address(1, {127, 0, 0, 53}),
                   {}},
        ActionCase{"health class CH", query(Resolver::healthName, 1, 3), {}, primary},
        ActionCase{"content A", query("www.blocked.test", 1), address(1, {127, 0, 0, 1}), {}},
        ActionCase{"content AAAA", query("blocked.test", 28), noData, {}},
        ActionCase{"content MX", query("blocked.test", 15), noData, {}},
        ActionCase{"content type 65", query("blocked.test", 65), noData, {}},
        ActionCase{
            "content in mixed case", query("BLOCKED.Test", 1), address(1, {127, 0, 0, 1}), {}},
        ActionCase{"exception under content", query("ok.blocked.test", 1), {}, primary},
        ActionCase{"content while paused", query("blocked.test", 1), {}, primary, true},
        ActionCase{"ad A", query("x.ads.test", 1), address(1, {0, 0, 0, 0}), {}},
        ActionCase{"ad AAAA", query("x.ads.test", 28), noData, {}},
        ActionCase{"relay A", query("mask.icloud.com", 1), nxDomain, {}},
        ActionCase{"relay AAAA", query("mask-h2.icloud.com", 28), nxDomain, {}},
        ActionCase{"relay type 65", query("mask.icloud.com", 65), nxDomain, {}},
        ActionCase{"relay while paused", query("mask.icloud.com", 1), {}, primary, true},
        ActionCase{"SafeSearch A", query("www.safe.test", 1), address(1, safeV4), {}},
        ActionCase{"SafeSearch AAAA without v6", query("www.safe.test", 28), noData, {}},
        ActionCase{"SafeSearch type 65", query("www.safe.test", 65), noData, {}},
        ActionCase{"SafeSearch AAAA with v6", query("www.both.test", 28), address(28, safeV6), {}},
        ActionCase{
            "SafeSearch A, v4 of 3 bytes", query("www.safe.test", 1), servFail, {}, false, true},
        ActionCase{"SafeSearch AAAA, v6 of 4 bytes",
                   query("www.safe.test", 28),
                   servFail,
                   {},
                   false,
                   true},
        ActionCase{"allowed name", query("plain.test", 1), {}, primary},
        ActionCase{"allowed split-DNS name", query("x.corp.example", 28), {}, corp},
        ActionCase{"root name", query("", 2), {}, primary}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Resolver, NoServersMeansAnEmptyForward) {
    const Action a = Resolver::action(query("x.test", 1, 1, 1, 0x08), FilterPolicy{}, Upstreams{});
    EXPECT_EQ(a, Action::makeForward({}));
    EXPECT_EQ(Resolver::action(query("x.test", 1), FilterPolicy{}, Upstreams{}),
              Action::makeForward({}));
}

TEST(Resolver, ReplyDropsTheClientsOptRecord) {
    FilterPolicy p;
    p.content = {"blocked.test"};
    const Bytes q =
        header(5, 0x01, 1, 0, 0, 1) + wireName("blocked.test") + u16(1) + u16(1) + optRecord();
    const Action a = Resolver::action(q, p, Upstreams{});
    ASSERT_EQ(a.kind, Action::Kind::reply);
    EXPECT_EQ(a.reply.size(), q.size() - optRecord().size() + 16);
    EXPECT_EQ(a.reply[11], 0);
}

} // namespace
} // namespace steward::dns
