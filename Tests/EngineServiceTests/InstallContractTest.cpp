/*
 * Runs the install script, its upgrade mode and the helper tool as real processes against a
 * throwaway root, then judges them by what they leave: files and their modes, exit status, the one
 * line on standard error and the message log. Tests of a first installation make their own
 * Sandbox, while those on InstalledTest start from a machine where the steward's password is
 * already set. Refusals share one parameterised test, fed by a table of arguments and expected
 * failures. Three files recur as the marks of an installed machine: the unit, partner.hash and
 * partner.pending, of which a password leaves the hash and a waiting installation the pending
 * mark.
 */
#include "InstalledService.h"

#include <QStandardPaths>

#include <unistd.h>

using namespace steward;
using namespace steward::test;

// One installation is inspected file by file. The status is asserted rather than expected, because
// after a failed install the checks that follow would only add a long list of missing files.
TEST(InstallTest, PartnerModeWritesTheWholeStateFolderAndMarksInstalledLast) {
    Sandbox box;
    // Three kinds of line go in: a comment, a web address that has to be cut down to its domain,
    // and text that names no domain.
    Sandbox::write(box.additions(), "# header\nhttps://www.My-Own.test/page\nnot a domain\n");
    // The escapes are the two UTF-8 bytes of "ü", and the space after them belongs to the
    // password. The two checks below depend on it: the password with its last space must verify
    // and the one without must not, so trimming anywhere on the way would show.
    const auto r = box.installPartner("pw \xC3\xBC ");
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.err.isEmpty()) << describe(r);

    EXPECT_TRUE(Sandbox::exists(box.unit()));
    EXPECT_TRUE(box.verifies(QStringLiteral("pw ü ")));
    EXPECT_FALSE(box.verifies(QStringLiteral("pw ü")));
    // Octal 0600: the owner reads and writes, group and others get nothing.
    EXPECT_EQ(modeOf(box.state(QStringLiteral("partner.hash"))), 0600u);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));

    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult,gambling\n");
    // Both sides are trimmed, so only the version counts and not how either file ends.
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine.version"))).trimmed(),
              Sandbox::read(Sandbox::engineDir() + QStringLiteral("/VERSION")).trimmed());
    // A switch that is off is still written out as "off", so a missing file isn't the same as a
    // switch at rest.
    for (const char* name : {"adblock.state", "safesearch.state", "youtube-restricted.state"}) {
        EXPECT_EQ(Sandbox::read(box.state(QString::fromLatin1(name))), "off\n") << name;
    }
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine-mode"))), "dns\n");
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("dns-filter.state"))), "on\n");
    // For these files only their presence is checked, not what they hold.
    for (const char* name : {"ad-blocklist.txt", "exceptions.txt", "safesearch-map.txt",
                             "youtube-restrict.txt", "heartbeat", "steward-engine-tool"}) {
        EXPECT_TRUE(Sandbox::exists(box.state(QString::fromLatin1(name)))) << name;
    }
    // The tool runs directly (the device claim pipes into it).
    EXPECT_EQ(modeOf(box.state(QStringLiteral("steward-engine-tool"))), 0755u);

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
    // A set drops repeats, so equal sizes mean that no domain is listed twice. Five lines with one
    // repeat would give 5 against 4.
    EXPECT_EQ(content.size(), QSet<QString>(content.cbegin(), content.cend()).size());

    const QByteArray hosts = Sandbox::read(box.hosts());
    EXPECT_TRUE(hosts.contains("STEWARD START"));
    // The line breaks on both sides make this match a whole line, so a longer name that merely
    // ends or begins like this one wouldn't pass.
    EXPECT_TRUE(hosts.contains("\n127.0.0.1 my-own.test\n"));

    // "service<TAB>servers" lines, as the DNS daemon reads them.
    for (const QString& line :
         lines(Sandbox::read(box.state(QStringLiteral("dns-original.txt"))))) {
        // Exactly one tab, with text on both sides. "wifi<TAB>a b" passes, since spaces are
        // allowed, while "wifi<TAB>" and a line with two tabs fail.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[^\\t]+\\t[^\\t]+$")).match(line).hasMatch())
            << line.toStdString();
    }

    const QFileInfo inbox(box.state(QStringLiteral("inbox")));
    EXPECT_TRUE(inbox.isDir());
    // This answers for the user running the test; the mode below is what rules out group and
    // others.
    EXPECT_TRUE(inbox.isWritable());
    EXPECT_EQ(modeOf(inbox.filePath()), 0700u);

    // The block page's authority: its key in a folder of its own, for the
    // signer alone; no key left beside the certificate; the signer's socket
    // in a folder the block page may pass through and nobody else.
    EXPECT_EQ(modeOf(box.state(QStringLiteral("authority"))), 0700u);
    EXPECT_EQ(modeOf(box.state(QStringLiteral("authority/authority.key"))), 0600u);
    // Octal 0710 gives the group the execute bit alone: a member can reach the socket by its known
    // name but can't list the folder.
    EXPECT_EQ(modeOf(box.state(QStringLiteral("signer"))), 0710u);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("blockpage"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("ca/steward-ca.key"))));
    // Having openssl parse the file shows that it is a readable certificate and not just present.
    // "-noout" keeps the encoded certificate out of the output, which leaves the subject to
    // search.
    const auto subject =
        box.run(QStringLiteral("/usr/bin/openssl"),
                {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-subject"),
                 QStringLiteral("-in"), box.state(QStringLiteral("ca/steward-ca.crt"))});
    EXPECT_EQ(subject.status, 0) << describe(subject);
    EXPECT_TRUE(subject.out.contains("Steward Local CA")) << describe(subject);

    // The count is asserted because the next lines index the first entry, which an empty log
    // wouldn't have. It also shows that installing tells the circle one thing and no more.
    const auto all = messages(box);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].event, QStringLiteral("steward-armed"));
    // The sentence puts a space after the comma, unlike the categories file, which holds
    // "adult,gambling".
    EXPECT_EQ(all[0].detail, QStringLiteral("Protection is on, blocking adult, gambling."));
}

