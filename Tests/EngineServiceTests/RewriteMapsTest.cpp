/*
 * Checks how safe-search and video map texts get new addresses, first through the library
 * functions alone and then through a real install in a sandbox. A map line holds a host, its
 * addresses and, after the #, the service whose addresses it borrows; mapServices collects those
 * services, withAddresses writes looked-up addresses into the lines. addressesText and
 * parseAddresses carry the same lookups between two processes as a text file. The sandbox tests
 * install first, keep a copy of the maps, then run the tool or a watchdog round and compare the
 * maps and the log with that copy.
 */
#include "lists/RewriteMaps.h"
#include "Sandbox.h"

using steward::engine::addressesText;
using steward::engine::HostAddresses;
using steward::engine::mapServices;
using steward::engine::parseAddresses;
using steward::engine::withAddresses;

namespace {

// Split at line ends this gives nine pieces, 0 to 8, the last one empty because the text ends in a
// newline. Pieces 1 to 3 are the lines a lookup can change. The others each miss something: a
// fixed host without a service, a comment that has a second #, an entry without an address, and
// one with two words where the service belongs.
const QByteArray kMap =
    "# Search engines\n"
    "www.google.com 216.239.38.120 2001:4860:4802:32::78 # forcesafesearch.google.com\n"
    "www.google.de\t216.239.38.120 # ForceSafeSearch.Google.com\n"
    "www.bing.com 204.79.197.220 # strict.bing.com\n"
    "www.fixed.test 192.0.2.1\n"
    "# a comment line # naming.nothing.test\n"
    "broken # not.an.entry.test\n"
    "odd 192.0.2.9 # two words\n";

// Two lines name the Google service in different letter case, yet it comes out once and in lower
// case, in the order of first appearance. The names in the comment, the broken entry and the
// two-word entry must not turn into lookups.
TEST(RewriteMaps, NamesTheServicesOfItsLines) {
    EXPECT_EQ(mapServices(kMap), (QStringList{QStringLiteral("forcesafesearch.google.com"),
                                              QStringLiteral("strict.bing.com")}));
}

struct RewriteCase {
    const char* name;
    // A service missing here was not found, so its lines stay byte for byte. In the pair, the
    // second list is optional: an empty list means there is no IPv6 address, while nullopt means
    // that nothing is known about one.
    std::map<QString, HostAddresses> found;
    QByteArray google, googleDe, bing;
};

// GoogleTest finds this by argument type and prints the case's name on failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, WritesWhatWasFoundAndKeepsTheRest) {
    const RewriteCase& c = GetParam();
    const QList<QByteArray> lines = withAddresses(kMap, c.found).split('\n');
    const QList<QByteArray> before = kMap.split('\n');
    // Has to be fatal, since the checks below index into the list and a lost line would put them
    // out of range.
    ASSERT_EQ(lines.size(), before.size());
    EXPECT_EQ(lines[1], c.google);
    EXPECT_EQ(lines[2], c.googleDe);
    EXPECT_EQ(lines[3], c.bing);
    // Index 8 is the empty piece after the last newline, so this also shows that the map still
    // ends in exactly one line end.
    for (int i : {0, 4, 5, 6, 7, 8}) {
        EXPECT_EQ(lines[i], before[i]) << i;
    }
}

const QString kGoogle = QStringLiteral("forcesafesearch.google.com");
const QString kBing = QStringLiteral("strict.bing.com");

