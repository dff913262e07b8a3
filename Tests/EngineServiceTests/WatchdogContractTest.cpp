/*
 * Runs the installed service's tool inside a sandboxed file tree and checks what it leaves on
 * disk. Apart from the service loop test, the tests share one path: change files under the sandbox
 * root, run box.tick() for one round, then look at the blocklist, the hosts file, the log, the
 * state files or the recorded events. What one round writes is the input of the next, so the order
 * of edits and ticks within a test matters. The service loop test starts the tool's watch command
 * as a separate process instead, and reaches it through an inbox file and a terminate signal.
 */
#include "InstalledService.h"

#include <QDateTime>
#include <QDeadlineTimer>

#include <functional>
#include <sys/stat.h>

using namespace steward;
using namespace steward::test;

TEST_F(InstalledTest, TickBeatsMergesAdditionsAndNeverDropsASiteTheUserAdded) {
    Sandbox::write(box.state(QStringLiteral("heartbeat")), "old\n");
    {
        // QFile can set a file's time only while the file is open. The heartbeat is aged by 1000
        // seconds, far beyond the 60 allowed below, so a tick that left it untouched would fail
        // the check.
        QFile f(box.state(QStringLiteral("heartbeat")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-1000),
                                  QFileDevice::FileModificationTime));
    }
    // Counted before the addition, so that the check after the tick can demand exactly one more
    // line. A merge that repeated sites it already held would give a larger number.
    const int before =
        lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")))).size();
    Sandbox::append(box.additions(), "New-Site.test\n");
    ASSERT_EQ(box.tick().status, 0);

    // The file's time counted up to now is the heartbeat's age in seconds. The lower bound of -5
    // tolerates a file time slightly ahead of the clock; the upper bound of 60 shows that the tick
    // renewed it.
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
    // The name was added as New-Site.test, so the merge has to store it in lower case, and the
    // hosts block has to carry the same form.
    EXPECT_TRUE(content.contains(QStringLiteral("new-site.test")));
    EXPECT_TRUE(Sandbox::read(box.hosts()).contains("127.0.0.1 new-site.test\n"));

    // Taking a line out of the user's own list does not unblock it.
    Sandbox::write(box.additions(), "# Steward blocklist\n");
    // This round reads a list that holds nothing but its heading. The sites must now come from the
    // master list of the round before, not from the user's file.
    ASSERT_EQ(box.tick().status, 0);
    content = lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_TRUE(content.contains(QStringLiteral("new-site.test")));
    EXPECT_TRUE(content.contains(QStringLiteral("my-own.test")));
}

// The additions file is replaced by a link to a readable list. The round must still succeed and
// keep earlier sites, but take nothing from the link's target and say why in the log.
TEST_F(InstalledTest, AnAdditionsFileThatIsALinkIsNotRead) {
    const QString elsewhere = box.home() + QStringLiteral("/elsewhere.md");
    Sandbox::write(elsewhere, "linked-in.test\n");
    // QFile::link does not overwrite an existing file, so the real additions file has to go first.
    QFile::remove(box.additions());
    ASSERT_TRUE(QFile::link(elsewhere, box.additions()));
    ASSERT_EQ(box.tick().status, 0);
    const QStringList content =
        lines(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt"))));
    EXPECT_FALSE(content.contains(QStringLiteral("linked-in.test")));
    EXPECT_TRUE(content.contains(QStringLiteral("my-own.test"))); // added earlier, kept
    EXPECT_TRUE(
        Sandbox::read(box.state(QStringLiteral("service.log"))).contains("a symbolic link"));
    // The merge's record of what it read tells nothing of the linked file,
    // and only root reads it.
    const QString stamp = box.state(QStringLiteral(".merge-stamp"));
    EXPECT_TRUE(Sandbox::read(stamp).startsWith("none\n")) << Sandbox::read(stamp).toStdString();
    // The target is looked up by its own path to get its inode number. That number followed by a
    // space must not appear in the stamp, as it would give away that the linked file had been
    // examined.
    struct stat linked {};
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &linked), 0);
    EXPECT_FALSE(Sandbox::read(stamp).contains(QByteArray::number(qint64(linked.st_ino)) + ' '));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(stamp).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // read and write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link anywhere on the way to the person's folder is not followed either.
