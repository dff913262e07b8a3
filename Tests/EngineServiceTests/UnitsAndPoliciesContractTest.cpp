/*
 * Holds the installed systemd units, the Firefox policies and the polkit policy to what the
 * outside programs that read them expect. The unit tests hand the files to systemd-analyze and
 * compare its exposure scores with fixed limits; they skip where that program is missing. The
 * Firefox tests install over an existing policies file, look at the result, then go through
 * removal and compare with the start. The polkit test parses the policy file and matches its
 * actions with the verbs the helper knows.
 */
#include "InstalledService.h"

#include "Admin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <limits>

using namespace steward;
using namespace steward::test;

namespace {

// What an installed unit may still do, as systemd scores it ("Overall
// exposure level"); not a number when systemd gives no score.
double unitExposure(const Sandbox& box, const QString& analyze, const QString& unit) {
    // With --offline=true the unit file at the given path is rated, so nothing has to be loaded or
    // running.
    const auto r = box.run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"),
                                     box.root() + QStringLiteral("/etc/systemd/system/") + unit});
    // The unit's name is skipped up to the colon and only the number is captured: "Overall
    // exposure level for steward-dns.service: 2.5 OK" gives 2.5.
    const auto match =
        QRegularExpression(QStringLiteral("Overall exposure level for [^:]+: ([0-9.]+)"))
            .match(QString::fromUtf8(r.out));
    EXPECT_TRUE(match.hasMatch()) << describe(r);
    // Every ordered comparison with NaN is false, so EXPECT_LE fails when there is no score. A
    // fallback of 0 would pass every limit instead.
    return match.hasMatch() ? match.captured(1).toDouble()
                            : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TEST_F(InstalledTest, UnitFilesPassSystemdsOwnCheck) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "systemd-analyze isn't installed (package systemd)";
    }
    const QString units = box.root() + QStringLiteral("/etc/systemd/system/");
    // Stops with a plain message when the filter program did not reach the state folder, before
    // systemd is asked about its unit.
    ASSERT_TRUE(Sandbox::exists(box.state(QStringLiteral("steward-dns"))))
        << "the engine folder has no steward-dns";
    const auto r =
        box.run(analyze, {QStringLiteral("verify"), units + QStringLiteral("steward-dns.service"),
                          units + QStringLiteral("steward-apps.service"),
                          units + QStringLiteral("steward-watchdog.service"),
                          units + QStringLiteral("steward-blockpage.service"),
                          units + QStringLiteral("steward-signer.service"),
                          units + QStringLiteral("steward-network.service")});
    EXPECT_EQ(r.status, 0) << describe(r);
    // Warnings can appear even when the exit status is 0, and they may concern other units of the
    // host. Only output that mentions steward counts as a failure.
    EXPECT_FALSE(r.err.contains("steward")) << describe(r);

    // What each unit may still do, as systemd scores it: the root watchdog
    // keeps only what guarding the machine needs, the network unit, the
    // filter and the signer hold no right at all.
    const struct {
        const char* unit;
        // Highest score allowed, the limit itself included. systemd rates from 0 to 10 and lower
        // means less exposed, so tightening a unit never breaks this test, while loosening one
        // may.
        double most;
    } limits[] = {
        {"steward-dns.service", 3.0},
        {"steward-signer.service", 1.7},
        {"steward-network.service", 3.0},
        {"steward-watchdog.service", 5.0},
    };
    for (const auto& limit : limits) {
        EXPECT_LE(unitExposure(box, analyze, QString::fromLatin1(limit.unit)), limit.most)
            << limit.unit;
    }
}

// The block page faces every browser on the machine: it is fenced in at
// least as tightly as the DNS filter, by systemd's own measure.
TEST_F(InstalledTest, TheBlockPageUnitIsFencedInAtLeastAsTightlyAsTheFilter) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "systemd-analyze isn't installed (package systemd)";
    }
    const double page = unitExposure(box, analyze, QStringLiteral("steward-blockpage.service"));
    EXPECT_LE(page, 1.7);
    // Beside the fixed limit the page is tied to the filter's score: a page at 1.6 meets the 1.7
    // above, but fails here once the filter scores 1.5.
    EXPECT_LE(page, unitExposure(box, analyze, QStringLiteral("steward-dns.service")));
    const QString units = box.root() + QStringLiteral("/etc/systemd/system/");
    const QByteArray unit = Sandbox::read(units + QStringLiteral("steward-blockpage.service"));
    // The line feeds on both sides make this match the whole line, so a second capability added
    // behind the first would fail, as would a commented-out line.
    EXPECT_TRUE(unit.contains("\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"));
    EXPECT_TRUE(unit.contains("\nUser=steward-blockpage\n"));
}