INSTANTIATE_TEST_SUITE_P(
    Lookups, Rewrite,
    ::testing::Values(
        RewriteCase{"NothingFoundKeepsEveryLine",
                    {},
                    "www.google.com 216.239.38.120 2001:4860:4802:32::78 # "
                    "forcesafesearch.google.com",
                    "www.google.de\t216.239.38.120 # ForceSafeSearch.Google.com",
                    "www.bing.com 204.79.197.220 # strict.bing.com"},
        RewriteCase{"BothFamiliesFound",
                    {{kGoogle, {{"198.51.100.1", "198.51.100.2"}, QStringList{"2001:db8::1"}}},
                     {kBing, {{"198.51.100.3"}, QStringList{"2001:db8::3"}}}},
                    "www.google.com 198.51.100.1 2001:db8::1 # forcesafesearch.google.com",
                    "www.google.de 198.51.100.1 2001:db8::1 # forcesafesearch.google.com",
                    "www.bing.com 198.51.100.3 2001:db8::3 # strict.bing.com"},
        // The server said the service has no IPv6 address: none is written.
        RewriteCase{"NoIpv6AnyMore",
                    {{kGoogle, {{"198.51.100.1"}, QStringList{}}}},
                    "www.google.com 198.51.100.1 # forcesafesearch.google.com",
                    "www.google.de 198.51.100.1 # forcesafesearch.google.com",
                    "www.bing.com 204.79.197.220 # strict.bing.com"},
        // The IPv6 question went unanswered: the line's own address stays.
        RewriteCase{"Ipv6Unanswered",
                    {{kGoogle, {{"198.51.100.1"}, std::nullopt}}},
                    "www.google.com 198.51.100.1 2001:4860:4802:32::78 # "
                    "forcesafesearch.google.com",
                    "www.google.de 198.51.100.1 # forcesafesearch.google.com",
                    "www.bing.com 204.79.197.220 # strict.bing.com"}),
    [](const auto& info) { return std::string(info.param.name); });

// Installed in a sandbox root whose recorded server answers nothing: the
// maps keep their addresses, the log says why, and the next look is due in
// an hour; with --if-due nothing is asked before then.
TEST(RewriteMaps, ALookupThatFailsKeepsTheLastGoodMaps) {
    Sandbox box;
    ASSERT_EQ(box.installPartner("pw", QStringLiteral("adult")).status, 0);
    const QByteArray map = Sandbox::read(box.state(QStringLiteral("safesearch-map.txt")));
    const QByteArray video = Sandbox::read(box.state(QStringLiteral("youtube-restrict.txt")));
    // Shows that the map was really installed; two failed reads would otherwise compare as equal
    // further down.
    ASSERT_TRUE(map.contains("www.google.com 216.239.38.120"));
    // Nothing listens there: the question is refused at once.
    Sandbox::write(box.state(QStringLiteral("dns-original.txt")), "eth0\t127.0.0.9\n");
    const auto tool = [&](const QStringList& args) {
        return box.run(box.state(QStringLiteral("steward-engine-tool")),
                       QStringList{QStringLiteral("--root"), box.root(),
                                   QStringLiteral("rewrite-maps-refresh")} +
                           args);
    };
    // Without a flag the lookup runs at once. Finding nothing still ends in status 0, so the
    // outcome has to be read from the maps and the log.
    const auto r = tool({});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("safesearch-map.txt"))), map);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restrict.txt"))), video);
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("rewrite maps: no address for forcesafesearch.google.com, "
                             "strict.bing.com, safe.duckduckgo.com, "
                             "restrictmoderate.youtube.com from 127.0.0.9; their last good "
                             "addresses stay"))
        << log.toStdString();
    // The file holds the next due time in seconds since the epoch. A missing file would parse as 0
    // and miss the expected hour by far; the 60 seconds of slack cover the time the run takes.
    const qint64 due =
        Sandbox::read(box.state(QStringLiteral("lists/.rewrite-maps-due"))).trimmed().toLongLong();
    EXPECT_NEAR(double(due - QDateTime::currentSecsSinceEpoch()), 3600.0, 60.0);

    // The hour set by the run before has not passed, so the log must gain no further line about
    // the maps. A flag the tool doesn't know ends in status 2.
    ASSERT_EQ(tool({QStringLiteral("--if-due")}).status, 0);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("service.log"))).count("rewrite maps:"),
              log.count("rewrite maps:"));
    EXPECT_EQ(tool({QStringLiteral("--now")}).status, 2);
}

