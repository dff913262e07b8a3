/*
 * Checks two decisions of the resolver on raw DNS bytes: Resolver::action, which turns a query
 * into a reply or a forward, and Resolver::screenReply, which looks at an upstream's answer and
 * either lets it pass or gives a reply to send instead. Tables of rows drive both, with messages
 * assembled by the wire helpers and a policy from policyFor. Replies come back as bytes, so
 * readReply reduces them to a small Reply value that is compared with the one a row expects. What
 * that value leaves out, such as the echoed question and the truncation bit, is checked
 * separately.
 */
#include "StewardDNSCore/Resolver.h"

#include "WireBuilder.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

using namespace test;

// Raw address bytes in network order, 4 for an A record and 16 for AAAA, because they are compared
// directly with the record data of a reply.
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
    // Stays 0, and rdata empty, unless exactly one answer was read. The defaulted comparison below
    // covers these fields too, so expected replies without a record must leave them at their
    // defaults.
    std::uint16_t type = 0;
    Bytes rdata;
    bool operator==(const Reply&) const = default;
};

// Reads the code from the low four bits of byte 3 and the answer count from bytes 6 and 7, then
// walks over the question to a single answer record. Reads with at() throw on a reply that is too
// short, so the test fails instead of reading past the end. The fixed parts of the record are
// checked here, which keeps them out of the table rows.
Reply readReply(const Bytes& m) {
    Reply r;
    r.rcode = m.at(3) & 0x0F;
    r.ancount = (m.at(6) << 8) | m.at(7);
    if (r.ancount == 1) {
        std::size_t offset = 12;
        EXPECT_TRUE(DNSMessage::readName(m, offset));
        // readName has moved the offset past the question's name; the 4 bytes skipped are its type
        // and class.
        offset += 4;
        // The record's owner must be the compression pointer C0 0C, which means offset 12, the
        // question's name.
        EXPECT_EQ(m.at(offset), 0xC0);
        EXPECT_EQ(m.at(offset + 1), 0x0C);
        r.type = static_cast<std::uint16_t>((m.at(offset + 2) << 8) | m.at(offset + 3));
        EXPECT_EQ(Bytes(m.begin() + static_cast<long>(offset) + 6,
                        m.begin() + static_cast<long>(offset) + 10),
                  (Bytes{0, 0, 0, 60}));
        const std::size_t len =
            static_cast<std::size_t>((m.at(offset + 10) << 8) | m.at(offset + 11));
        // Takes everything up to the end of the message, so the length check that follows also
        // proves that nothing comes after the answer record.
        r.rdata.assign(m.begin() + static_cast<long>(offset) + 12, m.end());
        EXPECT_EQ(r.rdata.size(), len);
    }
    return r;
}

Reply address(std::uint16_t type, Bytes rdata) {
    return {0, 1, type, std::move(rdata)};
}
// Code 0 without an answer tells the client that the name exists but has no record of the type
// asked. That differs from nxDomain, which denies the name for all types.
const Reply noData{0, 0, 0, {}};
const Reply nxDomain{3, 0, 0, {}};
const Reply servFail{2, 0, 0, {}};
const Reply refused{5, 0, 0, {}};

struct ActionCase {
    const char* what;
    Bytes query;
    // A row sets exactly one of these two. Plain {} leaves an optional unset; for the forward it
    // does not mean an empty server list.
    std::optional<Reply> reply;              // a reply ...
    std::optional<std::vector<Upstream>> to; // ... or a forward
    bool paused = false;
    bool brokenRewrites = false;
};

class ActionTable : public ::testing::TestWithParam<ActionCase> {};

// The row's forward list decides which outcome is expected. The kind is asserted first, so a wrong
// decision ends the row before the reply bytes or servers of the other kind are looked at.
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
        // A reply of just the 12 header bytes has no question to compare, hence the size
        // condition.
        EXPECT_TRUE(DNSMessage::answers(a.reply, c.query)) << c.what;
        // Compares all bytes after the query's header, so the letter case of BLOCKED.Test, both
        // questions of a QDCOUNT 2 query and even a cut-off last question must come back
        // unchanged.
        EXPECT_TRUE(std::equal(c.query.begin() + 2 + 10, c.query.end(), a.reply.begin() + 12))
            << c.what;
    }
}