// The same command with the same option is run twice. The first call finds partner.pending and
// swaps it for partner.hash; the second finds the password set and is refused.
TEST(InstallTest, KeeperModeWaitsForTheStewardWhoSetsThePasswordOnce) {
    Sandbox box;
    const auto r = box.installKeeper();
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(Sandbox::exists(box.unit()));
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult\n");

    const auto set = box.tool({QStringLiteral("set-password"), box.passwordFile("steward pw"),
                               QStringLiteral("--if-pending")});
    ASSERT_EQ(set.status, 0) << describe(set);
    EXPECT_TRUE(box.verifies(QStringLiteral("steward pw")));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    // The circle reads it as the machine being protected, not as service words.
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-armed"));

    // Once set, only a password change with the current one replaces it.
    const auto again = box.tool({QStringLiteral("set-password"), box.passwordFile("other"),
                                 QStringLiteral("--if-pending")});
    // The refusal has status 1, and the old password is verified afterwards to show that the
    // refused call didn't write its own hash before failing.
    expectOneLineFailure(again, 1, "The steward's password is already set.");
    EXPECT_TRUE(box.verifies(QStringLiteral("steward pw")));
}

// One row of the table below: what to run, from which starting state, and how it must fail. Status
// 2 goes with a usage line and an empty message; status 1 goes with arguments that parse but are
// turned down for the reason in the message.
struct RefusedInstall {
    const char* name;
    // "PW" stands for a real password file, "ADD" for the additions file,
    // "LINK" for a link to a password file.
    QStringList args;
    // Extra environment for the script, empty unless the case depends on who is installing.
    Sandbox::Env env;
    // Set when the refusal needs a machine that is already protected. It also decides which checks
    // of the state afterwards make sense.
    bool installedFirst;
    int status;
    QByteArray message; // empty for a usage line
};
// GoogleTest finds this function through the type's namespace and prints the name for a failing
// case; without it the report would show the struct's raw bytes.
void PrintTo(const RefusedInstall& c, std::ostream* os) {
    *os << c.name;
}

// The fixture holds no sandbox. Each case makes one in the test body, because its starting state
// depends on the row.
class RefusedInstallTest : public ::testing::TestWithParam<RefusedInstall> {};

