#include "Sandbox.h"

#include "StewardDNSCore/FilterPolicy.h"
#include "StewardDNSCore/ListFile.h"

using namespace steward::dns;

namespace {

bool on(const Sandbox& box, const char* name) {
    return Sandbox::read(box.state(QString::fromLatin1(name))).trimmed() == "on";
}

std::string text(const Sandbox& box, const char* name) {
    return Sandbox::read(box.state(QString::fromLatin1(name))).toStdString();
}

// The policy the DNS daemon builds from the state folder the service wrote.
FilterPolicy policyOf(const Sandbox& box) {
    FilterPolicy policy;
    policy.content = ListFile::domains(text(box, "master-blocklist.txt"));
    if (on(box, "adblock.state")) {
        policy.ads = ListFile::domains(text(box, "ad-blocklist.txt"));
    }
    policy.exceptions = ListFile::domains(text(box, "exceptions.txt"));
    if (on(box, "safesearch.state")) {
        std::string maps = text(box, "safesearch-map.txt");
        if (on(box, "youtube-restricted.state")) {
            maps += "\n" + text(box, "youtube-restrict.txt");
        }
        policy.safeSearch = ListFile::safeSearch(maps);
    }
    return policy;
}

} // namespace

TEST(DaemonListsTest, TheDaemonReadsWhatTheServiceWrites) {
    Sandbox box;
    Sandbox::write(box.additions(), "# Steward blocklist\nmy-own.test\n");
    ASSERT_EQ(box.installPartner("pw", QStringLiteral("gambling,social")).status, 0);

    FilterPolicy policy = policyOf(box);
    // Every line of the content list is one domain the daemon blocks.
    EXPECT_EQ(policy.content.size(),
              size_t(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))).count('\n')));
    for (const char* name : {"casino-royale.example", "www.friendbook.example", "cdn.my-own.test",
                             "adult-site.example"}) {
        EXPECT_EQ(policy.decide(name).kind, Decision::Kind::content) << name;
    }
    EXPECT_EQ(policy.decide("help.adult-site.example").kind, Decision::Kind::allow);
    EXPECT_EQ(policy.decide("daily-hoax.example").kind, Decision::Kind::allow); // not chosen
    EXPECT_EQ(policy.decide("ads.example.com").kind, Decision::Kind::allow);    // ads off
    EXPECT_EQ(policy.decide("www.search.example").kind, Decision::Kind::allow); // SafeSearch off

    ASSERT_EQ(box.script(QStringLiteral("steward-adblock.sh"), {QStringLiteral("on")}).status, 0);
    ASSERT_EQ(box.script(QStringLiteral("steward-safesearch.sh"), {QStringLiteral("on")}).status,
              0);
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D")),
                   "action=youtube-comments\nvalue=off\n");
    ASSERT_EQ(box.tick().status, 0);
    policy = policyOf(box);
    EXPECT_EQ(policy.decide("ads.example.com").kind, Decision::Kind::ad);
    EXPECT_EQ(policy.decide("pixel.analytics.test").kind, Decision::Kind::ad);
    const Decision search = policy.decide("www.search.example");
    ASSERT_EQ(search.kind, Decision::Kind::safeSearch);
    EXPECT_EQ(search.rewrite.v4, (Bytes{192, 0, 2, 80}));
    EXPECT_TRUE(search.rewrite.v6.has_value());
    EXPECT_EQ(policy.decide("m.videos.example").kind, Decision::Kind::safeSearch);
}