// Copied from the table defined above; within one source file such objects are initialised in
// order of definition, so it must stay below it.
const std::vector<Upstream> primary = table.primary;

// The rows pin down which rule wins. Pausing turns blocking off but the health name is still
// answered. A listed name is refused when the opcode or class is unusual, or when it is one of
// several questions, while allowed names in the same shapes are forwarded. In byte 2, 0x08 is
// opcode 1 and 0x81 marks a response with recursion desired. Tests are named by row position, so
// inserting a row renames those after it; the text in the row identifies the case in a failure.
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

// With no servers configured the result is still a forward, just with an empty list, for opcode 1
// (byte 2 is 0x08) as well as for a standard query. The caller has to cope with that list.
TEST(Resolver, NoServersMeansAnEmptyForward) {
    const Action a = Resolver::action(query("x.test", 1, 1, 1, 0x08), FilterPolicy{}, Upstreams{});
    EXPECT_EQ(a, Action::makeForward({}));
    EXPECT_EQ(Resolver::action(query("x.test", 1), FilterPolicy{}, Upstreams{}),
              Action::makeForward({}));
}

TEST(Resolver, ReplyDropsTheClientsOptRecord) {
    FilterPolicy p;
    p.content = {"blocked.test"};
    // The last header argument sets ARCOUNT to 1 to match the OPT record appended after the
    // question.
    const Bytes q =
        header(5, 0x01, 1, 0, 0, 1) + wireName("blocked.test") + u16(1) + u16(1) + optRecord();
    const Action a = Resolver::action(q, p, Upstreams{});
    ASSERT_EQ(a.kind, Action::Kind::reply);
    // The 16 bytes are one A record: pointer 2, type 2, class 2, TTL 4, length 2, address 4. Here
    // the query has 12 + 14 + 4 + 11 = 41 bytes, so the reply has 41 - 11 + 16 = 46.
    EXPECT_EQ(a.reply.size(), q.size() - optRecord().size() + 16);
    // Byte 11 is the low byte of ARCOUNT; it must drop to 0 along with the record, or the reply
    // would announce one it does not hold.
    EXPECT_EQ(a.reply[11], 0);
}

// ---- forwarded answers whose aliases lead to a name the filter answers ----

// A record of an answer section: its owner as bytes (a name or a pointer),
// type, class IN, TTL 300 and the data.
Bytes record(const Bytes& owner, std::uint16_t type, const Bytes& data,
             std::uint16_t recordClass = 1) {
    // 0x012C is 300. The length field follows from the data, so a row that needs a false length
    // has to spell out the record by hand.
    return owner + u16(type) + u16(recordClass) + Bytes{0, 0, 1, 0x2C} +
           u16(static_cast<std::uint16_t>(data.size())) + data;
}
Bytes cname(const Bytes& owner, std::string_view target, std::uint16_t recordClass = 1) {
    return record(owner, 5, wireName(target), recordClass);
}
constexpr std::uint16_t classCH = 3;
// A compression pointer to offset 12, where the question's name starts right after the header.
Bytes toQuestion() {
    return Bytes{0xC0, 0x0C};
}
Bytes addressOf(const Bytes& owner) {
    return record(owner, 1, Bytes{192, 0, 2, 66});
}
// The upstream's answer to query(name, type): the records as given.
Bytes upstreamReply(std::string_view name, std::uint16_t type, std::uint16_t count,
                    const Bytes& records, std::uint8_t byte2 = 0x81) {
    // The ID equals the default one of query(), so the reply belongs to the query the test builds.
    // The last header argument, 0x80, sets the recursion available bit.
    return header(0x1234, byte2, 1, count, 0, 0, 0x80) + wireName(name) + u16(type) + u16(1) +
           records;
}
// A chain of `hops` aliases from alias.test: hop1.test, hop2.test, ... and
// last as the final target; each owner compressed to the earlier target.
Bytes chainTo(std::string_view last, int hops) {
    Bytes records;
    std::size_t previous = 12; // the question's name
    // Offset of the first answer record: 12 header bytes, 12 for alias.test in wire form and 4 for
    // type and class give 28.
    const std::size_t start = 12 + wireName("alias.test").size() + 4;
    for (int i = 1; i <= hops; ++i) {
        const std::string target =
            i == hops ? std::string(last) : "hop" + std::to_string(i) + ".test";
        // A pointer holds 14 bits of offset below the two marker bits. The high part matters in
        // long chains: the twelfth alias points at offset 271, which gives C1 0F.
        const Bytes owner{static_cast<std::uint8_t>(0xC0 | (previous >> 8)),
                          static_cast<std::uint8_t>(previous & 0xFF)};
        // Must be computed before the record is appended and after the owner has used the old
        // value. The 2 is the owner pointer, the 10 are type, class, TTL and length; the first
        // target is thus at 28 + 0 + 12 = 40.
        previous = start + records.size() + 2 + 10; // where this record's target begins
        records = records + cname(owner, target);
    }
    return records;
}