TEST_P(RefusedInstallTest, FailsWithOneLineAndLeavesTheMachineAsItWas) {
    Sandbox box;
    // "first" differs from the "secret" that the placeholders stand for, so the check at the end
    // can tell an untouched password from one the refused run replaced.
    if (GetParam().installedFirst) {
        ASSERT_EQ(box.installPartner("first").status, 0);
    }
    QStringList args;
    // The table is shared and constant and knows no sandbox paths, so each argument is copied and
    // a placeholder is swapped here for a path in this case's own sandbox. Only an argument equal
    // to the whole placeholder is replaced.
    for (QString value : GetParam().args) {
        if (value == QLatin1String("PW")) {
            value = box.passwordFile("secret");
        } else if (value == QLatin1String("ADD")) {
            value = box.additions();
        } else if (value == QLatin1String("LINK")) {
            // The link leads to a regular password file with a usable password, so the link itself
            // is the only thing left to refuse.
            value = box.home() + QStringLiteral("/link");
            QFile::link(box.passwordFile("secret"), value);
        }
        args.append(value);
    }
    const auto r = box.install(args, GetParam().env);
    // With an empty message this still checks the status, the single line and the empty standard
    // output, but skips the text, which the next block checks by its beginning.
    expectOneLineFailure(r, GetParam().status, GetParam().message);
    if (GetParam().message.isEmpty()) {
        // The first argument picks the usage line: {"upgrade", ...} expects "usage: upgrade ENGINE
        // " and {"--delay", "1"} expects "usage: install ENGINE ". value(0) gives an empty string
        // for an empty list, where at(0) would be out of range.
        EXPECT_TRUE(r.err.startsWith(GetParam().args.value(0) == QLatin1String("upgrade")
                                         ? "usage: upgrade ENGINE "
                                         : "usage: install ENGINE "))
            << describe(r);
    }
    // On a protected machine the marks are rightly there, so the old password is the proof that
    // nothing changed. On a fresh one none of the three marks may appear.
    if (GetParam().installedFirst) {
        EXPECT_TRUE(box.verifies(QStringLiteral("first")));
    } else {
        EXPECT_FALSE(Sandbox::exists(box.unit()));
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
    }
}

// These constants are the option names. The quoted "PW" and "ADD" in the rows are placeholders, so
// {PW, "PW"} becomes "--password-file" followed by a path.
const QString PW = QStringLiteral("--password-file");
const QString DELAY = QStringLiteral("--delay");
const QString CATS = QStringLiteral("--categories");
const QString ADD = QStringLiteral("--additions");
const QString REMOTE = QStringLiteral("--remote");
const QString UPGRADE = QStringLiteral("upgrade");

