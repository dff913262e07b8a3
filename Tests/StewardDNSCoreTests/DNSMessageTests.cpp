/*
 * Checks the DNS codec against messages laid out byte by byte: reading a question, building
 * replies, matching a reply to its query and following aliases through an answer. Offsets and
 * pointer targets are counted by hand from the end of the 12-byte header, so changing the length
 * of a name means recounting the pointers that reach past it. Two tables drive the question reader
 * and the matcher, one row per rule. The tests of built replies mostly compare the whole message,
 * so an extra byte or a wrong count fails them. No state is shared between tests.
 */
#include "StewardDNSCore/DNSMessage.h"

#include "WireBuilder.h"

#include <gtest/gtest.h>

namespace steward::dns {
namespace {

using namespace test;

// A header asking one question, the given name bytes, type A class IN, then
// `tail` (where pointers may point).
Bytes withName(const Bytes& nameBytes, const Bytes& tail = {}) {
    // The name bytes go in unchecked, so a row can pass broken ones. The name starts at offset 12
    // and `tail` four bytes after its end, behind type and class: with a two-byte pointer as the
    // name, the tail starts at 18.
    return header(7, 0x01, 1) + nameBytes + u16(1) + u16(1) + tail;
}

// The name at offset 12 is a pointer, then `count - 1` further pointers, each
// to the next, and finally the label "a".
Bytes pointerChain(int count) {
    // The tail starts at 18, and pointer i in it sits at 18 + 2(i - 1) and leads to 18 + 2i. With
    // a count of 3 the hops are 12 to 18, 18 to 20 and 20 to 22, where "a" stands; with a count of
    // 1 the loop doesn't run and "a" is at 18.
    const std::size_t tailStart = 12 + 2 + 4;
    Bytes tail;
    for (int i = 1; i < count; ++i) {
        const std::size_t next = tailStart + static_cast<std::size_t>(i) * 2;
        // The two top bits mark a pointer; the other 14 bits are the offset, high part first.
        tail.push_back(static_cast<std::uint8_t>(0xC0 | (next >> 8)));
        tail.push_back(static_cast<std::uint8_t>(next & 0xFF));
    }
    tail = tail + wireName("a");
    return withName(Bytes{0xC0, static_cast<std::uint8_t>(tailStart)}, tail);
}

// The wire form of a name made of x's: a length byte before each label and a zero at the end.
// Lengths must stay at 63 or below, because the top two bits of that byte mean something else.
Bytes labelsOf(std::initializer_list<int> lengths) {
    Bytes out;
    for (int len : lengths) {
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), static_cast<std::size_t>(len), 'x');
    }
    out.push_back(0);
    return out;
}

// The text that reading labelsOf with the same lengths should give: {2, 1} becomes "xx.x".
std::string xs(std::initializer_list<int> lengths) {
    std::string out;
    for (int len : lengths) {
        if (!out.empty()) {
            out += '.';
        }
        out.append(static_cast<std::size_t>(len), 'x');
    }
    return out;
}

// An empty string in `name` is the root, which is a valid question, while an absent one means no
// question could be read. `malformed` is a column of its own because a message can have no
// question for us and still not be broken.
struct QuestionCase {
    const char* what;
    Bytes message;
    std::optional<std::string> name; // nothing: no question
    bool malformed;
};

class QuestionTable : public ::testing::TestWithParam<QuestionCase> {};

// Type and class are compared with fixed ones, so every row that expects a name must ask for type
// 1, class 1.
TEST_P(QuestionTable, ReadsOrRejects) {
    const auto& c = GetParam();
    const auto q = DNSMessage::question(c.message);
    EXPECT_EQ(q.has_value(), c.name.has_value());
    if (q && c.name) {
        EXPECT_EQ(q->name, *c.name);
        EXPECT_EQ(q->type, 1);
        EXPECT_EQ(q->qclass, 1);
    }
    EXPECT_EQ(DNSMessage::isMalformedQuery(c.message), c.malformed);
}

