#include "Sandbox.h"

#include "Admin.h"

#include "StewardKit/ModelsJson.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;

namespace {

const QString kTestAlert =
    QStringLiteral("This is a Steward test alert. If you received it, notifications are working.");

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QList<MessageEntry> messages(const Sandbox& box) {
    QList<MessageEntry> entries;
    for (const QByteArray& line :
         Sandbox::read(box.state(QStringLiteral("messages.log"))).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto entry = fromJsonText<MessageEntry>(line);
        EXPECT_TRUE(entry.has_value()) << line.toStdString();
        if (entry) {
            entries.append(*entry);
        }
    }
    return entries;
}

QString lastEvent(const Sandbox& box) {
    const auto all = messages(box);
    return all.isEmpty() ? QString() : all.last().event;
}

QStringList lines(const QByteArray& text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A failure is one line on standard error and nothing on standard output.
void expectOneLineFailure(const Sandbox::Run& r, int status, const QByteArray& text = {}) {
    EXPECT_EQ(r.status, status) << describe(r);
    EXPECT_TRUE(r.err.endsWith('\n')) << describe(r);
    EXPECT_EQ(r.err.count('\n'), 1) << describe(r);
    EXPECT_TRUE(r.out.isEmpty()) << describe(r);
    if (!text.isEmpty()) {
        EXPECT_EQ(r.err, text + '\n');
    }
}

// What an installed unit may still do, as systemd scores it ("Overall
// exposure level"); not a number when systemd gives no score.
double unitExposure(const Sandbox& box, const QString& analyze, const QString& unit) {
    const auto r = box.run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"),
                                     box.root() + QStringLiteral("/etc/systemd/system/") + unit});
    const auto match =
        QRegularExpression(QStringLiteral("Overall exposure level for [^:]+: ([0-9.]+)"))
            .match(QString::fromUtf8(r.out));
    EXPECT_TRUE(match.hasMatch()) << describe(r);
    return match.hasMatch() ? match.captured(1).toDouble()
                            : std::numeric_limits<double>::quiet_NaN();
}

class InstalledTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.installPartnerFromCopy("pw \xC3\xBC ",
                                   "# Steward blocklist — one domain per line.\nmy-own.test\n");
    }
    Sandbox box;
};

} // namespace

TEST(InstallTest, PartnerModeWritesTheWholeStateFolderAndMarksInstalledLast) {
    Sandbox box;
    Sandbox::write(box.additions(), "# header\nhttps://www.My-Own.test/page\nnot a domain\n");
    const auto r = box.installPartner("pw \xC3\xBC ");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.err.isEmpty()) << describe(r);

    EXPECT_TRUE(Sandbox::exists(box.unit()));
    EXPECT_TRUE(box.verifies(QStringLiteral("pw ü ")));
    EXPECT_FALSE(box.verifies(QStringLiteral("pw ü")));
    EXPECT_EQ(modeOf(box.state(QStringLiteral("partner.hash"))), 0600u);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));

    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult,gambling\n");
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine.version"))).trimmed(),
              Sandbox::read(Sandbox::engineDir() + QStringLiteral("/VERSION")).trimmed());
    for (const char* name : {"adblock.state", "safesearch.state", "youtube-restricted.state"}) {
        EXPECT_EQ(Sandbox::read(box.state(QString::fromLatin1(name))), "off\n") << name;
    }
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine-mode"))), "dns\n");
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("dns-filter.state"))), "on\n");
    for (const char* name :
         {"ad-blocklist.txt", "exceptions.txt", "safesearch-map.txt", "youtube-restrict.txt",
          "heartbeat", "steward-adblock.sh", "steward-safesearch.sh", "steward-unlock.sh",
          "steward-notify.sh", "steward-service.sh", "steward-remote.sh", "steward-engine-tool"}) {
        EXPECT_TRUE(Sandbox::exists(box.state(QString::fromLatin1(name)))) << name;
    }
    // The scripts run directly too (the device claim pipes into one).
    EXPECT_EQ(modeOf(box.state(QStringLiteral("steward-notify.sh"))), 0755u);

    // The content list: the chosen categories' fixture lists and the user's
    // own additions, one domain per line; nothing of other categories.
    const QStringList content =
        lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_TRUE(content.contains(QStringLiteral("my-own.test")));
    EXPECT_TRUE(content.contains(QStringLiteral("adult-site.example")));
    EXPECT_TRUE(content.contains(QStringLiteral("casino-royale.example")));
    EXPECT_TRUE(content.contains(QStringLiteral("explicit-videos.example"))); // a hosts-file line
    EXPECT_TRUE(content.contains(QStringLiteral("nsfw-pictures.test")));      // "www." dropped
    EXPECT_FALSE(content.contains(QStringLiteral("friendbook.example")));
    EXPECT_EQ(content.size(), QSet<QString>(content.cbegin(), content.cend()).size());

    const QByteArray hosts = Sandbox::read(box.hosts());
    EXPECT_TRUE(hosts.contains("STEWARD START"));
    EXPECT_TRUE(hosts.contains("\n127.0.0.1 my-own.test\n"));

    // "service<TAB>servers" lines, as the DNS daemon reads them.
    for (const QString& line :
         lines(Sandbox::read(box.state(QStringLiteral("dns-original.txt"))))) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[^\\t]+\\t[^\\t]+$")).match(line).hasMatch())
            << line.toStdString();
    }

    const QFileInfo inbox(box.state(QStringLiteral("inbox")));
    EXPECT_TRUE(inbox.isDir());
    EXPECT_TRUE(inbox.isWritable());
    EXPECT_EQ(modeOf(inbox.filePath()), 0700u);

    // The block page's authority: its key in a folder of its own, for the
    // block page alone; no key left beside the certificate.
    EXPECT_EQ(modeOf(box.state(QStringLiteral("blockpage"))), 0700u);
    EXPECT_EQ(modeOf(box.state(QStringLiteral("blockpage/authority.key"))), 0600u);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("ca/steward-ca.key"))));
    const auto subject =
        box.run(QStringLiteral("/usr/bin/openssl"),
                {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"),
                 QStringLiteral("-in"), box.state(QStringLiteral("ca/steward-ca.crt"))});
    EXPECT_EQ(subject.status, 0) << describe(subject);
    EXPECT_TRUE(subject.out.contains("Steward Local CA")) << describe(subject);

    const auto all = messages(box);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].event, QStringLiteral("steward-armed"));
    EXPECT_EQ(all[0].detail, QStringLiteral("Protection is on, blocking adult, gambling."));
}