// Rows are built so that the named argument is the one at fault. 8761 is the first number of hours
// past the limit, 8760 being 365 days of 24. "48h" would pass a parser that stops at the first
// letter. "adult,$(id)" has a valid first part and a second that a shell would run if it were ever
// expanded instead of compared as text. PKEXEC_UID is how pkexec passes on who asked, and the
// message names /etc, the folder of the file given. The last argument turns each row's name into
// the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstallTest,
    ::testing::Values(
        RefusedInstall{"NoPasswordMode", {DELAY, QStringLiteral("1")}, {}, false, 2, {}},
        RefusedInstall{"BothPasswordModes",
                       {PW, QStringLiteral("PW"), REMOTE, DELAY, QStringLiteral("1")},
                       {},
                       false,
                       2,
                       {}},
        RefusedInstall{"AnOptionTwice",
                       {REMOTE, DELAY, QStringLiteral("1"), DELAY, QStringLiteral("2")},
                       {},
                       false,
                       2,
                       {}},
        RefusedInstall{
            "AnUnknownOption",
            {REMOTE, DELAY, QStringLiteral("1"), QStringLiteral("--exec"), QStringLiteral("id")},
            {},
            false,
            2,
            {}},
        RefusedInstall{"AnOptionWithoutItsValue", {REMOTE, DELAY}, {}, false, 2, {}},
        RefusedInstall{
            "APasswordForAnUpdate", {UPGRADE, PW, QStringLiteral("PW")}, {}, false, 2, {}},
        RefusedInstall{"PasswordFileIsALink",
                       {PW, QStringLiteral("LINK"), DELAY, QStringLiteral("1")},
                       {},
                       false,
                       1,
                       "The password file isn't a regular file."},
        RefusedInstall{"PasswordFileMissing",
                       {PW, QStringLiteral("/nonexistent/pw"), DELAY, QStringLiteral("1")},
                       {},
                       false,
                       1,
                       "The password file isn't a regular file."},
        RefusedInstall{"PasswordFileRelative",
                       {PW, QStringLiteral("pw"), DELAY, QStringLiteral("1")},
                       {},
                       false,
                       1,
                       "The password file must be given by a clean absolute path."},
        RefusedInstall{"DelayNotANumber",
                       {PW, QStringLiteral("PW"), DELAY, QStringLiteral("48h")},
                       {},
                       false,
                       1,
                       "The waiting period must be a whole number of hours from 0 to 8760."},
        RefusedInstall{"DelayTooLong",
                       {PW, QStringLiteral("PW"), DELAY, QStringLiteral("8761")},
                       {},
                       false,
                       1,
                       "The waiting period must be a whole number of hours from 0 to 8760."},
        RefusedInstall{"DelayMissing", {PW, QStringLiteral("PW")}, {}, false, 2, {}},
        RefusedInstall{"UnknownCategory",
                       {PW, QStringLiteral("PW"), DELAY, QStringLiteral("1"), CATS,
                        QStringLiteral("adult,$(id)")},
                       {},
                       false,
                       1,
                       "The categories must be adult, gambling, social or fakenews, separated "
                       "by commas."},
        RefusedInstall{"RelativeAdditions",
                       {PW, QStringLiteral("PW"), DELAY, QStringLiteral("1"), ADD,
                        QStringLiteral("home/blocklist.md")},
                       {},
                       false,
                       1,
                       "The additions file must be given by a clean absolute path."},
        // Root reads the person's own files only from a folder of theirs.
        RefusedInstall{"AdditionsInAFolderOfSomeoneElse",
                       {PW, QStringLiteral("PW"), DELAY, QStringLiteral("1"), ADD,
                        QStringLiteral("/etc/shadow")},
                       {{QStringLiteral("PKEXEC_UID"), QStringLiteral("65534")}},
                       false,
                       1,
                       "The user's Steward folder (/etc) must be a folder of the installing "
                       "user's own, reached without a link."},
        RefusedInstall{"ABackendOfNoUse",
                       {REMOTE, DELAY, QStringLiteral("1"), QStringLiteral("--backend-url"),
                        QStringLiteral("https://x.example/a b"), QStringLiteral("--backend-key"),
                        QStringLiteral("k")},
                       {},
                       false,
                       1,
                       "The server's address or key isn't one the relay can use."},
        RefusedInstall{
            "AlreadyInstalled",
            {PW, QStringLiteral("PW"), DELAY, QStringLiteral("1"), ADD, QStringLiteral("ADD")},
            {},
            true,
            1,
            "Protection is already installed on this machine."},
        RefusedInstall{"UpgradeWithNothingInstalled",
                       {UPGRADE, ADD, QStringLiteral("ADD")},
                       {},
                       false,
                       1,
                       "Protection isn't installed, so there is nothing to update."}),
    [](const auto& info) { return std::string(info.param.name); });

// The person's own files are read from their Steward folder alone.
TEST(InstallTest, TheOwnerRecordTakesNoAdditionsOutsideThePersonsFolder) {
    Sandbox box;
    // The tool is taken from the engine folder because nothing is installed in this sandbox. The
    // user is the one running the test, so the user isn't what is refused: the file given lies
    // outside the folder given, and the message names that folder.
    const auto r = box.run(Sandbox::engineDir() + QStringLiteral("/steward-engine-tool"),
                           {QStringLiteral("--root"), box.root(), QStringLiteral("owner-record"),
                            QStringLiteral("--check"), QString::number(::geteuid()),
                            QStringLiteral("/nowhere/steward"), QStringLiteral("/etc/shadow")});
    expectOneLineFailure(r, 1,
                         "The additions file must name a file in the user's Steward folder "
                         "(/nowhere/steward).");
}