// What the network unit leaves reads back as it found it; anything else in
// the file refuses it whole.
TEST(RewriteMaps, TheNetworkUnitsFileReadsBackOrIsRefusedWhole) {
    const QStringList services{kGoogle, kBing, QStringLiteral("safe.duckduckgo.com")};
    const std::map<QString, HostAddresses> found{
        {kGoogle, {{"198.51.100.1"}, QStringList{"2001:db8::1"}}},
        {kBing, {{"198.51.100.3"}, QStringList{}}},
        {QStringLiteral("safe.duckduckgo.com"), {{"198.51.100.4"}, std::nullopt}}};
    // The lines come in the map's key order, not in that of services. The third word tells the
    // IPv6 cases apart: an address, "-" for an empty list, and no word at all for nullopt.
    const QByteArray text = addressesText(found);
    EXPECT_EQ(text, "forcesafesearch.google.com 198.51.100.1 2001:db8::1\n"
                    "safe.duckduckgo.com 198.51.100.4\n"
                    "strict.bing.com 198.51.100.3 -\n");
    const auto read = parseAddresses(text, services);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(addressesText(*read), text);
    // An empty file is well formed: it says that nothing was found, which is not the same as a
    // refusal.
    EXPECT_TRUE(parseAddresses("", services).has_value());

    // Apart from the first, every entry uses a service that is allowed, so it is the form that
    // gets it refused. The last two are a service listed twice and a service with no address.
    for (const QByteArray& bad : {
             QByteArray("other.example.com 198.51.100.1\n"),   // not a service of the maps
             QByteArray("strict.bing.com 198.51.100.1"),       // no line end
             QByteArray("strict.bing.com 198.51.1001\n"),      // not an IPv4 address
             QByteArray("strict.bing.com 2001:db8::1\n"),      // nor this
             QByteArray("strict.bing.com 198.51.100.1 x\n"),   // not an IPv6 address
             QByteArray("strict.bing.com 198.51.100.1 - -\n"), // a word too many
             QByteArray("strict.bing.com  198.51.100.1\n"),    // two spaces
             QByteArray("strict.bing.com 198.51.100.1\nstrict.bing.com 198.51.100.2\n"),
             QByteArray("strict.bing.com\n"),
         }) {
        EXPECT_FALSE(parseAddresses(bad, services).has_value()) << bad.toStdString();
    }
}

// Under systemd the network unit looks the services up; a watchdog round
// takes its file in as data: a new version rewrites the maps once, one out
// of form is refused (and said once), one behind a link is not read.
TEST(RewriteMaps, TheWatchdogTakesInTheNetworkUnitsAddresses) {
    Sandbox box;
    ASSERT_EQ(box.installPartner("pw", QStringLiteral("adult")).status, 0);
    const QString unit = box.root() + QStringLiteral("/var/lib/private/steward-network");
    ASSERT_TRUE(QDir().mkpath(unit));
    const QString file = unit + QStringLiteral("/rewrite-addresses.txt");
    const auto map = [&] { return Sandbox::read(box.state(QStringLiteral("safesearch-map.txt"))); };
    const auto video = [&] {
        return Sandbox::read(box.state(QStringLiteral("youtube-restrict.txt")));
    };
    // Counts over the whole log, so a refusal repeated in a later round would show up as 2.
    const auto refusals = [&] {
        return Sandbox::read(box.state(QStringLiteral("service.log")))
            .count("the network unit's addresses aren't in their form");
    };

    // Only two services are listed. The Bing line must therefore keep its address, and the "-"
    // leaves the video line with IPv4 alone.
    Sandbox::write(file, "forcesafesearch.google.com 198.51.100.20 2001:db8::20\n"
                         "restrictmoderate.youtube.com 198.51.100.23 -\n");
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_TRUE(map().contains(
        "\nwww.google.com 198.51.100.20 2001:db8::20 # forcesafesearch.google.com\n"));
    EXPECT_TRUE(map().contains("\nwww.bing.com 204.79.197.220 # strict.bing.com\n"));
    EXPECT_TRUE(
        video().contains("\nwww.youtube.com 198.51.100.23 # restrictmoderate.youtube.com\n"));
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log")))
                    .contains("rewrite maps: no address for strict.bing.com, "
                              "safe.duckduckgo.com from the network unit"));

    const QByteArray good = map();
    Sandbox::write(file, "forcesafesearch.google.com 198.51.100.66\nevil.example.net 10.0.0.1\n");
    // Two rounds see the same refused file, and the count of 1 below shows that the second one
    // stays silent.
    ASSERT_EQ(box.tick().status, 0);
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(map(), good);
    EXPECT_EQ(refusals(), 1);

    QFile::remove(file);
    Sandbox::write(box.home() + QStringLiteral("/elsewhere"),
                   "forcesafesearch.google.com 198.51.100.77\n");
    ASSERT_TRUE(QFile::link(box.home() + QStringLiteral("/elsewhere"), file));
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(map(), good);
}

} // namespace