TEST(InstallTest, KeeperModeWaitsForTheStewardWhoSetsThePasswordOnce) {
    Sandbox box;
    const auto r = box.installKeeper();
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(Sandbox::exists(box.unit()));
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult\n");

    const auto set =
        box.script(QStringLiteral("steward-remote.sh"), {QStringLiteral("set-password")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("steward pw")}});
    ASSERT_EQ(set.status, 0) << describe(set);
    EXPECT_TRUE(box.verifies(QStringLiteral("steward pw")));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    // The circle reads it as the machine being protected, not as service words.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));

    // Once set, only a password change with the current one replaces it.
    const auto again =
        box.script(QStringLiteral("steward-remote.sh"), {QStringLiteral("set-password")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("other")}});
    expectOneLineFailure(again, 1, "The steward's password is already set.");
    EXPECT_TRUE(box.verifies(QStringLiteral("steward pw")));
}

struct RefusedInstall {
    const char* name;
    Sandbox::Env env; // "PW" stands for a real password file, "ADD" for the additions file
    bool installedFirst;
    QByteArray message;
};
void PrintTo(const RefusedInstall& c, std::ostream* os) {
    *os << c.name;
}

class RefusedInstallTest : public ::testing::TestWithParam<RefusedInstall> {};

TEST_P(RefusedInstallTest, FailsWithOneLineAndLeavesTheMachineAsItWas) {
    Sandbox box;
    if (GetParam().installedFirst) {
        ASSERT_EQ(box.installPartner("first").status, 0);
    }
    Sandbox::Env env;
    for (auto it = GetParam().env.cbegin(); it != GetParam().env.cend(); ++it) {
        QString value = it.value();
        if (value == QLatin1String("PW")) {
            value = box.passwordFile("secret");
        } else if (value == QLatin1String("ADD")) {
            value = box.additions();
        } else if (value == QLatin1String("LINK")) {
            value = box.home() + QStringLiteral("/link");
            QFile::link(box.passwordFile("secret"), value);
        }
        env.insert(it.key(), value);
    }
    env.insert(QStringLiteral("STEWARD_ROOT"), box.root());
    const auto r = box.run(QStringLiteral("/bin/bash"),
                           {Sandbox::engineDir() + QStringLiteral("/install.sh")}, env);
    expectOneLineFailure(r, 1, GetParam().message);
    if (GetParam().installedFirst) {
        EXPECT_TRUE(box.verifies(QStringLiteral("first")));
    } else {
        EXPECT_FALSE(Sandbox::exists(box.unit()));
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    }
}

const QString PW = QStringLiteral("STEWARD_PARTNER_PW_FILE");
const QString DELAY = QStringLiteral("STEWARD_DELAY_HOURS");
const QString CATS = QStringLiteral("STEWARD_CATEGORIES");
const QString ADD = QStringLiteral("STEWARD_ADDITIONS_FILE");
const QString REMOTE = QStringLiteral("STEWARD_REMOTE_PARTNER");
const QString UPGRADE = QStringLiteral("STEWARD_UPGRADE");

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstallTest,
    ::testing::Values(
        RefusedInstall{"NoPasswordMode",
                       {{DELAY, QStringLiteral("1")}},
                       false,
                       "STEWARD_PARTNER_PW_FILE or STEWARD_REMOTE_PARTNER=1 is needed."},
        RefusedInstall{
            "BothPasswordModes",
            {{PW, QStringLiteral("PW")},
             {REMOTE, QStringLiteral("1")},
             {DELAY, QStringLiteral("1")}},
            false,
            "Give either STEWARD_PARTNER_PW_FILE or STEWARD_REMOTE_PARTNER=1, not both."},
        RefusedInstall{"PasswordFileIsALink",
                       {{PW, QStringLiteral("LINK")}, {DELAY, QStringLiteral("1")}},
                       false,
                       "The password file isn't a regular file."},
        RefusedInstall{"PasswordFileMissing",
                       {{PW, QStringLiteral("/nonexistent/pw")}, {DELAY, QStringLiteral("1")}},
                       false,
                       "The password file isn't a regular file."},
        RefusedInstall{"DelayNotANumber",
                       {{PW, QStringLiteral("PW")}, {DELAY, QStringLiteral("48h")}},
                       false,
                       "STEWARD_DELAY_HOURS must be a whole number of hours from 0 to 8760."},
        RefusedInstall{"DelayMissing",
                       {{PW, QStringLiteral("PW")}},
                       false,
                       "STEWARD_DELAY_HOURS must be a whole number of hours from 0 to 8760."},
        RefusedInstall{"UnknownCategory",
                       {{PW, QStringLiteral("PW")},
                        {DELAY, QStringLiteral("1")},
                        {CATS, QStringLiteral("adult,$(id)")}},
                       false,
                       "STEWARD_CATEGORIES holds an unknown category."},
        RefusedInstall{"RelativeAdditions",
                       {{PW, QStringLiteral("PW")},
                        {DELAY, QStringLiteral("1")},
                        {ADD, QStringLiteral("home/blocklist.md")}},
                       false,
                       "STEWARD_ADDITIONS_FILE must be an absolute path."},
        // Root reads the person's own files only from a folder of theirs.
        RefusedInstall{"AdditionsInAFolderOfSomeoneElse",
                       {{PW, QStringLiteral("PW")},
                        {DELAY, QStringLiteral("1")},
                        {ADD, QStringLiteral("/etc/shadow")},
                        {QStringLiteral("PKEXEC_UID"), QStringLiteral("65534")}},
                       false,
                       "The user's Steward folder (/etc) must be a folder of the installing "
                       "user's own, reached without a link."},
        RefusedInstall{
            "AdditionsOutsideTheFolder",
            {{PW, QStringLiteral("PW")},
             {DELAY, QStringLiteral("1")},
             {ADD, QStringLiteral("/etc/shadow")},
             {QStringLiteral("STEWARD_USER_FOLDER"), QStringLiteral("/nowhere/steward")}},
            false,
            "STEWARD_ADDITIONS_FILE must name a file in the user's Steward folder "
            "(/nowhere/steward)."},
        RefusedInstall{"AlreadyInstalled",
                       {{PW, QStringLiteral("PW")},
                        {DELAY, QStringLiteral("1")},
                        {ADD, QStringLiteral("ADD")}},
                       true,
                       "Protection is already installed on this machine."},
        RefusedInstall{"UpgradeWithNothingInstalled",
                       {{UPGRADE, QStringLiteral("1")}, {ADD, QStringLiteral("ADD")}},
                       false,
                       "Protection isn't installed, so there is nothing to update."}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a sandbox root the installation is the real one, which only an
// administrator may run. The check comes before anything is touched; this
// test runs it as an ordinary user, so it can never install anything here.
TEST(InstallTest, TheRealSystemNeedsAdministratorRights) {
    Sandbox box;
    QStringList command{QStringLiteral("/bin/bash"),
                        Sandbox::engineDir() + QStringLiteral("/install.sh")};
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            GTEST_SKIP() << "setpriv isn't installed, so the check can't run as an ordinary user";
        }
        command =
            QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--")} +
            command;
    }
    const auto r = box.run(command.first(), command.mid(1),
                           {{QStringLiteral("STEWARD_REMOTE_PARTNER"), QStringLiteral("1")},
                            {QStringLiteral("STEWARD_DELAY_HOURS"), QStringLiteral("1")}});
    expectOneLineFailure(r, 1, "Installing protection needs administrator rights.");
}