// Without a sandbox root the installation is the real one, which only an
// administrator may run. The check comes before anything is touched; this
// test runs it as an ordinary user, so it can never install anything here.
TEST(InstallTest, TheRealSystemNeedsAdministratorRights) {
    Sandbox box;
    // The script is started directly through bash, with no root of its own choosing. The command
    // is kept as a list so that a prefix can be put in front of it below.
    QStringList command{QStringLiteral("/bin/bash"),
                        Sandbox::engineDir() + QStringLiteral("/install.sh")};
    // Run as root, the script would pass the check and go on to a real installation, so the test
    // first gives up its rights. User and group both change to 65534 and the extra groups are
    // cleared; "--" ends setpriv's own options, so that what follows is the command to run.
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Skipping is the only choice left here, because going on would mean running the script as
        // root.
        if (setpriv.isEmpty()) {
            GTEST_SKIP() << "setpriv isn't installed, so the check can't run as an ordinary user";
        }
        command =
            QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("--")} +
            command;
    }
    // The arguments form a complete, valid installation, so a usage error can't come first and
    // hide the check of rights. The program is the list's first item: setpriv when the test runs
    // as root, bash otherwise.
    const auto r = box.run(command.first(), command.mid(1) + QStringList{QStringLiteral("--remote"),
                                                                         QStringLiteral("--delay"),
                                                                         QStringLiteral("1")});
    expectOneLineFailure(r, 1, "Installing protection needs administrator rights.");
}

TEST(InstallTest, AFailureAfterThePasswordStepTakesBackWhatMarksTheMachineInstalled) {
    Sandbox box;
    // An empty password passes the script's checks but is refused by the
    // password step, the last one before the watchdog's unit file.
    const auto r =
        box.install({PW, box.passwordFile(""), DELAY, QStringLiteral("1"), ADD, box.additions()});
    // Status 1 and not 2: the command line was well formed, and the refusal came from a later
    // step.
    expectOneLineFailure(r, 1, "The new password can't be empty.");
    // Only the three marks are checked. The test says nothing about other files that earlier steps
    // may have written to the state folder.
    EXPECT_FALSE(Sandbox::exists(box.unit()));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.hash"))));
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("partner.pending"))));
}

TEST_F(InstalledTest, UpgradeRefreshesTheEngineAndKeepsPasswordSwitchesAndChoices) {
    // The switch is moved away from the "off" that an installation writes, since otherwise a kept
    // switch and a reset one would look the same after the upgrade.
    ASSERT_EQ(box.tool({QStringLiteral("switch"), QStringLiteral("adblock"), QStringLiteral("on")})
                  .status,
              0);
    // The bytes are compared later, which is stricter than verifying the password: the same
    // password hashed afresh would still verify but needn't give the same file.
    const QByteArray hash = Sandbox::read(box.state(QStringLiteral("partner.hash")));

    // A newer engine folder: a copy of the staged one with a higher VERSION.
    QTemporaryDir newer;
    // The target mustn't exist yet, or cp would put the copy inside it under its old name. "-a"
    // keeps the modes, so programs stay executable. The temporary folder has to outlive the
    // upgrade that reads from it.
    const QString engine = newer.filePath(QStringLiteral("engine"));
    ASSERT_EQ(
        box.run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), Sandbox::engineDir(), engine})
            .status,
        0);
    const qint64 version =
        Sandbox::read(engine + QStringLiteral("/VERSION")).trimmed().toLongLong();
    // Only the copy gets the higher number; the staged folder also serves other tests. With a
    // version of 7 the copy says 8.
    Sandbox::write(engine + QStringLiteral("/VERSION"), QByteArray::number(version + 1) + '\n');
    // A watchdog script an earlier engine left goes; the unit starts the
    // helper program's own loop.
    Sandbox::write(box.state(QStringLiteral("steward-service.sh")), "#!/bin/bash\n");

    const auto r = box.upgrade({ADD, box.additions()}, {}, engine);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("steward-service.sh"))));
    // The whole line is matched. It must start the tool in the state folder and not the one in the
    // engine folder, which is gone once this test ends. The quotes keep a path with spaces
    // together as one argument.
    EXPECT_TRUE(Sandbox::read(box.unit())
                    .contains("\nExecStart=\"" + QFile::encodeName(box.stateDir()) +
                              "/steward-engine-tool\" --root \"" + QFile::encodeName(box.root()) +
                              "\" watch --every 5\n"))
        << Sandbox::read(box.unit()).toStdString();
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("engine.version"))),
              QByteArray::number(version + 1) + '\n');
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("partner.hash"))), hash);
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("adblock.state"))), "on\n");
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("categories"))), "adult,gambling\n");
    EXPECT_TRUE(lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))))
                    .contains(QStringLiteral("my-own.test")));
    EXPECT_EQ(lastEvent(box), QStringLiteral("steward-upgraded"));
}