// Firefox's policies are the machine owner's too: ours are merged in, and
// the removal leaves the file exactly as it was.
TEST(BrowserPoliciesTest, FirefoxsOwnPoliciesAreKeptAndPutBackAsTheyWere) {
    Sandbox box;
    const QString firefox = box.root() + QStringLiteral("/etc/firefox/policies/policies.json");
    // One policy of each kind: a setting that must pass through untouched, one that the
    // installation takes over, and a list that it extends.
    const QJsonObject before = QJsonDocument::fromJson(R"({"policies": {
        "DisableTelemetry": true,
        "DNSOverHTTPS": {"Enabled": true, "ProviderURL": "https://doh.example/dns-query"},
        "Certificates": {"Install": ["/usr/local/share/company.crt"]}}})")
                                   .object();
    Sandbox::write(firefox, QJsonDocument(before).toJson());
    const auto installed = box.installPartner("pw");
    ASSERT_EQ(installed.status, 0) << describe(installed);

    const QJsonObject merged =
        QJsonDocument::fromJson(Sandbox::read(firefox)).object().value("policies").toObject();
    EXPECT_EQ(merged.value("DisableTelemetry"), QJsonValue(true));
    // The whole object is compared, so the owner's ProviderURL must be gone while ours is in
    // force, not just Enabled turned off.
    EXPECT_EQ(merged.value("DNSOverHTTPS").toObject(),
              (QJsonObject{{"Enabled", false}, {"Locked", true}}));
    // Order counts in a JSON array: the owner's certificate stays first and ours follows. Our path
    // is the one on a real machine, without the sandbox root in front.
    EXPECT_EQ(merged.value("Certificates").toObject().value("Install").toArray(),
              (QJsonArray{"/usr/local/share/company.crt", "/var/lib/steward/ca/steward-ca.crt"}));

    // Removal goes in this order: a request file placed in the inbox, a watchdog round, then the
    // approval.
    Sandbox::write(box.state(QStringLiteral("inbox/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")),
                   "action=request-remove\nreason=done\n");
    ASSERT_EQ(box.tick().status, 0);
    const auto removed = box.tool({QStringLiteral("approve")});
    ASSERT_EQ(removed.status, 0) << describe(removed);
    // Compared as parsed objects, so spacing and key order don't matter here; the next test
    // compares bytes.
    EXPECT_EQ(QJsonDocument::fromJson(Sandbox::read(firefox)).object(), before);
}

// A policies file Firefox couldn't read either is set aside, not lost, and
// comes back on removal byte for byte.
TEST(BrowserPoliciesTest, AnUnreadableFirefoxFileIsSetAsideAndPutBack) {
    Sandbox box;
    const QString firefox = box.root() + QStringLiteral("/etc/firefox/policies/policies.json");
    // Cut off in the middle of "true" with the braces still open, so it cannot be parsed and there
    // is nothing to merge with.
    const QByteArray broken = "{\"policies\": {\"DisableTelemetry\": tru\n";
    Sandbox::write(firefox, broken);
    const auto installed = box.installPartner("pw");
    ASSERT_EQ(installed.status, 0) << describe(installed);
    // A policies file with our lock stands in its place, while the owner's bytes wait beside it
    // under the longer name.
    EXPECT_TRUE(Sandbox::read(firefox).contains("\"Locked\": true"));
    EXPECT_EQ(Sandbox::read(firefox + QStringLiteral(".steward-unreadable")), broken);

    Sandbox::write(box.state(QStringLiteral("inbox/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")),
                   "action=request-remove\nreason=done\n");
    ASSERT_EQ(box.tick().status, 0);
    const auto removed = box.tool({QStringLiteral("approve")});
    ASSERT_EQ(removed.status, 0) << describe(removed);
    EXPECT_EQ(Sandbox::read(firefox), broken);
    EXPECT_FALSE(Sandbox::exists(firefox + QStringLiteral(".steward-unreadable")));
}

// pkexec picks the action by the helper's path and its first argument: each
// verb has an action of its own that asks for the administrator's password
// every time and says what that verb does.
TEST(AdministratorHelperTest, PolicyHasAnActionPerVerbNamingTheInstalledHelper) {
    QFile file(QStringLiteral(STEWARD_TEST_POLKIT_POLICY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    struct Action {
        QString path, verb, message;
        QStringList defaults;
    };
    QList<Action> actions;
    // Each action element opens a new entry, and the elements after it fill the last entry until
    // the next action begins. atEnd() is also true after a parse error, which is why hasError() is
    // checked behind the loop.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = xml.name().toString();
        if (name == QLatin1String("action")) {
            actions.append(Action{});
        } else if (actions.isEmpty()) {
            // Elements ahead of the first action are passed over; last() must not be called on an
            // empty list.
            continue;
        } else if (name == QLatin1String("annotate")) {
            // The attribute has to be read first: readElementText() moves the reader on to the end
            // tag, where the attributes are no longer available.
            const QString key = xml.attributes().value(QStringLiteral("key")).toString();
            const QString value = xml.readElementText();
            if (key == QLatin1String("org.freedesktop.policykit.exec.path")) {
                actions.last().path = value;
            } else if (key == QLatin1String("org.freedesktop.policykit.exec.argv1")) {
                actions.last().verb = value;
            }
        } else if (name.startsWith(QLatin1String("allow_"))) {
            actions.last().defaults.append(xml.readElementText());
        } else if (name == QLatin1String("message")) {
            actions.last().message = xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    QStringList verbs;
    for (const Action& action : actions) {
        SCOPED_TRACE(action.verb.toStdString());
        verbs.append(action.verb);
        EXPECT_EQ(action.path, QStringLiteral(STEWARD_TEST_ADMIN_HELPER));
        // Exactly three defaults, each plain auth_admin. The variant auth_admin_keep would
        // remember the password for a while and so fails this comparison.
        EXPECT_EQ(action.defaults, QStringList(3, QStringLiteral("auth_admin")));
        EXPECT_TRUE(action.message.startsWith(QStringLiteral("Steward needs your administrator")));
    }
    QStringList known;
    for (const std::string& verb : steward::engine::admin::verbs()) {
        known.append(QString::fromStdString(verb));
    }
    // Lists are compared in order, so a verb without an action, an action without a verb, a
    // duplicate or a different sequence all fail.
    EXPECT_EQ(verbs, known);
    // value(0) gives an empty Action when the list is empty, so this fails cleanly instead of
    // reading out of range.
    EXPECT_TRUE(actions.value(0).message.contains(QStringLiteral("/etc/hosts")));
}