struct AliasCase {
    const char* what;
    std::uint16_t type;  // of the question, for alias.test unless `asked` is set
    std::uint16_t count; // ANCOUNT
    Bytes records;
    std::optional<Reply> instead; // nothing: the reply goes as it is
    bool paused = false;
    const char* asked = "alias.test";
    // 0x81 is a response with recursion desired; 0x83 also has the truncation bit.
    std::uint8_t byte2 = 0x81;
    bool truncatedHead = false; // the answer is the truncated head
};

class AliasTable : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasTable, ForwardedAnswersAreAnsweredAsTheirAliasesWouldBe) {
    const auto& c = GetParam();
    const Bytes q = query(c.asked, c.type);
    const Bytes reply = upstreamReply(c.asked, c.type, c.count, c.records, c.byte2);
    const auto instead = Resolver::screenReply(q, reply, policyFor(c.paused, false));
    // Asserted, because the lines below dereference both optionals; past this point either both
    // hold a reply or neither does.
    ASSERT_EQ(instead.has_value(), c.instead.has_value()) << c.what;
    if (!instead) {
        return;
    }
    EXPECT_EQ(readReply(*instead), *c.instead) << c.what;
    // Reply has no field for the truncation bit, so an ordinary noData and a truncated head look
    // the same to readReply. Clients usually repeat a truncated query over TCP.
    EXPECT_EQ((*instead)[2] & 0x02, c.truncatedHead ? 0x02 : 0) << c.what;
    EXPECT_TRUE(DNSMessage::answers(*instead, q)) << c.what;
}

const Reply blockPage = address(1, Bytes{127, 0, 0, 1});