TEST(InstallTest, AFailureAfterThePasswordStepTakesBackWhatMarksTheMachineInstalled) {
    Sandbox box;
    // An empty password passes the script's checks but is refused by the
    // password step, the last one before the watchdog's unit file.
    const auto r = box.install(
        {{PW, box.passwordFile("")}, {DELAY, QStringLiteral("1")}, {ADD, box.additions()}});
    expectOneLineFailure(r, 1, "The new password can't be empty.");
    EXPECT_FALSE(Sandbox::exists(box.unit()));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
}

TEST_F(InstalledTest, UpgradeRefreshesTheEngineAndKeepsPasswordSwitchesAndChoices) {
    ASSERT_EQ(box.script(QStringLiteral("steward-adblock.sh"), {QStringLiteral("on")}).status, 0);
    const QByteArray hash = Sandbox::read(box.state(QStringLiteral("partner.hash")));

    // A newer engine folder: a copy of the staged one with a higher VERSION.
    QTemporaryDir newer;
    const QString engine = newer.filePath(QStringLiteral("engine"));
    ASSERT_EQ(
        box.run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), Sandbox::engineDir(), engine})
            .status,
        0);
    const qint64 version =
        Sandbox::read(engine + QStringLiteral("/VERSION")).trimmed().toLongLong();
    Sandbox::write(engine + QStringLiteral("/VERSION"), QByteArray::number(version + 1) + '\n');

    const auto r = box.install({{UPGRADE, QStringLiteral("1")}, {ADD, box.additions()}}, engine);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine.version"))),
              QByteArray::number(version + 1) + '\n');
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("partner.hash"))), hash);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("adblock.state"))), "on\n");
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult,gambling\n");
    EXPECT_TRUE(lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))))
                    .contains(QStringLiteral("my-own.test")));
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-upgraded"));
}

// An installation from before the block page kept its authority's key beside
// the certificate, readable by root alone. Updating makes a new authority
// whose key only the block page reads, trusts it, gives the browsers their
// policies, and the next round finds nothing to put back.
TEST_F(InstalledTest, UpgradeMovesTheAuthoritysKeyToTheBlockPageAlone) {
    const QString anchor =
        box.root() + QStringLiteral("/usr/local/share/ca-certificates/steward-ca.crt");
    const QString chromium =
        box.root() + QStringLiteral("/etc/chromium/policies/managed/steward.json");
    ASSERT_EQ(box.tick().status, 0);
    // As the older installation left it.
    ASSERT_TRUE(QFile::rename(box.state(QStringLiteral("blockpage/authority.key")),
                              box.state(QStringLiteral("ca/steward-ca.key"))));
    ASSERT_TRUE(QDir(box.state(QStringLiteral("blockpage"))).removeRecursively());
    ASSERT_TRUE(QDir(box.root() + QStringLiteral("/etc/chromium")).removeRecursively());
    QFile::remove(box.state(QStringLiteral("browser-policies.json")));
    QFile::remove(box.root() + QStringLiteral("/etc/systemd/system/steward-blockpage.service"));
    QFile::remove(box.state(QStringLiteral("units/steward-blockpage.service")));
    const QByteArray oldCertificate = Sandbox::read(box.state(QStringLiteral("ca/steward-ca.crt")));

    const auto r = box.install({{UPGRADE, QStringLiteral("1")}, {ADD, box.additions()}});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("ca/steward-ca.key"))));
    EXPECT_EQ(modeOf(box.state(QStringLiteral("blockpage/authority.key"))), 0600u);
    const QByteArray certificate = Sandbox::read(box.state(QStringLiteral("ca/steward-ca.crt")));
    EXPECT_NE(certificate, oldCertificate);
    EXPECT_EQ(Sandbox::read(anchor), certificate);
    EXPECT_TRUE(Sandbox::exists(chromium));
    EXPECT_TRUE(Sandbox::exists(box.root() +
                                QStringLiteral("/etc/systemd/system/steward-blockpage.service")));

    const qsizetype count = messages(box).size();
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_EQ(messages(box).size(), count)
        << "a round after the update told " << lastEvent(box).toStdString();
}

