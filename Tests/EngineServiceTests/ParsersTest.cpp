/*
 * Hands fixed bytes to the engine's parsing functions and compares what they return, covering app
 * requests, request names, domain lists, the block in the hosts file and the server address. The
 * request parser answers with a variant, either a Request or a Refusal, and is driven by a table
 * of cases. The hosts tests chain their calls, feeding the result of one into the next to show
 * that adding the block twice changes nothing and that removing it undoes the addition.
 */
#include "lists/Lists.h"
#include "relay/Relay.h"
#include "relay/Requests.h"
#include "state/Files.h"

#include <gtest/gtest.h>

using namespace steward::engine;

namespace {

// One request file and the expected answer. Refused cases leave the last three members empty,
// since nothing compares them.
struct RequestCase {
    const char* name;
    QByteArray bytes;
    bool accepted;
    QString action;
    // A list of pairs and not a map, so the order of the fields counts. The action and the reason
    // are kept out of it.
    QList<QPair<QString, QString>> fields;
    // Empty when no reason was given or when nothing of it is left after cleaning.
    std::optional<QString> reason;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ParseRequestTest, AcceptsExactlyTheAppsRequests) {
    const auto& c = GetParam();
    const auto parsed = parseRequest(c.bytes);
    if (!c.accepted) {
        // Only the refusal itself is checked, not its wording. The return is needed because
        // std::get<Request> would throw on a Refusal.
        EXPECT_TRUE(std::holds_alternative<Refusal>(parsed));
        return;
    }
    // The streamed part is evaluated only when the assertion fails. On an accepted request
    // std::get<Refusal> would throw.
    ASSERT_TRUE(std::holds_alternative<Request>(parsed))
        << std::get<Refusal>(parsed).why.toStdString();
    const auto& request = std::get<Request>(parsed);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.fields, c.fields);
    EXPECT_EQ(request.reason, c.reason);
}

