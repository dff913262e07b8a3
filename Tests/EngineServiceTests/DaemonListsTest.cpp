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
    // None ship; one here shows the daemon reads them.
    Sandbox::write(box.state(QStringLiteral("exceptions.txt")), "help.adult-site.example\n");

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
    EXPECT_EQ(policy.decide("www.google.com").kind, Decision::Kind::allow);     // SafeSearch off

    ASSERT_EQ(box.tool({QStringLiteral("switch"), QStringLiteral("adblock"), QStringLiteral("on")})
                  .status,
              0);
    ASSERT_EQ(
        box.tool({QStringLiteral("switch"), QStringLiteral("safesearch"), QStringLiteral("on")})
            .status,
        0);
    Sandbox::write(box.state(QStringLiteral("inbox/0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D")),
                   "action=youtube-comments\nvalue=off\n");
    ASSERT_EQ(box.tick().status, 0);
    policy = policyOf(box);
    EXPECT_EQ(policy.decide("ads.example.com").kind, Decision::Kind::ad);
    EXPECT_EQ(policy.decide("pixel.analytics.test").kind, Decision::Kind::ad);
    // The search engines' and the video site's own names go to their
    // filtered services, at the addresses the release knew (a sandbox never
    // looks them up: its recorded servers are this machine's).
    const struct {
        const char* host;
        Bytes v4;
        bool v6;
    } rewrites[] = {
        {"www.google.com", {216, 239, 38, 120}, true},
        {"www.google.co.uk", {216, 239, 38, 120}, true},
        {"www.bing.com", {204, 79, 197, 220}, false},
        {"duckduckgo.com", {52, 250, 42, 157}, false},
        {"www.duckduckgo.com", {52, 250, 42, 157}, false},
        {"www.youtube.com", {216, 239, 38, 119}, true},
        {"m.youtube.com", {216, 239, 38, 119}, true},
        {"youtubei.googleapis.com", {216, 239, 38, 119}, true},
        {"youtube.googleapis.com", {216, 239, 38, 119}, true},
        {"www.youtube-nocookie.com", {216, 239, 38, 119}, true},
    };
    for (const auto& r : rewrites) {
        const Decision d = policy.decide(r.host);
        ASSERT_EQ(d.kind, Decision::Kind::safeSearch) << r.host;
        EXPECT_EQ(d.rewrite.v4, r.v4) << r.host;
        EXPECT_EQ(d.rewrite.v6.has_value(), r.v6) << r.host;
    }
    // Only the exact names: the rest of the sites resolve as they are.
    EXPECT_EQ(policy.decide("mail.google.com").kind, Decision::Kind::allow);
    EXPECT_EQ(policy.decide("google.com").kind, Decision::Kind::allow);
}

// What the engine folder ships is this system's own data: no name of the
// tests' own fixtures in the exceptions or the two rewrite maps.
TEST(DaemonListsTest, TheShippedMapsAndExceptionsHoldNoFixtureNames) {
    for (const char* name : {"exceptions.txt", "safesearch-map.txt", "youtube-restrict.txt"}) {
        const QByteArray text = Sandbox::read(QStringLiteral(STEWARD_TEST_ENGINE_DIR "/lists/") +
                                              QString::fromLatin1(name));
        ASSERT_FALSE(text.isEmpty()) << name;
        for (const char* fixture : {".example", ".test", "192.0.2.", "2001:db8:"}) {
            EXPECT_FALSE(text.contains(fixture)) << name << " holds " << fixture;
        }
    }
}