struct SwitchCase {
    const char* name;
    const char* script;
    QStringList args;
    int status;
    const char* file;
    QByteArray contents; // of the file afterwards
    const char* event;   // logged, or empty: the log stays as it was
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SwitchTest : public InstalledTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, WritesItsSwitchFileOrRefusesWithUsage) {
    const SwitchCase& c = GetParam();
    const auto r = box.script(QString::fromLatin1(c.script), c.args);
    if (c.status == 0) {
        EXPECT_EQ(r.status, 0) << describe(r);
        // Nothing logged leaves the installation's own entry the last.
        EXPECT_EQ(lastEvent(box),
                  *c.event ? QString::fromLatin1(c.event) : QStringLiteral("steward-armed"));
    } else {
        expectOneLineFailure(r, c.status);
        EXPECT_TRUE(r.err.startsWith("usage: ")) << describe(r);
        EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
    }
    EXPECT_EQ(Sandbox::read(box.state(QString::fromLatin1(c.file))), c.contents);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"AdBlockOn",
                   "steward-adblock.sh",
                   {QStringLiteral("on")},
                   0,
                   "adblock.state",
                   "on\n",
                   ""},
        SwitchCase{"AdBlockOff",
                   "steward-adblock.sh",
                   {QStringLiteral("off")},
                   0,
                   "adblock.state",
                   "off\n",
                   ""},
        SwitchCase{"AdBlockOtherWord",
                   "steward-adblock.sh",
                   {QStringLiteral("On")},
                   2,
                   "adblock.state",
                   "off\n",
                   ""},
        SwitchCase{"AdBlockNoArgument", "steward-adblock.sh", {}, 2, "adblock.state", "off\n", ""},
        SwitchCase{"SafeSearchOn",
                   "steward-safesearch.sh",
                   {QStringLiteral("on")},
                   0,
                   "safesearch.state",
                   "on\n",
                   "safesearch-on"},
        SwitchCase{"SafeSearchNeverOff",
                   "steward-safesearch.sh",
                   {QStringLiteral("off")},
                   2,
                   "safesearch.state",
                   "off\n",
                   ""},
        SwitchCase{"SafeSearchTwoArguments",
                   "steward-safesearch.sh",
                   {QStringLiteral("on"), QStringLiteral("on")},
                   2,
                   "safesearch.state",
                   "off\n",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstalledTest, PasswordChangeRefusesAWrongCurrentPasswordThenTakesTheRightOne) {
    const QString script = QStringLiteral("steward-unlock.sh");
    const auto wrong =
        box.script(script, {QStringLiteral("passwd")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("pw \xC3\xBC")},
                    {QStringLiteral("STEWARD_NEW_PW_FILE"), box.passwordFile("new")}});
    expectOneLineFailure(wrong, 1, "The current password is not correct.");
    EXPECT_TRUE(box.verifies(QStringLiteral("pw ü ")));

    const auto missing =
        box.script(script, {QStringLiteral("passwd")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("pw \xC3\xBC ")}});
    expectOneLineFailure(missing, 1, "STEWARD_NEW_PW_FILE must name the new password's file.");

    const auto right =
        box.script(script, {QStringLiteral("passwd")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("pw \xC3\xBC ")},
                    {QStringLiteral("STEWARD_NEW_PW_FILE"), box.passwordFile("n\xC3\xA9w pw")}});
    ASSERT_EQ(right.status, 0) << describe(right);
    EXPECT_TRUE(box.verifies(QStringLiteral("néw pw")));
    EXPECT_FALSE(box.verifies(QStringLiteral("pw ü ")));
    EXPECT_EQ(modeOf(box.state(QStringLiteral("partner.hash"))), 0600u);
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
}

TEST_F(InstalledTest, UnlockWithTheStewardsPasswordPausesAfterTheWaitingPeriod) {
    const QString script = QStringLiteral("steward-unlock.sh");
    const auto wrong = box.script(script, {QStringLiteral("request")},
                                  {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("guess")}});
    expectOneLineFailure(wrong, 1, "The steward's password is not correct.");
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const auto right =
        box.script(script, {QStringLiteral("request")},
                   {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("pw \xC3\xBC ")}});
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(right.status, 0) << describe(right);
    const QList<QByteArray> window =
        Sandbox::read(box.state(QStringLiteral("paused.until"))).trimmed().split(' ');
    ASSERT_EQ(window.size(), 2);
    const qint64 start = window[0].toLongLong();
    EXPECT_GE(start, before + 48 * 3600);
    EXPECT_LE(start, after + 48 * 3600);
    EXPECT_EQ(window[1].toLongLong(), start + 3600);
    EXPECT_EQ(lastEvent(box), QStringLiteral("unlock-requested"));
}

TEST(PasswordTest, KeeperModeWithoutAPasswordRefusesPasswordOperations) {
    Sandbox box;
    ASSERT_EQ(box.installKeeper().status, 0);
    const auto r = box.script(QStringLiteral("steward-unlock.sh"), {QStringLiteral("request")},
                              {{QStringLiteral("STEWARD_PW_FILE"), box.passwordFile("x")}});
    expectOneLineFailure(r, 1, "No steward password is set yet.");
}

TEST_F(InstalledTest, PasswordFilesAreReadWithoutFollowingLinks) {
    const QString link = box.home() + QStringLiteral("/pw-link");
    QFile::link(box.passwordFile("pw \xC3\xBC "), link);
    const auto r = box.script(QStringLiteral("steward-unlock.sh"), {QStringLiteral("request")},
                              {{QStringLiteral("STEWARD_PW_FILE"), link}});
    expectOneLineFailure(r, 1, "Couldn't read the password file: a symbolic link.");
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
}

struct EnrollCase {
    const char* name;
    QString label;
    QString address;
    QStringList partners;
    QStringList members;
};
void PrintTo(const EnrollCase& c, std::ostream* os) {
    *os << c.name;
}

