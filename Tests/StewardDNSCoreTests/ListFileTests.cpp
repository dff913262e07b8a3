/*
 * Runs ListFile over in-memory text: domain lists become a DomainSet, rewrite maps become a
 * SafeSearchMap, and single address tokens become bytes. Most cases are table rows pairing an
 * input with its full expected result. Domain lists are read in two ways, whole through domains,
 * or cut by parts, read by readPart and merged by join, and both must give the same set and
 * report. The report covers only lines with invalid UTF-8; lines the grammar rejects vanish
 * without being counted.
 */
#include "StewardDNSCore/ListFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace steward::dns {
namespace {

using Names = std::vector<std::string>;

// One list text and the names it must yield. The description is printed on failure, since the
// generated test names carry only the row index.
struct DomainsCase {
    const char* what;
    std::string text;
    Names expected; // sorted
};

class DomainsTable : public ::testing::TestWithParam<DomainsCase> {};

TEST_P(DomainsTable, ReadsTheGrammar) {
    ListReport report;
    EXPECT_EQ(ListFile::domains(GetParam().text, &report).sorted(), GetParam().expected)
        << GetParam().what;
    // Every row is valid UTF-8, so rejected names such as "a/b.test" must leave the count at zero.
    EXPECT_EQ(report.invalidLines, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DomainsTable,
    ::testing::Values(
        DomainsCase{
            "plain list", "example.com\nads.example.net\n", {"ads.example.net", "example.com"}},
        DomainsCase{"no final line end", "example.com", {"example.com"}},
        DomainsCase{"empty text", "", {}},
        DomainsCase{"hosts lines",
                    "0.0.0.0 ads.example.net\n127.0.0.1\tTracker.Example.ORG\n",
                    {"ads.example.net", "tracker.example.org"}},
        DomainsCase{"several names: the last counts", "0.0.0.0 a.test b.test\n", {"b.test"}},
        DomainsCase{"address only", "0.0.0.0\n1.2.3.4.\n", {}},
        DomainsCase{"comments",
                    "# header\nbad.test # trailing\n  \t# indented\nx.test#y.test\n",
                    {"bad.test", "x.test"}},
        DomainsCase{
            "www. removed once", "www.Example.com\nwww.www.x.com\n", {"example.com", "www.x.com"}},
        DomainsCase{"www. and one label", "www.single\nwww.single.\n", {}},
        DomainsCase{
            "one trailing dot removed", "dot.test.\ntwo.dots..\n", {"dot.test", "two.dots."}},
        DomainsCase{"rejects",
                    "*.wild.test\na/b.test\na:b.test\nlocalhost\n.lead.test\nnodot\n"
                    "a b\n",
                    {}},
        DomainsCase{"localhost with a trailing dot", "localhost.\nLOCALHOST\n", {}},
        DomainsCase{"underscore and hyphen", "_dmarc.x-y.test\n", {"_dmarc.x-y.test"}},
        DomainsCase{"digits and dots but not an address", "1.2.3.4.5\n", {"1.2.3.4.5"}},
        DomainsCase{"LF", "a.test\nb.test\n", {"a.test", "b.test"}},
        DomainsCase{"CR LF", "a.test\r\nb.test\r\n", {"a.test", "b.test"}},
        DomainsCase{"CR", "a.test\rb.test\r", {"a.test", "b.test"}},
        DomainsCase{
            "mixed line ends and blank lines", "\r\n\na.test\r\r\n\nb.test", {"a.test", "b.test"}},
        DomainsCase{"duplicates collapse", "a.test\nA.test\nwww.a.test\na.test.\n", {"a.test"}},
        DomainsCase{
            "non-ASCII letters kept and lower-cased",
            "B\xC3\x9C"
            "CHER.example\n\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84\n",
            {"b\xC3\xBC"
             "cher.example",
             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"}},
        DomainsCase{"non-ASCII digits count as numbers", "x\xD9\xA3.test\n", {"x\xD9\xA3.test"}},
        DomainsCase{
            "a combining mark belongs to its letter", "cafe\xCC\x81.test\n", {"cafe\xCC\x81.test"}},
        DomainsCase{"a combining mark on a dot is not a dot", "x.\xCC\x81test.org\n", {}},
        DomainsCase{"a symbol is rejected", "a\xE2\x98\x83.test\n", {}},
        DomainsCase{"a no-break space is part of the token", "a.test\xC2\xA0\n", {}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Domains, InvalidUtf8CostsOnlyItsLine) {
    const std::string text = "good.test\nbad\xFF.test\nalso.good\r\nx\xC3.test\n"
                             "# comment \xC0\xAF\nlast.test";
    ListReport report;
    const auto set = ListFile::domains(text, &report);
    EXPECT_EQ(set.sorted(), (Names{"also.good", "good.test", "last.test"}));
    EXPECT_EQ(report.invalidLines, 3u);
    EXPECT_EQ(report.firstInvalid, (std::vector<std::size_t>{2, 4, 5}));
}

// The count covers all 25 bad lines, while the list of line numbers stops at maxLinesKept. As
// every line is bad, the n-th kept entry is line n, so the last one equals the limit.
TEST(Domains, ReportKeepsOnlyTheFirstLines) {
    std::string text;
    for (int i = 0; i < 25; ++i) {
        text += "x\xFF.test\n";
    }
    ListReport report;
    EXPECT_TRUE(ListFile::domains(text, &report).empty());
    EXPECT_EQ(report.invalidLines, 25u);
    EXPECT_EQ(report.firstInvalid.size(), ListReport::maxLinesKept);
    EXPECT_EQ(report.firstInvalid.back(), ListReport::maxLinesKept);
    // Without a report the same text parses the same.
    EXPECT_TRUE(ListFile::domains(text).empty());
}

// Looks up each name again after thousands of inserts, then asks for host5000, the first number
// past the loop, to show that a near miss is not found.
TEST(Domains, ManyNamesAllFound) {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "0.0.0.0 host" + std::to_string(i) + ".example.org\n";
    }
    const auto set = ListFile::domains(text);
    EXPECT_EQ(set.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        EXPECT_TRUE(set.contains("host" + std::to_string(i) + ".example.org"));
    }
    EXPECT_FALSE(set.contains("host5000.example.org"));
}

// A large list read in parts gives the same set and the same report as read
// whole, whatever its line ends, and parts never split a CR LF pair.
TEST(Domains, PartsGiveWhatTheWholeGives) {
    const char* ends[] = {"\n", "\r\n", "\r"};
    for (const char* end : ends) {
        std::string text;
        // The text is slightly over 3 MiB, so it can be cut into three parts of at least a
        // megabyte but not four.
        for (int i = 0; text.size() < (3u << 20) + 12345; ++i) {
            if (i % 20011 == 7) {
                // 0xFF never occurs in UTF-8, so these lines are reported. They come at i = 7,
                // 20018, 40029 and so on, far enough apart to fall in different parts.
                text += std::string("bad\xFF") + std::to_string(i) + ".test" + end; // dropped
            } else if (i % 5 == 0) {
                text += std::string("0.0.0.0 WWW.Host") + std::to_string(i) + ".example. # c" + end;
            } else {
                // From i = 90001 on, the names repeat earlier ones, for example host1.example.org.
                // The same name can then be in two parts, and join has to collapse it.
                text += "host" + std::to_string(i % 90000) + ".example.org" + end; // repeats
            }
        }
        ListReport whole;
        const DomainSet expected = ListFile::domains(text, &whole);
        ASSERT_GT(whole.invalidLines, 5u);
        for (std::size_t count : {1, 2, 64}) {
            const auto pieces = ListFile::parts(text, count);
            std::string joined;
            for (auto piece : pieces) {
                // A part starting with a line feed would mean that its CR went to the part before.
                // One line end would then count as two and shift the line numbers after it.
                EXPECT_FALSE(piece.starts_with("\n")) << "a CR LF pair was cut";
                joined += piece;
            }
            EXPECT_EQ(joined, text);
            // Only line feeds cut, and no part is under a megabyte.
            EXPECT_EQ(pieces.size(),
                      std::string_view(end) == "\r" ? 1 : std::min<std::size_t>(count, 3));
            // The parts are read separately but kept in text order. The joined report must still
            // number bad lines from the start of the whole text, not from the start of each part.
            std::vector<ListFile::DomainPart> read;
            for (auto piece : pieces) {
                read.push_back(ListFile::readPart(piece));
            }
            ListReport report;
            const DomainSet set = ListFile::join(read, &report);
            EXPECT_EQ(set, expected) << count;
            EXPECT_EQ(report.invalidLines, whole.invalidLines);
            EXPECT_EQ(report.firstInvalid, whole.firstInvalid);
        }
    }
    // Empty text gives one part, not none, even when four are asked for.
    EXPECT_EQ(ListFile::parts("", 4).size(), 1u);
}

const Bytes google{216, 239, 38, 120};
// The address 2001:4860:4802:32::78 in network byte order: the group "32" fills two bytes as 0x00
// 0x32, and "::" stands for the zeros before 0x78.
const Bytes youtubeV6{0x20, 0x01, 0x48, 0x60, 0x48, 0x02, 0x00, 0x32, 0, 0, 0, 0, 0, 0, 0, 0x78};

// One rewrite map text and the whole map it must give; an empty map means that no line was
// accepted.
struct MapCase {
    const char* what;
    std::string text;
    SafeSearchMap expected;
};

class MapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapTable, ReadsRewriteMaps) {
    EXPECT_EQ(ListFile::safeSearch(GetParam().text), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MapTable,
    ::testing::Values(
        MapCase{"host and v4",
                "www.google.com 216.239.38.120\n",
                {{"www.google.com", {google, std::nullopt}}}},
        MapCase{"host, v4 and v6",
                "www.youtube.com\t216.239.38.120  2001:4860:4802:32::78\n",
                {{"www.youtube.com", {google, youtubeV6}}}},
        MapCase{"a bad v6 leaves v4 only",
                "a.test 216.239.38.120 nonsense\n",
                {{"a.test", {google, std::nullopt}}}},
        MapCase{"tokens after the third ignored",
                "a.test 216.239.38.120 ::1 more words\n",
                {{"a.test", {google, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}}}},
        MapCase{"second token not IPv4", "a.test 2001:4860:4802:32::78 216.239.38.120\n", {}},
        MapCase{"one token", "a.test\n", {}},
        MapCase{"comments",
                "# map\na.test 216.239.38.120 # ::1\n#b.test 1.2.3.4\n",
                {{"a.test", {google, std::nullopt}}}},
        MapCase{"key lower-cased, nothing removed",
                "WWW.Bing.COM. 216.239.38.120\n",
                {{"www.bing.com.", {google, std::nullopt}}}},
        MapCase{"later line wins",
                "a.test 1.1.1.1 ::1\na.test 216.239.38.120\n",
                {{"a.test", {google, std::nullopt}}}},
        MapCase{"CR LF makes one single line", "a.test 216.239.38.120\r\nb.test 1.2.3.4\r\n", {}},
        MapCase{"CR alone does not end a line", "a.test 216.239.38.120\rb.test 1.2.3.4\n", {}},
        MapCase{
            "blank lines", "\n\na.test 216.239.38.120\n\n", {{"a.test", {google, std::nullopt}}}}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The good first line survives, and the dropped one is reported by its number, counted from 1.
TEST(SafeSearch, InvalidUtf8CostsOnlyItsLine) {
    ListReport report;
    const auto map = ListFile::safeSearch("a.test 216.239.38.120\nb\xFF.test 1.2.3.4\n", &report);
    EXPECT_EQ(map, (SafeSearchMap{{"a.test", {google, std::nullopt}}}));
    EXPECT_EQ(report.invalidLines, 1u);
    EXPECT_EQ(report.firstInvalid, (std::vector<std::size_t>{2}));
}

// Shared by the IPv4 and IPv6 tables; nullopt means that the text must be refused.
struct AddressCase {
    std::string text;
    std::optional<Bytes> expected;
};

class Ipv4Table : public ::testing::TestWithParam<AddressCase> {};
TEST_P(Ipv4Table, Reads) {
    EXPECT_EQ(ListFile::ipv4Bytes(GetParam().text), GetParam().expected);
}

// Empty pieces between dots are skipped, so "1..2.3.4" still has four numbers, while "..." has
// none. Leading zeros are allowed and read as decimal: "0000255" is 255. Signs, spaces, values
// above 255 and numbers too long for 64 bits are refused, so a huge number must not wrap round
// into range.
INSTANTIATE_TEST_SUITE_P(
    Lists, Ipv4Table,
    ::testing::Values(
        AddressCase{"1.2.3.4", Bytes{1, 2, 3, 4}}, AddressCase{"1.2.3.4.", Bytes{1, 2, 3, 4}},
        AddressCase{"1..2.3.4", Bytes{1, 2, 3, 4}}, AddressCase{".1.2.3.4", Bytes{1, 2, 3, 4}},
        AddressCase{"001.002.003.0000255", Bytes{1, 2, 3, 255}},
        AddressCase{"0.0.0.0", Bytes{0, 0, 0, 0}}, AddressCase{"1.2.3", std::nullopt},
        AddressCase{"1.2.3.4.5", std::nullopt}, AddressCase{"256.1.1.1", std::nullopt},
        AddressCase{"1.2.3.99999999999999999999", std::nullopt},
        AddressCase{"1.2.3.-4", std::nullopt}, AddressCase{"+1.2.3.4", std::nullopt},
        AddressCase{"1.2.3. 4", std::nullopt}, AddressCase{"a.b.c.d", std::nullopt},
        AddressCase{"", std::nullopt}, AddressCase{"...", std::nullopt}));

class Ipv6Table : public ::testing::TestWithParam<AddressCase> {};
TEST_P(Ipv6Table, Reads) {
    EXPECT_EQ(ListFile::ipv6Bytes(GetParam().text), GetParam().expected);
}

// A dotted IPv4 tail is accepted within an IPv6 address, but not alone. Zone suffixes such as
// "%lo" are refused. The last row passes its length of 8 explicitly to keep the embedded NUL; a
// reader that stopped there would see a valid "::1".
INSTANTIATE_TEST_SUITE_P(
    Lists, Ipv6Table,
    ::testing::Values(AddressCase{"::1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      AddressCase{"2001:4860:4802:32::78", youtubeV6},
                      AddressCase{"::ffff:1.2.3.4",
                                  Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}},
                      AddressCase{"1.2.3.4", std::nullopt}, AddressCase{"", std::nullopt},
                      AddressCase{"fe80::1%lo", std::nullopt},
                      AddressCase{"2001:db8:::1", std::nullopt},
                      AddressCase{std::string("::1\0junk", 8), std::nullopt}));

} // namespace
} // namespace steward::dns
