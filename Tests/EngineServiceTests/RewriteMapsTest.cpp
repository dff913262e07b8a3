#include "RewriteMaps.h"
#include "Sandbox.h"

using steward::engine::HostAddresses;
using steward::engine::mapServices;
using steward::engine::withAddresses;

namespace {

const QByteArray kMap =
    "# Search engines\n"
    "www.google.com 216.239.38.120 2001:4860:4802:32::78 # forcesafesearch.google.com\n"
    "www.google.de\t216.239.38.120 # ForceSafeSearch.Google.com\n"
    "www.bing.com 204.79.197.220 # strict.bing.com\n"
    "www.fixed.test 192.0.2.1\n"
    "# a comment line # naming.nothing.test\n"
    "broken # not.an.entry.test\n"
    "odd 192.0.2.9 # two words\n";

TEST(RewriteMaps, NamesTheServicesOfItsLines) {
    EXPECT_EQ(mapServices(kMap), (QStringList{QStringLiteral("forcesafesearch.google.com"),
                                              QStringLiteral("strict.bing.com")}));
}

struct RewriteCase {
    const char* name;
    std::map<QString, HostAddresses> found;
    QByteArray google, googleDe, bing;
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, WritesWhatWasFoundAndKeepsTheRest) {
    const RewriteCase& c = GetParam();
    const QList<QByteArray> lines = withAddresses(kMap, c.found).split('\n');
    const QList<QByteArray> before = kMap.split('\n');
    ASSERT_EQ(lines.size(), before.size());
    EXPECT_EQ(lines[1], c.google);
    EXPECT_EQ(lines[2], c.googleDe);
    EXPECT_EQ(lines[3], c.bing);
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
    ASSERT_TRUE(map.contains("www.google.com 216.239.38.120"));
    // Nothing listens there: the question is refused at once.
    Sandbox::write(box.state(QStringLiteral("dns-original.txt")), "eth0\t127.0.0.9\n");
    const auto tool = [&](const QStringList& args) {
        return box.run(box.state(QStringLiteral("steward-engine-tool")),
                       QStringList{QStringLiteral("--root"), box.root(),
                                   QStringLiteral("rewrite-maps-refresh")} +
                           args);
    };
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
    const qint64 due =
        Sandbox::read(box.state(QStringLiteral("lists/.rewrite-maps-due"))).trimmed().toLongLong();
    EXPECT_NEAR(double(due - QDateTime::currentSecsSinceEpoch()), 3600.0, 60.0);

    ASSERT_EQ(tool({QStringLiteral("--if-due")}).status, 0);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("service.log"))).count("rewrite maps:"),
              log.count("rewrite maps:"));
    EXPECT_EQ(tool({QStringLiteral("--now")}).status, 2);
}

} // namespace