class EnrollTest : public InstalledTest, public ::testing::WithParamInterface<EnrollCase> {};

TEST_P(EnrollTest, PrintsEnrolledAndWritesTheRelayState) {
    const auto r = box.script(QStringLiteral("steward-notify.sh"),
                              {QStringLiteral("enroll"), GetParam().label, GetParam().address});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "enrolled\n");
    const auto relay =
        fromJsonText<RelayState>(Sandbox::read(box.state(QStringLiteral("relay.state"))));
    ASSERT_TRUE(relay.has_value());
    EXPECT_TRUE(relay->enrolled);
    EXPECT_EQ(relay->partners, GetParam().partners);
    EXPECT_EQ(relay->members, GetParam().members);
    EXPECT_EQ(relay->verificationSentTo, GetParam().partners + GetParam().members);
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("relay.conf"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, EnrollTest,
                         ::testing::Values(EnrollCase{"Steward",
                                                      QStringLiteral("Anna's Mac"),
                                                      QStringLiteral("steward@example.com"),
                                                      {QStringLiteral("steward@example.com")},
                                                      {}},
                                           EnrollCase{"Member",
                                                      QString(),
                                                      QStringLiteral("friend@example.org:member"),
                                                      {},
                                                      {QStringLiteral("friend@example.org")}},
                                           EnrollCase{"LabelWithQuotesAndShellText",
                                                      QStringLiteral("O'Hara $(touch x) `id`"),
                                                      QStringLiteral("a@b.test"),
                                                      {QStringLiteral("a@b.test")},
                                                      {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstalledTest, EnrollRefusesWhatIsNoAddress) {
    for (const QString& address : {QStringLiteral(""), QStringLiteral("no-at-sign"),
                                   QStringLiteral("a@b.test:steward"), QStringLiteral("$(id)@x")}) {
        const auto r = box.script(QStringLiteral("steward-notify.sh"),
                                  {QStringLiteral("enroll"), QStringLiteral("Mac"), address});
        EXPECT_EQ(r.status, 1) << describe(r);
        EXPECT_EQ(r.err.count('\n'), 1) << describe(r);
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("relay.state"))));
    }
}

TEST_F(InstalledTest, TestAlertIsOneMessageLogLine) {
    const auto r = box.script(QStringLiteral("steward-notify.sh"),
                              {QStringLiteral("send"), QStringLiteral("test"), kTestAlert});
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto all = messages(box);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.last().event, QStringLiteral("test"));
    EXPECT_EQ(all.last().detail, kTestAlert);
    EXPECT_FALSE(all.last().id.isEmpty());
    EXPECT_TRUE(QDateTime::fromString(all.last().ts, Qt::ISODate).isValid());
}

TEST_F(InstalledTest, DeviceClaimWithoutAServerFailsAndNeverStoresTheToken) {
    const QByteArray token = "eyJhbGciOi.secret-token-value.sig";
    const QString notify = box.state(QStringLiteral("steward-notify.sh"));
    // Run the way the app's claim runs it: directly, the token on stdin.
    const auto early = box.run(notify, {QStringLiteral("claim")}, {}, token);
    expectOneLineFailure(early, 1, "This machine isn't enrolled with the relay yet.");

    ASSERT_EQ(box.script(QStringLiteral("steward-notify.sh"),
                         {QStringLiteral("enroll"), QStringLiteral("Mac"),
                          QStringLiteral("s@example.com")})
                  .status,
              0);
    // Nothing can link the machine to an account, so the claim must not
    // report success.
    const auto claimed = box.run(notify, {QStringLiteral("claim")}, {}, token);
    expectOneLineFailure(claimed, 1,
                         "No Steward server is set up for this machine, so it can't be linked "
                         "to an account.");
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("claim.state"))));
    // Enrolling is an internal step: the activity hears nothing of it.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
    QDirIterator it(box.stateDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(Sandbox::read(file).contains("secret-token-value")) << file.toStdString();
    }
    // Without a server every message stays on this machine, queued.
    for (const MessageEntry& m : messages(box)) {
        EXPECT_EQ(m.status, QStringLiteral("queued")) << m.event.toStdString();
    }
}

TEST_F(InstalledTest, TickBeatsMergesAdditionsAndNeverDropsASiteTheUserAdded) {
    Sandbox::write(box.state(QStringLiteral("heartbeat")), "old\n");
    {
        QFile f(box.state(QStringLiteral("heartbeat")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-1000),
                                  QFileDevice::FileModificationTime));
    }
    const int before =
        lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")))).size();
    Sandbox::append(box.additions(), "New-Site.test\n");
    ASSERT_EQ(box.tick().status, 0);

    EXPECT_GT(QFileInfo(box.state(QStringLiteral("heartbeat")))
                  .lastModified()
                  .secsTo(QDateTime::currentDateTimeUtc()),
              -5);
    EXPECT_LT(QFileInfo(box.state(QStringLiteral("heartbeat")))
                  .lastModified()
                  .secsTo(QDateTime::currentDateTimeUtc()),
              60);
    QStringList content = lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_EQ(content.size(), before + 1);
    EXPECT_TRUE(content.contains(QStringLiteral("new-site.test")));
    EXPECT_TRUE(Sandbox::read(box.hosts()).contains("127.0.0.1 new-site.test\n"));

    // Taking a line out of the user's own list does not unblock it.
    Sandbox::write(box.additions(), "# Steward blocklist\n");
    ASSERT_EQ(box.tick().status, 0);
    content = lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_TRUE(content.contains(QStringLiteral("new-site.test")));
    EXPECT_TRUE(content.contains(QStringLiteral("my-own.test")));
}