TEST_F(InstalledTest, AFolderOnTheWayThatIsALinkIsNotFollowed) {
    const QString moved = box.root() + QStringLiteral("/elsewhere");
    // The real folder moves aside and a link takes its old path. The list inside is still an
    // ordinary file, so a check of the last path component alone would miss the link.
    ASSERT_TRUE(QDir().rename(box.home(), moved));
    ASSERT_TRUE(QFile::link(moved, box.home()));
    Sandbox::append(moved + QStringLiteral("/blocklist.md"), "through-the-link.test\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray content = Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")));
    EXPECT_FALSE(content.contains("through-the-link.test"));
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    EXPECT_TRUE(log.contains("a symbolic link")) << log.toStdString();
    // The log has to name the kind of problem without quoting the list: the appended site's name
    // must not turn up there.
    EXPECT_FALSE(log.contains("through-the-link")) << log.toStdString();
}

// What the service refused of the person's list is told by its place, never
// its text, in a log only root reads.
TEST_F(InstalledTest, RefusedLinesAreLoggedByNumberOnly) {
    // Three lines go in: one shaped like a password file entry, one valid site and one mail
    // address. Two are refused, which is the 2 expected in the log, and the valid line between
    // them must still be merged.
    Sandbox::append(box.additions(), "root:$y$j9T$secret-hash:19000:0:99999:7:::\nok-site.test\n"
                                     "sam@example.org\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray log = Sandbox::read(box.state(QStringLiteral("service.log")));
    // The match stops at the opening of the line numbers, because those depend on how many lines
    // the additions file held before the append.
    EXPECT_TRUE(log.contains("additions file: 2 lines name no site and were left out (line "))
        << log.toStdString();
    EXPECT_FALSE(log.contains("secret-hash")) << log.toStdString();
    EXPECT_FALSE(log.contains("sam@")) << log.toStdString();
    EXPECT_EQ(modeOf(box.state(QStringLiteral("service.log"))), mode_t(0600));
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("master-blocklist.txt")))
                    .contains("ok-site.test\n"));
}

TEST_F(InstalledTest, TickKeepsTheHostsFileLinesOfOthers) {
    // The present content, block included, is read before the write replaces the file. That puts
    // other people's lines on both sides of the block: localhost above it and the printer below.
    Sandbox::write(box.hosts(), "127.0.0.1 localhost\n::1 localhost\n" +
                                    Sandbox::read(box.hosts()) + "10.0.0.2 printer.lan\n");
    Sandbox::append(box.additions(), "another.test\n");
    ASSERT_EQ(box.tick().status, 0);
    const QByteArray hosts = Sandbox::read(box.hosts());
    // The printer line now follows the localhost lines directly, so the block was taken out from
    // between them and written again after them. Counting its start mark shows that no second
    // block was left behind.
    EXPECT_TRUE(hosts.startsWith("127.0.0.1 localhost\n::1 localhost\n10.0.0.2 printer.lan\n"))
        << hosts.toStdString();
    EXPECT_EQ(hosts.count("STEWARD START"), 1);
    EXPECT_TRUE(hosts.contains("127.0.0.1 another.test\n"));
}

TEST_F(InstalledTest, TickEndsAPauseWhoseWindowIsOver) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The file holds two times in seconds since 1970, the window's start and its end. Here the
    // window opened 7200 seconds ago and closed 1 second ago, so the round must delete the file
    // and record the event.
    Sandbox::write(box.state(QStringLiteral("paused.until")),
                   QByteArray::number(now - 7200) + ' ' + QByteArray::number(now - 1) + '\n');
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
    EXPECT_EQ(lastEvent(box), QStringLiteral("protection-resumed"));

    // The same format with an end 3600 seconds ahead: the round must leave a running pause in
    // place.
    Sandbox::write(box.state(QStringLiteral("paused.until")),
                   QByteArray::number(now - 10) + ' ' + QByteArray::number(now + 3600) + '\n');
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_TRUE(Sandbox::exists(box.state(QStringLiteral("paused.until"))));
}

// Uses a sandbox of its own instead of the installed fixture, since the installation has to be
// taken apart here. The round must still report success, yet not write the heartbeat that ordinary
// rounds renew.
TEST(TickTest, DoesNothingWhereNothingIsInstalled) {
    Sandbox box;
    ASSERT_EQ(box.installKeeper().status, 0);
    QFile::remove(box.unit());
    QFile::remove(box.state(QStringLiteral("partner.pending")));
    QFile::remove(box.state(QStringLiteral("heartbeat")));
    ASSERT_EQ(box.tick().status, 0);
    EXPECT_FALSE(Sandbox::exists(box.state(QStringLiteral("heartbeat"))));
}