// An answer is replaced when a chain starting at the asked name reaches a filtered name, through
// whichever alias, or when it cannot be followed: 16 aliases pass, 17 give servFail even if the
// end is allowed. A loop and a stray CNAME leave the answer alone. The self-pointing target sits
// at 12 + 12 + 4 + 12 = 40, which is its pointer value. Records missing from an answer give
// servFail, unless the truncation bit explains them.
INSTANTIATE_TEST_SUITE_P(
    Resolver, AliasTable,
    ::testing::Values(
        AliasCase{"no alias", 1, 1, addressOf(toQuestion()), {}},
        AliasCase{"no records", 1, 0, {}, {}},
        AliasCase{"an alias of an allowed name",
                  1,
                  2,
                  cname(toQuestion(), "cdn.test") + addressOf(wireName("cdn.test")),
                  {}},
        AliasCase{"an alias of a listed name", 1, 2,
                  cname(toQuestion(), "www.blocked.test") + addressOf(wireName("www.blocked.test")),
                  blockPage},
        AliasCase{"an alias of a listed name, AAAA", 28, 1, cname(toQuestion(), "blocked.test"),
                  noData},
        AliasCase{"an alias of a listed name, its owner in capitals", 1, 1,
                  cname(wireName("ALIAS.Test"), "blocked.test"), blockPage},
        AliasCase{"an alias of an ad server", 1, 1, cname(toQuestion(), "x.ads.test"),
                  address(1, Bytes{0, 0, 0, 0})},
        AliasCase{"an alias of a SafeSearch name", 1, 1, cname(toQuestion(), "www.safe.test"),
                  address(1, safeV4)},
        AliasCase{"an alias of the relay's name", 1, 1, cname(toQuestion(), "mask.icloud.com"),
                  nxDomain},
        AliasCase{"an alias of an exception", 1, 1, cname(toQuestion(), "ok.blocked.test"), {}},
        AliasCase{"an exception that is an alias of a listed name",
                  1,
                  1,
                  cname(toQuestion(), "www.blocked.test"),
                  {},
                  false,
                  "ok.blocked.test"},
        AliasCase{"an alias of a listed name while paused",
                  1,
                  1,
                  cname(toQuestion(), "blocked.test"),
                  {},
                  true},
        AliasCase{"a CNAME record outside the chain",
                  2,
                  2,
                  cname(wireName("other.test"), "blocked.test") + addressOf(toQuestion()),
                  {}},
        AliasCase{"two aliases in a loop",
                  1,
                  2,
                  cname(toQuestion(), "loop.test") + cname(wireName("loop.test"), "alias.test"),
                  {}},
        // A client may follow either of two aliases of one name.
        AliasCase{"two aliases of the name, the listed one second", 1, 3,
                  cname(toQuestion(), "cdn.test") + cname(toQuestion(), "blocked.test") +
                      addressOf(wireName("cdn.test")),
                  blockPage},
        AliasCase{"two aliases of the name, the listed one further down the second", 1, 4,
                  cname(toQuestion(), "cdn.test") + cname(toQuestion(), "other.test") +
                      cname(wireName("other.test"), "www.blocked.test") +
                      addressOf(wireName("cdn.test")),
                  blockPage},
        // Clients look addresses up in the Internet class only.
        AliasCase{"an alias of another class in front of the chain", 1, 3,
                  cname(toQuestion(), "cdn.test", classCH) + cname(toQuestion(), "blocked.test") +
                      addressOf(wireName("blocked.test")),
                  blockPage},
        AliasCase{"an alias of another class to a listed name",
                  1,
                  2,
                  cname(toQuestion(), "blocked.test", classCH) + addressOf(toQuestion()),
                  {}},
        AliasCase{"a chain as long as the bound to a listed name", 1, 16,
                  chainTo("blocked.test", 16), blockPage},
        AliasCase{
            "a chain as long as the bound to an allowed name", 1, 16, chainTo("end.test", 16), {}},
        AliasCase{"a chain longer than the bound", 1, 17, chainTo("end.test", 17), servFail},
        AliasCase{"a target whose pointer points at itself", 1, 1,
                  record(toQuestion(), 5, Bytes{0xC0, 12 + 12 + 4 + 12}), servFail},
        AliasCase{"a target pointing past the message", 1, 1,
                  record(toQuestion(), 5, Bytes{0xC0, 0xFF}), servFail},
        AliasCase{"a target shorter than its record", 1, 1,
                  record(toQuestion(), 5, wireName("blocked.test") + Bytes{0}), servFail},
        AliasCase{"a record running past the message", 1, 1,
                  toQuestion() + u16(5) + u16(1) + Bytes{0, 0, 1, 0x2C} + u16(40) +
                      wireName("blocked.test"),
                  servFail},
        AliasCase{"more records counted than there are", 1, 3,
                  cname(toQuestion(), "cdn.test") + addressOf(wireName("cdn.test")), servFail},
        AliasCase{"a truncated answer cut in a record", 1, 2, cname(toQuestion(), "cdn.test"),
                  noData, false, "alias.test", 0x83, true},
        AliasCase{"an unreadable owner of another type is stepped over",
                  1,
                  1,
                  record(Bytes{0xC0, 0xFF}, 1, Bytes{192, 0, 2, 66}),
                  {}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Resolver, AnAnswerNotAResponseHasNoChain) {
    // The query's own bytes as a reply: not a response, nothing to follow.
    const Bytes q = query("alias.test", 1);
    EXPECT_FALSE(Resolver::screenReply(q, q, policyFor(false, false)));
}

} // namespace
} // namespace steward::dns