TEST_F(InstalledTest, AnAdditionsFileThatIsALinkIsNotRead) {
    const QString elsewhere = box.home() + QStringLiteral("/elsewhere.md");
    Sandbox::write(elsewhere, "linked-in.test\n");
    QFile::remove(box.additions());
    ASSERT_TRUE(QFile::link(elsewhere, box.additions()));
    ASSERT_EQ(box.tick().status, 0);
    const QStringList content =
        lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_FALSE(content.contains(QStringLiteral("linked-in.test")));
    EXPECT_TRUE(content.contains(QStringLiteral("my-own.test"))); // added earlier, kept
    EXPECT_TRUE(
        Sandbox::read(box.state(QStringLiteral("service.log"))).contains("a symbolic link"));
}

// A link anywhere on the way to the person's folder is not followed either.
TEST_F(InstalledTest, AFolderOnTheWayThatIsALinkIsNotFollowed) {
    const QString moved = box.root() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().rename(box.home(), moved));
    ASSERT_TRUE(QFile::link(moved, box.home()));
    Sandbox::append(moved + QStringLiteral("/blocklist.md"), "through-the-link.test\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray content = Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")));
    EXPECT_FALSE(content.contains("through-the-link.test"));
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("a symbolic link")) << log.toStdString();
    EXPECT_FALSE(log.contains("through-the-link")) << log.toStdString();
}

// What the service refused of the person's list is told by its place, never
// its text, in a log only root reads.
TEST_F(InstalledTest, RefusedLinesAreLoggedByNumberOnly) {
    Sandbox::append(box.additions(), "root:$y$j9T$secret-hash:19000:0:99999:7:::\nok-site.test\n"
                                     "sam@example.org\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("additions file: 2 lines name no site and were left out (line "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("secret-hash")) << log.toStdString();
    EXPECT_FALSE(log.contains("sam@")) << log.toStdString();
    EXPECT_EQ(modeOf(box.state(QStringLiteral("service.log"))), mode_t(0600));
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")))
                    .contains("ok-site.test\n"));
}

TEST_F(InstalledTest, TickKeepsTheHostsFileLinesOfOthers) {
    Sandbox::write(box.hosts(), "127.0.0.1 localhost\n::1 localhost\n" +
                                    Sandbox::read(box.hosts()) + "10.0.0.2 printer.lan\n");
    Sandbox::append(box.additions(), "another.test\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray hosts = Sandbox::read(box.hosts());
    EXPECT_TRUE(hosts.startsWith("127.0.0.1 localhost\n::1 localhost\n10.0.0.2 printer.lan\n"))
        << hosts.toStdString();
    EXPECT_EQ(hosts.count("STEWARD START"), 1);
    EXPECT_TRUE(hosts.contains("127.0.0.1 another.test\n"));
}

TEST_F(InstalledTest, TickEndsAPauseWhoseWindowIsOver) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Sandbox::write(box.state(QStringLiteral("paused.until")),
                   QByteArray::number(now - 7200) + ' ' + QByteArray::number(now - 1) + '\n');
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
    EXPECT_EQ(lastEvent(box), QStringLiteral("protection-resumed"));

    Sandbox::write(box.state(QStringLiteral("paused.until")),
                   QByteArray::number(now - 10) + ' ' + QByteArray::number(now + 3600) + '\n');
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
}

TEST(TickTest, DoesNothingWhereNothingIsInstalled) {
    Sandbox box;
    ASSERT_EQ(box.installKeeper().status, 0);
    QFile::remove(box.unit());
    QFile::remove(box.state(QStringLiteral("partner.pending")));
    QFile::remove(box.state(QStringLiteral("heartbeat")));
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("heartbeat"))));
}

TEST(ScriptsTest, EveryScriptPassesBashSyntaxCheck) {
    Sandbox box;
    QDir source(QStringLiteral(STEWARD_TEST_ENGINE_SOURCE));
    const QStringList scripts = source.entryList({QStringLiteral("*.sh")}, QDir::Files);
    EXPECT_GE(scripts.size(), 8);
    for (const QString& script : scripts) {
        const auto r =
            box.run(QStringLiteral("/bin/bash"), {QStringLiteral("-n"), source.filePath(script)});
        EXPECT_EQ(r.status, 0) << script.toStdString() << ": " << describe(r);
        if (script != QLatin1String("steward-lib.sh")) {
            EXPECT_TRUE(Sandbox::read(source.filePath(script)).contains("set -euo pipefail"))
                << script.toStdString();
        }
    }
}

TEST(ScriptsTest, StateFolderScriptsRefuseToRunFromAnywhereElse) {
    Sandbox box;
    const auto r = box.run(
        QStringLiteral("/bin/bash"),
        {Sandbox::engineDir() + QStringLiteral("/steward-adblock.sh"), QStringLiteral("on")});
    expectOneLineFailure(r, 1, "This script runs only from the protection service's state folder.");
}

TEST_F(InstalledTest, AMistakenCommandLineIsAUsageLineAndStatusTwo) {
    const struct {
        const char* script;
        QStringList args;
    } cases[] = {
        {"steward-unlock.sh", {}},
        {"steward-unlock.sh", {QStringLiteral("reset")}},
        {"steward-notify.sh", {}},
        {"steward-notify.sh", {QStringLiteral("enroll"), QStringLiteral("Mac")}},
        {"steward-notify.sh", {QStringLiteral("send"), QStringLiteral("test")}},
        {"steward-notify.sh", {QStringLiteral("claim"), QStringLiteral("extra")}},
        {"steward-notify.sh",
         {QStringLiteral("send"), QStringLiteral("Bad Event"), QStringLiteral("x")}},
        {"steward-service.sh", {QStringLiteral("loop")}},
        {"steward-service.sh", {QStringLiteral("run"), QStringLiteral("1;id")}},
        {"steward-remote.sh",
         {QStringLiteral("approve"), QStringLiteral("1"), QStringLiteral("2")}},
        {"steward-remote.sh", {QStringLiteral("decide")}},
    };
    for (const auto& c : cases) {
        const auto r = box.script(QString::fromLatin1(c.script), c.args);
        SCOPED_TRACE(std::string(c.script) + " " + c.args.join(QLatin1Char(' ')).toStdString());
        expectOneLineFailure(r, 2);
        EXPECT_TRUE(r.err.startsWith("usage: " + QByteArray(c.script))) << describe(r);
    }
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));
}