TEST_F(InstalledTest, TheServiceLoopTakesUpRequestsAndStopsWhenTold) {
    QProcess loop;
    // A round every 0.1 seconds keeps the wait short. The tool is started from the sandbox's state
    // folder and told to treat the sandbox as its root.
    loop.start(box.state(QStringLiteral("steward-engine-tool")),
               {QStringLiteral("--root"), box.root(), QStringLiteral("watch"),
                QStringLiteral("--every"), QStringLiteral("0.1")});
    ASSERT_TRUE(loop.waitForStarted(10000));
    const QString request = box.state(QStringLiteral("inbox/0A1B2C3D-4E5F-4A6B-8C7D-0E1F2A3B4C5D"));
    Sandbox::write(request, "action=youtube-comments\nvalue=off\n");
    QDeadlineTimer deadline(30000);
    while (Sandbox::exists(request) && !deadline.hasExpired()) {
        // While the loop runs, this call gives up after 50 ms, so it serves as the pause between
        // two looks at the inbox. The deadline ends the wait after 30 seconds if the request is
        // never taken.
        loop.waitForFinished(50); // lets the loop run; it never finishes by itself
    }
    EXPECT_FALSE(Sandbox::exists(request));
    // The two settings run in opposite directions: switching comments off is stored as restricted
    // mode being on.
    EXPECT_EQ(Sandbox::read(box.state(QStringLiteral("youtube-restricted.state"))), "on\n");
    // Checked before terminate(), so that the clean exit below is known to come from the signal
    // and not from a loop that ended after its first request.
    EXPECT_EQ(loop.state(), QProcess::Running);
    loop.terminate();
    ASSERT_TRUE(loop.waitForFinished(10000));
    // On Unix terminate() sends SIGTERM. A process killed by the signal would be reported as
    // CrashExit, so a normal exit with code 0 shows that the loop handled it and finished by
    // itself.
    EXPECT_EQ(loop.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loop.exitCode(), 0);
}

TEST_F(InstalledTest, AHostsFileThatCannotBeReadIsLeftAlone) {
    ASSERT_TRUE(QFile::remove(box.hosts()));
    // A folder at the hosts path exists but can't be read as a file. The round must neither
    // replace it nor fail because of it, and the blocklist merge has to go through regardless.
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
    // The later comparison with this copy would also hold for two missing files if the copy were
    // empty, so its content is made certain first.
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

    // One kind of damage: tamper makes the change, event is the event the next round must record
    // last, and back tells whether the piece is in place again.
    struct Case {
        const char* name;
        std::function<void()> tamper;
        QString event;
        std::function<bool()> back;
    };
    // The cases run in this order on one sandbox and lean on each other's repair. Taking
    // my-own.test out of the block, for instance, changes something only because the round after
    // the stripped block had put it back.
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
        // Taken after the repairing round, so its own message is included. The next round finds
        // nothing wrong and must leave the number as it is.
        const qsizetype count = messages(box).size();
        ASSERT_EQ(box.tick().status, 0) << c.name;
        EXPECT_EQ(messages(box).size(), count) << c.name << ": a quiet round told something";
    }
}

// A piece that can't be put back is told once, not every round.
TEST_F(InstalledTest, APieceThatStaysBrokenIsToldOnce) {
    const QString anchorDir = box.root() + QStringLiteral("/usr/local/share/ca-certificates");
    ASSERT_TRUE(QDir(anchorDir).removeRecursively());
    // With a plain file where the certificate's folder belongs, the certificate can't be written
    // back, so the fault lasts through the three rounds. Each must still end with status 0.
    Sandbox::write(anchorDir, "a file where the folder was\n");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(box.tick().status, 0);
    }
    int told = 0;
    for (const auto& m : messages(box)) {
        // The comparison adds 1 for a match and 0 otherwise, so other events recorded in these
        // rounds don't disturb the count.
        told += m.event == QLatin1String("ca-untrust");
    }
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(Sandbox::read(box.state(QStringLiteral("service.log"))).contains("not put back"));
}