// The rows draw two lines. A response, another opcode, a question count other than 1 or fewer than
// 12 bytes gives no question but isn't malformed; a single question that can't be read to its end
// is. A name may follow 16 pointers, not 17. The limit of 255 counts the length bytes but not the
// final zero: 63 + 63 + 63 + 62 plus 4 is 255 and passes, four labels of 63 make 256 and fail.
INSTANTIATE_TEST_SUITE_P(
    Codec, QuestionTable,
    ::testing::Values(
        QuestionCase{"plain", query("example.com", 1), "example.com", false},
        QuestionCase{"root name", withName(Bytes{0}), "", false},
        QuestionCase{"mixed case reads lower", query("WwW.ExAmple.COM", 1), "www.example.com",
                     false},
        QuestionCase{"non-ASCII letters lower-cased",
                     query("\xC3\x89"
                           "COLE.fr",
                           1),
                     "\xC3\xA9"
                     "cole.fr",
                     false},
        QuestionCase{"label holding a dot",
                     withName(bytesOf(std::string("\x03"
                                                  "a.b\x00",
                                                  5))),
                     "a.b", false},
        QuestionCase{"16 pointers", pointerChain(16), "a", false},
        QuestionCase{"17 pointers", pointerChain(17), std::nullopt, true},
        QuestionCase{"pointer to itself", withName(Bytes{0xC0, 0x0C}), std::nullopt, true},
        QuestionCase{"forward pointer", withName(Bytes{0xC0, 18}, wireName("fwd")), "fwd", false},
        QuestionCase{"pointer past the end", withName(Bytes{0xC0, 0xFF}), std::nullopt, true},
        QuestionCase{"pointer cut in half", header(7, 1, 1) + Bytes{0xC0}, std::nullopt, true},
        QuestionCase{"pointer to a pointer cut in half", header(7, 1, 1) + Bytes{0xC0, 14, 0xC0},
                     std::nullopt, true},
        QuestionCase{"length byte 0x40", withName(Bytes{0x40, 0}), std::nullopt, true},
        QuestionCase{"length byte 0xBF", withName(Bytes{0xBF, 0}), std::nullopt, true},
        QuestionCase{"label past the end", header(7, 1, 1) + Bytes{5, 'a', 'b'}, std::nullopt,
                     true},
        QuestionCase{"no terminating zero", header(7, 1, 1) + Bytes{1, 'a'}, std::nullopt, true},
        QuestionCase{"invalid UTF-8 label", withName(Bytes{1, 0xFF, 0}), std::nullopt, true},
        QuestionCase{"overlong UTF-8 label", withName(Bytes{2, 0xC0, 0xAF, 0}), std::nullopt, true},
        QuestionCase{"surrogate in a label", withName(Bytes{3, 0xED, 0xA0, 0x80, 0}), std::nullopt,
                     true},
        QuestionCase{"labels summing to 255", withName(labelsOf({63, 63, 63, 62})),
                     xs({63, 63, 63, 62}), false},
        QuestionCase{"labels summing to 256", withName(labelsOf({63, 63, 63, 63})), std::nullopt,
                     true},
        QuestionCase{"RD only", query("a.b", 1, 1, 1, 0x01), "a.b", false},
        QuestionCase{"AA TC RD set", query("a.b", 1, 1, 1, 0x07), "a.b", false},
        QuestionCase{"opcode 1", query("a.b", 1, 1, 1, 0x08), std::nullopt, false},
        QuestionCase{"QR set", query("a.b", 1, 1, 1, 0x80), std::nullopt, false},
        QuestionCase{"QDCOUNT 2", header(7, 1, 2) + wireName("a.b") + u16(1) + u16(1), std::nullopt,
                     false},
        QuestionCase{"QDCOUNT 0", header(7, 1, 0) + wireName("a.b") + u16(1) + u16(1), std::nullopt,
                     false},
        QuestionCase{"QDCOUNT 1 and nothing after the header", header(7, 1, 1), std::nullopt, true},
        QuestionCase{"class cut off", header(7, 1, 1) + wireName("a.b") + u16(1) + Bytes{0},
                     std::nullopt, true},
        QuestionCase{"lying answer counts are ignored",
                     header(7, 1, 1, 0xFFFF, 0xFFFF, 0xFFFF) + wireName("a.b") + u16(1) + u16(1),
                     "a.b", false},
        QuestionCase{"11 bytes", Bytes(11, 0), std::nullopt, false}),
    [](const auto& info) {
        // Test names allow only letters, digits and underscores, so every other character becomes
        // an underscore. Two labels that differ only in punctuation would end up with the same
        // name. The cast is needed because isalnum is undefined for negative values, which a plain
        // char may hold.
        std::string name;
        for (char c : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The label takes offsets 12 to 15, the pointer 16 and 17, type and class 18 to 21, so the second
// name starts at 22. After the jump the offset must be 18, just behind the pointer, where the type
// is read, and not the end of the name jumped to.
TEST(ReadName, OffsetEndsAfterTheNamesOwnBytes) {
    // "www" then a pointer to "example.com" further on.
    const Bytes m = header(1, 1, 1) + Bytes{3, 'w', 'w', 'w', 0xC0, 22} + u16(1) + u16(1) +
                    wireName("example.com");
    std::size_t offset = 12;
    EXPECT_EQ(DNSMessage::readName(m, offset), "www.example.com");
    EXPECT_EQ(offset, 12u + 6u);

    offset = 22;
    EXPECT_EQ(DNSMessage::readName(m, offset), "example.com");
    EXPECT_EQ(offset, m.size());

    // At the very end there isn't even a length byte, which is a failure and not the root name.
    offset = m.size();
    EXPECT_FALSE(DNSMessage::readName(m, offset));
}

// The pointer at 14 leads to the lone zero at 20. The name is then "a" with no dot after it, and
// the offset stops behind the pointer at 16.
TEST(ReadName, PointerToTheRootEndsTheName) {
    const Bytes m = header(1, 1, 1) + Bytes{1, 'a', 0xC0, 20} + u16(1) + u16(1) + Bytes{0};
    std::size_t offset = 12;
    EXPECT_EQ(DNSMessage::readName(m, offset), "a");
    EXPECT_EQ(offset, 16u);
}

// The ID is read high byte first. A type number outside the enum gives nothing instead of an
// invalid enum value.
TEST(Id, NeedsTwoBytes) {
    EXPECT_EQ(DNSMessage::id(Bytes{0xAB, 0xCD}), 0xABCD);
    EXPECT_FALSE(DNSMessage::id(Bytes{0xAB}));
    EXPECT_EQ(dnsTypeFrom(1), DNSType::a);
    EXPECT_EQ(dnsTypeFrom(28), DNSType::aaaa);
    EXPECT_FALSE(dnsTypeFrom(65));
}

// The query's RD bit comes back beside QR, making 0x81, and the question keeps its capitals
// although reading it gives lower case. The record names its owner by a pointer to offset 12, then
// has type, class, a lifetime of 60 seconds (0x3C) and the 4-byte address.
TEST(Answers, AnAnswerForAnRdQueryHasTheExactBytes) {
    const Bytes q = query("Blocked.Example", 1, 1, 0xBEEF, 0x01);
    const auto a = DNSMessage::addressA(q, Bytes{127, 0, 0, 1});
    ASSERT_TRUE(a);
    const Bytes expected =
        header(0xBEEF, 0x81, 1, 1, 0, 0, 0x80) + wireName("Blocked.Example") + u16(1) + u16(1) +
        Bytes{0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x04, 127, 0, 0, 1};
    EXPECT_EQ(*a, expected);
}

// The query carries an OPT record and a count of 1 for it. The reply must drop both: a count left
// at 1 would announce a record that isn't there. RD is clear in the query, so the flags byte is
// 0x80.
TEST(Answers, AdditionalRecordsAreLeftOut) {
    Bytes q = header(9, 0x00, 1, 0, 0, 1) + wireName("a.test") + u16(28) + u16(1) + optRecord();
    Bytes v6(16, 0);
    v6[15] = 1;
    const auto a = DNSMessage::addressAAAA(q, v6);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[2], 0x80);
    EXPECT_EQ((*a)[10], 0);
    EXPECT_EQ((*a)[11], 0);
    const Bytes expected = header(9, 0x80, 1, 1, 0, 0, 0x80) + wireName("a.test") + u16(28) +
                           u16(1) +
                           Bytes{0xC0, 0x0C, 0x00, 0x1C, 0x00, 0x01, 0, 0, 0, 0x3C, 0, 16} + v6;
    EXPECT_EQ(*a, expected);
}

// The pointer leads to 22, behind the question. Copied as it came, it would point at the start of
// the answer record, whose own pointer leads back to 12, and the name would loop. So the reply
// spells the name out in full.
TEST(Answers, ACompressedQuestionIsSpeltOutInTheAnswer) {
    // "www" then a pointer to "example.test" placed after the question.
    const Bytes q = header(7, 0x01, 1) + Bytes{3, 'w', 'w', 'w', 0xC0, 22} + u16(1) + u16(1) +
                    wireName("example.test");
    const auto a = DNSMessage::addressA(q, Bytes{127, 0, 0, 1});
    ASSERT_TRUE(a);
    const Bytes expected =
        header(7, 0x81, 1, 1, 0, 0, 0x80) + wireName("www.example.test") + u16(1) + u16(1) +
        Bytes{0xC0, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x04, 127, 0, 0, 1};
    EXPECT_EQ(*a, expected);
    // The reply's question now differs from the query's byte for byte, so the match has to compare
    // the names as read.
    EXPECT_TRUE(DNSMessage::answers(*a, q));
    EXPECT_EQ(DNSMessage::nxDomain(q),
              header(7, 0x81, 1, 0, 0, 0, 0x83) + wireName("www.example.test") + u16(1) + u16(1));
}

// The replies differ only in the low four bits of the fourth byte: 0 for a name without such data,
// 3 for no such name, 2 for a failure. An address of the wrong length gives no reply at all, since
// the record would state a length that its type doesn't allow.
TEST(Answers, RcodesAndWrongAddressLengths) {
    const Bytes q = query("x.test", 65);
    EXPECT_EQ(DNSMessage::noData(q),
              header(0x1234, 0x81, 1, 0, 0, 0, 0x80) + wireName("x.test") + u16(65) + u16(1));
    EXPECT_EQ(DNSMessage::nxDomain(q),
              header(0x1234, 0x81, 1, 0, 0, 0, 0x83) + wireName("x.test") + u16(65) + u16(1));
    EXPECT_EQ(DNSMessage::servFail(q),
              header(0x1234, 0x81, 1, 0, 0, 0, 0x82) + wireName("x.test") + u16(65) + u16(1));
    EXPECT_FALSE(DNSMessage::addressA(q, Bytes(16, 1)));
    EXPECT_FALSE(DNSMessage::addressAAAA(q, Bytes(4, 1)));
    // 0xF5 keeps only its 5, which joins 0x80 to make 0x85. The upper bits would otherwise spill
    // into the flags that share this byte.
    EXPECT_EQ(DNSMessage::responseHead(q, 0xF5, 3).value()[3], 0x85); // low four bits only
}

// A failure can be reported even when the question can't be read: the reply is then a bare header
// with every count at zero. Of the flags only RD is copied, so 0x7E, which has opcode, AA and TC
// bits set but RD clear, comes back as 0x80. noData has no such fallback, and without 12 bytes
// servFail gives nothing either.
TEST(Answers, ServFailWithoutAQuestion) {
    EXPECT_EQ(DNSMessage::servFail(header(0x0102, 0x01, 1)),
              header(0x0102, 0x81, 0, 0, 0, 0, 0x82));
    EXPECT_EQ(DNSMessage::servFail(header(0x0102, 0x7E, 5, 3, 3, 3)),
              header(0x0102, 0x80, 0, 0, 0, 0, 0x82));
    EXPECT_FALSE(DNSMessage::servFail(Bytes(11, 0)));
    EXPECT_FALSE(DNSMessage::noData(header(1, 1, 1)));
}

// `what` is printed when a row fails, because the tests themselves are named only by row number.
struct MatchCase {
    const char* what;
    Bytes response;
    Bytes query;
    bool belongs;
};

class MatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTable, MatchesRepliesToQueries) {
    EXPECT_EQ(DNSMessage::answers(GetParam().response, GetParam().query), GetParam().belongs)
        << GetParam().what;
}

// The defaults give a reply that fits a default query of the same name and type: same ID, one
// question, QR and RD set. Each row can then spoil one thing at a time.
Bytes reply(std::string_view name, std::uint16_t type, std::uint16_t qclass = 1,
            std::uint16_t id = 0x1234, std::uint16_t qdcount = 1, std::uint8_t byte2 = 0x81) {
    return header(id, byte2, qdcount, 0, 0, 0, 0x80) + wireName(name) + u16(type) + u16(qclass);
}

// ID, QR bit, name and type must agree; letter case, class and response code don't matter. A query
// with opcode 1 has no question to compare, so there ID and QR decide alone. The rows are numbered
// by position, so inserting one renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Codec, MatchTable,
    ::testing::Values(
        MatchCase{"same question", reply("a.test", 1), query("a.test", 1), true},
        MatchCase{"case differs only", reply("A.TeSt", 1), query("a.test", 1), true},
        MatchCase{"class differs", reply("a.test", 1, 3), query("a.test", 1), true},
        MatchCase{"SERVFAIL still belongs",
                  header(0x1234, 0x81, 1, 0, 0, 0, 0x82) + wireName("a.test") + u16(1) + u16(1),
                  query("a.test", 1), true},
        MatchCase{"QDCOUNT 0", reply("a.test", 1, 1, 0x1234, 0), query("a.test", 1), false},
        MatchCase{"ID differs", reply("a.test", 1, 1, 0x4321), query("a.test", 1), false},
        MatchCase{"type differs", reply("a.test", 28), query("a.test", 1), false},
        MatchCase{"name differs", reply("b.test", 1), query("a.test", 1), false},
        MatchCase{"no QR", reply("a.test", 1, 1, 0x1234, 1, 0x01), query("a.test", 1), false},
        MatchCase{"reply cut in its question", header(0x1234, 0x81, 1) + wireName("a.test"),
                  query("a.test", 1), false},
        MatchCase{"short reply", Bytes{0x12, 0x34, 0x81}, query("a.test", 1), false},
        MatchCase{"query without a question: ID and QR suffice", header(0x1234, 0x80, 0),
                  query("a.test", 1, 1, 0x1234, 0x08), true},
        MatchCase{"query without a question, other ID", header(0x9999, 0x80, 0),
                  query("a.test", 1, 1, 0x1234, 0x08), false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The second argument of aliasChain limits how many names it may return. Names come back in the
// order they are reached from the question, not in the order of the records, and the question's
// own name isn't among them.
TEST(AliasChain, FollowsTheRecordsFromTheQuestionInChainOrder) {
    const Bytes head = header(7, 0x81, 1, 3, 0, 0, 0x80) + wireName("a.test") + u16(1) + u16(1);
    // One record of type 5 (CNAME), class 1, with a lifetime of 60 seconds. The data length is
    // taken from the target, so it stays right for any name passed in.
    const auto cnameRecord = [](const Bytes& owner, const Bytes& target) {
        return owner + u16(5) + u16(1) + Bytes{0, 0, 0, 60} +
               u16(static_cast<std::uint16_t>(target.size())) + target;
    };
    // Out of order on the wire: a.test -> b.test -> c.test, then an A record.
    const Bytes second = cnameRecord(wireName("b.test"), wireName("c.test"));
    // The owner is a pointer to offset 12, the question's name, so the chain can start only if
    // owners are expanded before they are compared.
    const Bytes first = cnameRecord(Bytes{0xC0, 0x0C}, wireName("b.test"));
    const Bytes a =
        wireName("c.test") + u16(1) + u16(1) + Bytes{0, 0, 0, 60} + u16(4) + Bytes{192, 0, 2, 1};
    const auto chain = DNSMessage::aliasChain(head + second + first + a, 16);
    EXPECT_EQ(chain.read, DNSMessage::AliasChain::Read::whole);
    EXPECT_EQ(chain.names, (std::vector<std::string>{"b.test", "c.test"}));

    // Every name reached, each once, whichever of two aliases of one name a
    // client follows; an alias of another class leads nowhere.
    const Bytes branches = header(7, 0x81, 1, 5, 0, 0, 0x80) + wireName("a.test") + u16(1) +
                           u16(1) + cnameRecord(Bytes{0xC0, 0x0C}, wireName("b.test")) +
                           cnameRecord(Bytes{0xC0, 0x0C}, wireName("d.test")) +
                           cnameRecord(wireName("d.test"), wireName("b.test")) +
                           cnameRecord(wireName("b.test"), wireName("c.test")) +
                           wireName("a.test") + u16(5) + u16(3) + Bytes{0, 0, 0, 60} +
                           u16(static_cast<std::uint16_t>(wireName("e.test").size())) +
                           wireName("e.test");
    // Both aliases of a.test come first, then what they lead to: b and d, then c through b. The
    // alias from d back to b adds nothing, as b is already listed, and e.test is left out because
    // its record has class 3.
    const auto reached = DNSMessage::aliasChain(branches, 16);
    EXPECT_EQ(reached.read, DNSMessage::AliasChain::Read::whole);
    EXPECT_EQ(reached.names, (std::vector<std::string>{"b.test", "d.test", "c.test"}));

    // Two aliases don't fit a limit of 1. The result is then marked and left empty, so a caller
    // can't take the first part of a chain for all of it.
    const auto bounded = DNSMessage::aliasChain(head + second + first + a, 1);
    EXPECT_EQ(bounded.read, DNSMessage::AliasChain::Read::tooLong);
    EXPECT_TRUE(bounded.names.empty());
    // A query is no response; a response cut in its question can't be read.
    EXPECT_TRUE(DNSMessage::aliasChain(query("a.test", 1), 16).names.empty());
    // Cutting three bytes leaves a single byte of the question's type, so reading stops before any
    // record.
    EXPECT_EQ(DNSMessage::aliasChain(Bytes(head.begin(), head.end() - 3), 16).read,
              DNSMessage::AliasChain::Read::unreadable);
}

} // namespace
} // namespace steward::dns