TEST_F(InstalledTest, TheServiceLoopTakesUpRequestsAndStopsWhenTold) {
    QProcess loop;
    loop.start(QStringLiteral("/bin/bash"), {box.state(QStringLiteral("steward-service.sh")),
                                             QStringLiteral("run"), QStringLiteral("0.1")});
    ASSERT_TRUE(loop.waitForStarted(10000));
    const QString request = box.state(QStringLiteral("inbox/0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D"));
    Sandbox::write(request, "action=youtube-comments\nvalue=off\n");
    QDeadlineTimer deadline(30000);
    while (Sandbox::exists(request) && !deadline.hasExpired()) {
        loop.waitForFinished(50); // lets the loop run; it never finishes by itself
    }
    EXPECT_FALSE(Sandbox::exists(request));
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))), "on\n");
    EXPECT_EQ(loop.state(), QProcess::Running);
    loop.terminate();
    ASSERT_TRUE(loop.waitForFinished(10000));
    EXPECT_EQ(loop.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loop.exitCode(), 0);
}

TEST_F(InstalledTest, AHostsFileThatCannotBeReadIsLeftAlone) {
    ASSERT_TRUE(QFile::remove(box.hosts()));
    ASSERT_TRUE(QDir().mkpath(box.hosts())); // there, but no file to read
    Sandbox::append(box.additions(), "still-merged.test\n");
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_TRUE(QFileInfo(box.hosts()).isDir());
    EXPECT_TRUE(lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))))
                    .contains(QStringLiteral("still-merged.test")));
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log"))).contains("left as it is"));
}

// The watchdog's rounds in a sandbox guard the pieces that are files there:
// the hosts block, the units and the certificate in the trust folder. Each
// change is put back in one round and told once.
TEST_F(InstalledTest, ARoundPutsBackWhatWasChangedAndTellsItOnce) {
    const QString dnsUnit = box.root() + QStringLiteral("/etc/systemd/system/steward-dns.service");
    const QString appsUnit =
        box.root() + QStringLiteral("/etc/systemd/system/steward-apps.service");
    const QString anchor =
        box.root() + QStringLiteral("/usr/local/share/ca-certificates/steward-ca.crt");
    const QByteArray unitBefore = Sandbox::read(dnsUnit);
    const QString pageUnit =
        box.root() + QStringLiteral("/etc/systemd/system/steward-blockpage.service");
    const QByteArray pageUnitBefore = Sandbox::read(pageUnit);
    ASSERT_FALSE(pageUnitBefore.isEmpty());
    const QString chromium =
        box.root() + QStringLiteral("/etc/chromium/policies/managed/steward.json");
    const QString chrome =
        box.root() + QStringLiteral("/etc/opt/chrome/policies/managed/steward.json");
    const QString firefox = box.root() + QStringLiteral("/etc/firefox/policies/policies.json");
    const QByteArray chromiumBefore = Sandbox::read(chromium);
    ASSERT_TRUE(chromiumBefore.contains("\"DnsOverHttpsMode\": \"off\"")) << chromiumBefore.data();
    ASSERT_TRUE(Sandbox::read(firefox).contains("\"Enabled\": false"));
    const QByteArray hostsBefore = Sandbox::read(box.hosts());
    ASSERT_TRUE(hostsBefore.contains("127.0.0.1 my-own.test\n"));
    ASSERT_EQ(Sandbox::read(anchor), Sandbox::read(box.state(QStringLiteral("ca/steward-ca.crt"))));
    // The first round on a copied installation tells what the install would
    // have told; only the rounds after it are about the changes below.
    ASSERT_EQ(box.tick().status, 0);

    struct Case {
        const char* name;
        std::function<void()> tamper;
        QString event;
        std::function<bool()> back;
    };
    const std::vector<Case> cases = {
        {"hosts block stripped", [&] { Sandbox::write(box.hosts(), "127.0.0.1 localhost\n"); },
         QStringLiteral("hosts-tamper"),
         [&] {
             const QByteArray h = Sandbox::read(box.hosts());
             return h.startsWith("127.0.0.1 localhost\n") && h.contains("127.0.0.1 my-own.test\n");
         }},
        {"a line taken out of the block",
         [&] {
             Sandbox::write(box.hosts(),
                            Sandbox::read(box.hosts()).replace("127.0.0.1 my-own.test\n", ""));
         },
         QStringLiteral("hosts-tamper"),
         [&] { return Sandbox::read(box.hosts()).contains("127.0.0.1 my-own.test\n"); }},
        {"filter unit edited", [&] { Sandbox::write(dnsUnit, "[Service]\nExecStart=/bin/true\n"); },
         QStringLiteral("service-tamper"), [&] { return Sandbox::read(dnsUnit) == unitBefore; }},
        {"app blocker's unit deleted", [&] { QFile::remove(appsUnit); },
         QStringLiteral("service-tamper"), [&] { return Sandbox::exists(appsUnit); }},
        {"watchdog unit deleted", [&] { QFile::remove(box.unit()); },
         QStringLiteral("service-tamper"), [&] { return Sandbox::exists(box.unit()); }},
        {"certificate removed", [&] { QFile::remove(anchor); }, QStringLiteral("ca-untrust"),
         [&] { return Sandbox::exists(anchor); }},
        {"block page unit deleted", [&] { QFile::remove(pageUnit); },
         QStringLiteral("service-tamper"),
         [&] { return Sandbox::read(pageUnit) == pageUnitBefore; }},
        {"Chromium's policy deleted", [&] { QFile::remove(chromium); },
         QStringLiteral("browser-policy-tamper"),
         [&] { return Sandbox::read(chromium) == chromiumBefore; }},
        {"Chrome's policy emptied", [&] { Sandbox::write(chrome, "{}\n"); },
         QStringLiteral("browser-policy-tamper"),
         [&] { return Sandbox::read(chrome) == chromiumBefore; }},
        {"Firefox's encrypted DNS switched back on",
         [&] {
             Sandbox::write(firefox, Sandbox::read(firefox).replace("\"Enabled\": false",
                                                                    "\"Enabled\": true"));
         },
         QStringLiteral("browser-policy-tamper"),
         [&] { return Sandbox::read(firefox).contains("\"Enabled\": false"); }},
        {"Firefox's policies deleted", [&] { QFile::remove(firefox); },
         QStringLiteral("browser-policy-tamper"), [&] { return Sandbox::exists(firefox); }},
    };
    for (const Case& c : cases) {
        c.tamper();
        ASSERT_EQ(box.tick().status, 0) << c.name;
        EXPECT_TRUE(c.back()) << c.name;
        EXPECT_EQ(lastEvent(box), c.event) << c.name;
        const qsizetype count = messages(box).size();
        ASSERT_EQ(box.tick().status, 0) << c.name;
        EXPECT_EQ(messages(box).size(), count) << c.name << ": a quiet round told something";
    }
}