using F = QList<QPair<QString, QString>>;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRequestTest,
    ::testing::Values(
        RequestCase{"Comments", "action=youtube-comments\nvalue=on\n", true,
                    QStringLiteral("youtube-comments"),
                    F{{QStringLiteral("value"), QStringLiteral("on")}}, std::nullopt},
        RequestCase{"ReportSplitsAtTheFirstEquals",
                    "action=report-site\ndomain=WWW.Site.test\nsource=desktop-app\nreason=a=b=c\n",
                    true, QStringLiteral("report-site"),
                    F{{QStringLiteral("domain"), QStringLiteral("site.test")},
                      {QStringLiteral("source"), QStringLiteral("desktop-app")}},
                    QStringLiteral("a=b=c")},
        RequestCase{"PauseWithUnicodeReason",
                    "action=request-pause\nreason=\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 "
                    "s\xC3\xBC\xC3\x9F\n",
                    true, QStringLiteral("request-pause"), F{},
                    QStringLiteral("👨‍👩 süß")},
        RequestCase{"ReasonLosesControlCharacters",
                    "action=request-pause\nreason=a\x1b[31mred\x07\x7f\xc2\x9b\tend\n", true,
                    QStringLiteral("request-pause"), F{}, QStringLiteral("a[31mred end")},
        RequestCase{"ReportFieldsLoseControlCharacters",
                    "action=report-site\ndomain=site.test\nsource=app\x1b]0;x\x07\nreason=\x1b\n",
                    true, QStringLiteral("report-site"),
                    F{{QStringLiteral("domain"), QStringLiteral("site.test")},
                      {QStringLiteral("source"), QStringLiteral("app]0;x")}},
                    std::nullopt},
        RequestCase{"EmptyReasonIsNone", "action=request-remove\nreason=\n", true,
                    QStringLiteral("request-remove"), F{}, std::nullopt},
        RequestCase{"Resume", "action=resume\n", true, QStringLiteral("resume"), F{}, std::nullopt},
        RequestCase{"Cancel", "action=cancel-request\n", true, QStringLiteral("cancel-request"),
                    F{}, std::nullopt},
        RequestCase{"Empty", "", false, {}, {}, {}},
        RequestCase{"UnknownAction", "action=uninstall\n", false, {}, {}, {}},
        RequestCase{"ActionInOtherCase", "action=Resume\n", false, {}, {}, {}},
        RequestCase{"ActionNotFirst", "value=on\naction=youtube-comments\n", false, {}, {}, {}},
        RequestCase{"SecondAction", "action=resume\naction=request-remove\n", false, {}, {}, {}},
        RequestCase{"ReasonWhereNoneIsTaken", "action=resume\nreason=x\n", false, {}, {}, {}},
        RequestCase{"TwoReasons", "action=request-pause\nreason=a\nreason=b\n", false, {}, {}, {}},
        RequestCase{
            "KeyTwice", "action=youtube-comments\nvalue=on\nvalue=off\n", false, {}, {}, {}},
        RequestCase{
            "ValueNeitherOnNorOff", "action=youtube-comments\nvalue=yes\n", false, {}, {}, {}},
        RequestCase{"ReportOfNoDomain",
                    "action=report-site\ndomain=not a domain\nsource=desktop-app\n",
                    false,
                    {},
                    {},
                    {}},
        RequestCase{"EmptyLine", "action=resume\n\n", false, {}, {}, {}},
        RequestCase{"EmptyKey", "action=request-pause\n=x\n", false, {}, {}, {}},
        RequestCase{"CarriageReturn", "action=resume\r\n", false, {}, {}, {}},
        RequestCase{"ByteOrderMark",
                    "\xEF\xBB\xBF"
                    "action=resume\n",
                    false,
                    {},
                    {},
                    {}},
        RequestCase{"TooLarge",
                    "action=request-pause\nreason=" + QByteArray(kRequestCap, 'x') + "\n",
                    false,
                    {},
                    {},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestNameTest, OnlyUpperCaseUuids) {
    // The accepted form is 8-4-4-4-12 upper-case hexadecimal digits with dashes between, and
    // nothing before or after.
    EXPECT_TRUE(isRequestName("0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D"));
    // In order: lower case, one digit short, a suffix, a digit where the first dash belongs, and a
    // path. The last two have the right length of 36 characters, so a check of the length alone
    // would let them through.
    for (const QByteArray& name : {QByteArray("0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d"),
                                   QByteArray("0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5"),
                                   QByteArray("0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D.tmp"),
                                   QByteArray("0A1B2C3D04E5F-4A6B-8C7D-0E1F2A3B4C5D"),
                                   QByteArray("../../../../etc/passwd-0000000000000")}) {
        EXPECT_FALSE(isRequestName(name)) << name.toStdString();
    }
}

TEST(ListDomainsTest, ReadsTheDaemonsGrammar) {
    // The input mixes accepted and ignored lines, so each ignored one also shows that reading goes
    // on after it.
    const QByteArray text = "# comment\n"
                            "plain.example\n"
                            "0.0.0.0 hosts-line.example\n"
                            "www.WWW-Dropped.Example.\n"
                            "trailing.example # note\r\n"
                            "127.0.0.1\n"
                            "localhost\n"
                            "www.single\n"
                            "bad*char.example\n"
                            ".leading.example\n"
                            "\tunder_score-ok.example\t\n";
    EXPECT_EQ(
        listDomains(text),
        (QStringList{QStringLiteral("plain.example"), QStringLiteral("hosts-line.example"),
                     QStringLiteral("www-dropped.example"), QStringLiteral("trailing.example"),
                     QStringLiteral("under_score-ok.example")}));
}

TEST(AdditionDomainsTest, UsesTheAppsDomainRule) {
    EXPECT_EQ(additionDomains("# Steward blocklist \xE2\x80\x94 "
                              "header\nhttps://www.Site.test/path\n  x.test # c\nnope\n"),
              (QStringList{QStringLiteral("site.test"), QStringLiteral("x.test")}));
    EXPECT_TRUE(
        additionDomains("a.test\n\xff\n").isEmpty()); // not UTF-8: absent, as the app reads it
    // The optional second argument collects entries that were refused, so a caller can report
    // them. The address comes back without its carriage return.
    QStringList dropped;
    EXPECT_EQ(additionDomains("site.test\r\n10.0.0.1\r\n", &dropped),
              QStringList{QStringLiteral("site.test")});
    EXPECT_EQ(dropped, QStringList{QStringLiteral("10.0.0.1")});
}

TEST(HostsBlockTest, ReplacesOnlyItsOwnBlock) {
    // The old block sits between two foreign lines, which shows whether both sides of it are kept.
    const QByteArray original =
        "127.0.0.1 localhost\n# STEWARD START old\n127.0.0.1 old.test\n# STEWARD END\n::1 ip6\n";
    const QByteArray once =
        hostsWithBlock(original, {QStringLiteral("b.test"), QStringLiteral("a.test")});
    EXPECT_EQ(
        once,
        "127.0.0.1 localhost\n::1 ip6\n" + kHostsStart +
            "\n127.0.0.1 a.test\n127.0.0.1 www.a.test\n127.0.0.1 b.test\n127.0.0.1 www.b.test\n" +
            kHostsEnd + "\n");
    // The same domains in another order give the same bytes, so the text can be compared to see
    // whether anything changed.
    EXPECT_EQ(hostsWithBlock(once, {QStringLiteral("a.test"), QStringLiteral("b.test")}), once);
    EXPECT_EQ(hostsWithoutBlock(once), "127.0.0.1 localhost\n::1 ip6\n");
    // With no domains the two marker lines are still written.
    EXPECT_EQ(hostsWithBlock("", {}), kHostsStart + "\n" + kHostsEnd + "\n");
}

// Taking the block out gives back the file byte for byte, whatever its
// last line looks like.
TEST(HostsBlockTest, RemovalGivesBackTheBytesThereWere) {
    const struct {
        const char* name;
        QByteArray hosts;
    } cases[] = {
        {"ends with a line feed", "127.0.0.1 localhost\n::1 ip6\n"},
        {"last line without a line feed", "127.0.0.1 localhost\n10.0.0.9 printer"},
        {"empty", ""},
        {"blank lines and CRLF", "127.0.0.1 localhost\r\n\n\n"},
    };
    // Each file goes through adding, comparing, removing and adding again, always starting from
    // its own original bytes.
    for (const auto& c : cases) {
        const QByteArray with = hostsWithBlock(c.hosts, {QStringLiteral("a.test")});
        EXPECT_TRUE(with.contains("127.0.0.1 a.test\n")) << c.name;
        // The block taken out on its own must not depend on the text around it, so it is compared
        // with the block made from an empty file.
        EXPECT_EQ(hostsBlock(with), hostsBlock(hostsWithBlock({}, {QStringLiteral("a.test")})))
            << c.name;
        EXPECT_EQ(hostsWithoutBlock(with), c.hosts) << c.name;
        EXPECT_EQ(hostsWithBlock(with, {QStringLiteral("a.test")}), with) << c.name;
    }
}

// The relay talks to https servers anywhere and to plain http on this machine
// only; the base keeps no trailing slash.
TEST(BackendUrl, OnlyHttpsOrLoopbackServersAreAccepted) {
    struct Case {
        const char* url;
        // The address as it should be returned, or nothing when it must be refused.
        std::optional<const char*> base;
    };
    const Case cases[] = {
        {"https://project.example.co", "https://project.example.co"},
        {"https://project.example.co/", "https://project.example.co"},
        {"http://127.0.0.1:47800", "http://127.0.0.1:47800"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:47800", "http://[::1]:47800"},
        {"http://example.com", std::nullopt},
        {"http://192.168.1.10:47800", std::nullopt},
        {"http://127.0.0.1:80@evil.example", std::nullopt},
        {"http://127.0.0.300", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"https://a.example/\"\nheader = x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the address to every failure in this round, including the fatal one, which has no
        // message of its own.
        SCOPED_TRACE(c.url);
        const auto base = checkedBackendUrl(QString::fromUtf8(c.url));
        // Fatal, because *c.base below may only be read when both sides hold a value.
        ASSERT_EQ(base.has_value(), c.base.has_value());
        if (base) {
            // Turned into a std::string so that the characters are compared and not two pointers.
            EXPECT_EQ(base->toStdString(), *c.base);
        }
    }
}

} // namespace