// An update never takes the machine back to an older engine.
TEST_F(InstalledTest, AnOlderEngineIsNotInstalledOverANewerOne) {
    // Instead of building an older engine, the test raises the recorded version by one. With an
    // engine of version 7 the machine then claims 8, and the refusal must name 7 as the version on
    // offer.
    const QByteArray installed = Sandbox::read(box.state(QStringLiteral("engine.version")));
    Sandbox::write(box.state(QStringLiteral("engine.version")),
                   QByteArray::number(installed.trimmed().toLongLong() + 1) + '\n');
    const auto r = box.upgrade({ADD, box.additions()});
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_TRUE(r.err.contains("Protection wasn't updated: this engine (version " +
                               installed.trimmed() + ") is older than the one installed"))
        << describe(r);
    // A refused update mustn't be told to the circle as one that happened.
    EXPECT_NE(lastEvent(box), QStringLiteral("steward-upgraded"));
}

// An installation from before the block page kept its authority's key beside
// the certificate, readable by root alone; a later one in the block page's
// own folder. Updating either makes a new authority whose key only the
// signer reads, trusts it, gives the browsers their policies, and the next
// round finds nothing to put back.
TEST_F(InstalledTest, UpgradeMovesTheAuthoritysKeyToTheSignerAlone) {
    // Both passes use the same sandbox, so the second starts from the machine that the first
    // upgrade left. It relies on authority/authority.key being back in place, or the rename below
    // fails.
    for (const char* older : {"ca/steward-ca.key", "blockpage/authority.key"}) {
        SCOPED_TRACE(older);
        const QString anchor =
            box.root() + QStringLiteral("/usr/local/share/ca-certificates/steward-ca.crt");
        const QString chromium =
            box.root() + QStringLiteral("/etc/chromium/policies/managed/steward.json");
        // A watchdog round comes first, so that the machine is settled before it is taken apart.
        ASSERT_EQ(box.tick().status, 0);
        // As the older installation left it.
        QDir().mkpath(box.state(QStringLiteral("blockpage")));
        // The order matters. The "blockpage" folder must exist before the rename, which makes no
        // folders, and the key must be moved out before "authority" is deleted with all it holds.
        // The folder is made for both layouts, so the upgrade has to clear it away even when it is
        // empty.
        ASSERT_TRUE(QFile::rename(box.state(QStringLiteral("authority/authority.key")),
                                  box.state(QLatin1String(older))));
        ASSERT_TRUE(QDir(box.state(QStringLiteral("authority"))).removeRecursively());
        ASSERT_TRUE(QDir(box.root() + QStringLiteral("/etc/chromium")).removeRecursively());
        // These results aren't checked, since a file that wasn't there is as good as removed. The
        // unit goes from both places, the systemd folder and the state folder.
        QFile::remove(box.state(QStringLiteral("browser-policies.json")));
        QFile::remove(box.root() + QStringLiteral("/etc/systemd/system/steward-blockpage.service"));
        QFile::remove(box.state(QStringLiteral("units/steward-blockpage.service")));
        // Read before the upgrade, because the new certificate takes the same path.
        const QByteArray oldCertificate =
            Sandbox::read(box.state(QStringLiteral("ca/steward-ca.crt")));

        const auto r = box.upgrade({ADD, box.additions()});
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("ca/steward-ca.key"))));
        EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("blockpage"))));
        EXPECT_EQ(modeOf(box.state(QStringLiteral("authority/authority.key"))), 0600u);
        const QByteArray certificate =
            Sandbox::read(box.state(QStringLiteral("ca/steward-ca.crt")));
        // A different certificate shows that a new authority was made, and not just that the old
        // key was moved.
        EXPECT_NE(certificate, oldCertificate);
        // The system's trust folder must hold the same bytes as the state folder; a copy left from
        // before would mean trust in the old authority and not in the new one.
        EXPECT_EQ(Sandbox::read(anchor), certificate);
        EXPECT_TRUE(Sandbox::exists(chromium));
        EXPECT_TRUE(Sandbox::exists(
            box.root() + QStringLiteral("/etc/systemd/system/steward-blockpage.service")));

        // The number of messages is compared and not the last event, because a repeated event
        // would leave the last one looking the same.
        const qsizetype count = messages(box).size();
        ASSERT_EQ(box.tick().status, 0);
        EXPECT_EQ(messages(box).size(), count)
            << "a round after the update told " << lastEvent(box).toStdString();
    }
}