// A piece that can't be put back is told once, not every round.
TEST_F(InstalledTest, APieceThatStaysBrokenIsToldOnce) {
    const QString anchorDir = box.root() + QStringLiteral("/usr/local/share/ca-certificates");
    ASSERT_TRUE(QDir(anchorDir).removeRecursively());
    Sandbox::write(anchorDir, "a file where the folder was\n");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(box.tick().status, 0);
    }
    int told = 0;
    for (const auto& m : messages(box)) {
        told += m.event == QLatin1String("ca-untrust");
    }
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log"))).contains("not put back"));
}

TEST_F(InstalledTest, UnitFilesPassSystemdsOwnCheck) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "systemd-analyze isn't installed (package systemd)";
    }
    const QString units = box.root() + QStringLiteral("/etc/systemd/system/");
    ASSERT_TRUE(Sandbox::exists(box.state(QStringLiteral("steward-dns"))))
        << "the engine folder has no steward-dns";
    const auto r =
        box.run(analyze, {QStringLiteral("verify"), units + QStringLiteral("steward-dns.service"),
                          units + QStringLiteral("steward-apps.service"),
                          units + QStringLiteral("steward-watchdog.service"),
                          units + QStringLiteral("steward-blockpage.service"),
                          units + QStringLiteral("steward-network.service")});
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_FALSE(r.err.contains("steward")) << describe(r);

    // What each unit may still do, as systemd scores it: the root watchdog
    // keeps only what guarding the machine needs, the network unit and the
    // filter hold no right at all.
    const struct {
        const char* unit;
        double most;
    } limits[] = {
        {"steward-dns.service", 3.0},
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
    EXPECT_LE(page, unitExposure(box, analyze, QStringLiteral("steward-dns.service")));
    const QString units = box.root() + QStringLiteral("/etc/systemd/system/");
    const QByteArray unit = Sandbox::read(units + QStringLiteral("steward-blockpage.service"));
    EXPECT_TRUE(unit.contains("\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"));
    EXPECT_TRUE(unit.contains("\nUser=steward-blockpage\n"));
}

// Firefox's policies are the machine owner's too: ours are merged in, and
// the removal leaves the file exactly as it was.
TEST(BrowserPoliciesTest, FirefoxsOwnPoliciesAreKeptAndPutBackAsTheyWere) {
    Sandbox box;
    const QString firefox = box.root() + QStringLiteral("/etc/firefox/policies/policies.json");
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
    EXPECT_EQ(merged.value("DNSOverHTTPS").toObject(),
              (QJsonObject{{"Enabled", false}, {"Locked", true}}));
    EXPECT_EQ(merged.value("Certificates").toObject().value("Install").toArray(),
              (QJsonArray{"/usr/local/share/company.crt", "/var/lib/steward/ca/steward-ca.crt"}));

    Sandbox::write(box.state(QStringLiteral("inbox/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")),
                   "action=request-remove\nreason=done\n");
    ASSERT_EQ(box.tick().status, 0);
    const auto removed =
        box.script(QStringLiteral("steward-remote.sh"), {QStringLiteral("approve")});
    ASSERT_EQ(removed.status, 0) << describe(removed);
    EXPECT_EQ(QJsonDocument::fromJson(Sandbox::read(firefox)).object(), before);
}

// A policies file Firefox couldn't read either is set aside, not lost, and
// comes back on removal byte for byte.
TEST(BrowserPoliciesTest, AnUnreadableFirefoxFileIsSetAsideAndPutBack) {
    Sandbox box;
    const QString firefox = box.root() + QStringLiteral("/etc/firefox/policies/policies.json");
    const QByteArray broken = "{\"policies\": {\"DisableTelemetry\": tru\n";
    Sandbox::write(firefox, broken);
    const auto installed = box.installPartner("pw");
    ASSERT_EQ(installed.status, 0) << describe(installed);
    EXPECT_TRUE(Sandbox::read(firefox).contains("\"Locked\": true"));
    EXPECT_EQ(Sandbox::read(firefox + QStringLiteral(".steward-unreadable")), broken);

    Sandbox::write(box.state(QStringLiteral("inbox/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")),
                   "action=request-remove\nreason=done\n");
    ASSERT_EQ(box.tick().status, 0);
    const auto removed =
        box.script(QStringLiteral("steward-remote.sh"), {QStringLiteral("approve")});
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
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = xml.name().toString();
        if (name == QLatin1String("action")) {
            actions.append(Action{});
        } else if (actions.isEmpty()) {
            continue;
        } else if (name == QLatin1String("annotate")) {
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
        EXPECT_EQ(action.defaults, QStringList(3, QStringLiteral("auth_admin")));
        EXPECT_TRUE(action.message.startsWith(QStringLiteral("Steward needs your administrator")));
    }
    QStringList known;
    for (const std::string& verb : steward::engine::admin::verbs()) {
        known.append(QString::fromStdString(verb));
    }
    EXPECT_EQ(verbs, known);
    EXPECT_TRUE(actions.value(0).message.contains(QStringLiteral("/etc/hosts")));
}
