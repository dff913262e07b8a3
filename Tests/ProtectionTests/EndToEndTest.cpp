/*
 * Drives the engine through real child processes instead of recorded ones. The fixture plants a
 * small bash service in a test root, points STEWARD_ROOT at it and builds an Engine on the real
 * runners; the script leaves what it receives in state files, which the test compares with what
 * the engine reports. The steps of the long test build on each other: installing copies the script
 * and the password into the state folder, and the later verbs work on that copy. A separate test
 * runs the system's certutil against a throwaway database.
 */
#include "EngineFixture.h"
#include "Protection/CertificateTrust.h"
#include "Protection/Texts.h"

#include <QTest>

using namespace steward;

namespace {

// A tiny protection service: just enough of each verb's contract to show
// that the real runners carry every value and password through.
// The engine folder holds an installer's entry point, as the app looks for
// one there; the helper program installs.
const QByteArray kInstall = "#!/bin/bash\nexit 1\n";

// The helper program's verbs the administrator helper runs: --root ROOT VERB ...
// (the passwords in files whose paths follow the verb).
const QByteArray kTool = R"SH(#!/bin/bash
here="$(dirname "$0")"
[ "$1" = --root ] && [ "$2" = "$STEWARD_ROOT" ] || { echo "usage" >&2; exit 2; }
case "$3" in
install|upgrade)
  [ "$4" = "$here" ] || { echo "usage" >&2; exit 2; }
  set -e
  state="$STEWARD_ROOT/var/lib/steward"
  mkdir -p "$state/inbox" "$STEWARD_ROOT/etc/systemd/system"
  verb=$3 delay= additions=
  shift 4
  while [ $# -gt 0 ]; do
    case "$1" in
    --delay) delay=$2; shift 2 ;;
    --categories) printf '%s\n' "$2" | tr , ' ' > "$state/categories"; shift 2 ;;
    --additions) additions=$2; shift 2 ;;
    --password-file) cp "$2" "$state/received-password"; shift 2 ;;
    --remote) shift ;;
    *) echo "usage" >&2; exit 2 ;;
    esac
  done
  printf '%s|%s|%s' "$delay" "$additions" "$verb" > "$state/install-args"
  cp "$here/VERSION" "$state/engine.version"
  cp "$here/steward-engine-tool" "$state/" && chmod 755 "$state/steward-engine-tool"
  touch "$state/heartbeat"
  printf '[Unit]\n' > "$STEWARD_ROOT/etc/systemd/system/steward-watchdog.service" ;;
relay-enroll)
  printf '%s' "$4" > "$here/relay-label"
  printf '{"enrolled":true,"partners":["%s"],"verificationSentTo":[]}' "$5" > "$here/relay.state"
  echo enrolled ;;
relay-send)
  printf '{"id":"t1","ts":"2027-01-01T00:00:00Z","event":"test-alert","detail":"%s","status":"sent"}\n' "$5" >> "$here/messages.log" ;;
switch)
  [ "$4" = adblock ] || { echo "usage" >&2; exit 2; }
  printf '%s\n' "$5" > "$here/adblock.state" ;;
passwd|unlock)
  [ "$(cat "$4")" = "$(cat "$here/received-password")" ] || { echo "The current password is not correct." >&2; exit 1; }
  [ "$3" = unlock ] || cp "$5" "$here/received-password" ;;
*) echo "usage" >&2; exit 2 ;;
esac
)SH";

class EndToEnd : public EngineTest {
protected:
    EndToEnd() : admin(SystemAdminRunner::Mode::direct) {
        // The script compares its --root argument with STEWARD_ROOT and refuses to run if they
        // differ, so the variable must be set before the first operation. The old value is kept
        // for the destructor.
        savedRoot_ = qgetenv("STEWARD_ROOT");
        qputenv("STEWARD_ROOT", root().path().toLocal8Bit());
        // install.sh would exit with 1, so an installation that succeeds shows that
        // steward-engine-tool did the work.
        TestRoot::write(paths().engineFile(QStringLiteral("install.sh")), kInstall);
        TestRoot::write(paths().engineFile(QStringLiteral("VERSION")), "3\n");
        TestRoot::write(paths().engineFile(QStringLiteral("steward-engine-tool")), kTool);
        QFile::setPermissions(paths().engineFile(QStringLiteral("steward-engine-tool")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::ExeOther);
        engine = std::make_unique<Engine>(paths(), scheduler_, programs, admin);
    }
    ~EndToEnd() override {
        // The engine goes while its runners and the variable are still in place; left to member
        // destruction, it would outlive the restored environment.
        engine.reset();
        // A null array means the variable was unset, which is not the same as set to an empty
        // text.
        savedRoot_.isNull() ? qunsetenv("STEWARD_ROOT") : qputenv("STEWARD_ROOT", savedRoot_);
    }

    // Runs one operation for real and waits (bounded) until it has finished.
    void run(const std::function<void(Engine::Done)>& operation) {
        bool done = false;
        operation([&] { done = true; });
        // The wait runs the event loop that delivers the process results. A timeout leaves only
        // this helper, since ASSERT returns from the function it stands in; the calling test goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        EXPECT_FALSE(engine->busy());
    }

    ProcessRunner programs;
    SystemAdminRunner admin;
    std::unique_ptr<Engine> engine;

private:
    QByteArray savedRoot_;
};

} // namespace

TEST_F(EndToEnd, InstallThenDriveTheServiceWithRealScripts) {
    Engine& e = *engine;
    e.refresh();
    EXPECT_FALSE(e.installed());
    EXPECT_EQ(e.bundledEngineVersion(), 3);

    // The umlaut, both kinds of quote, $(id) and the closing space would be changed if the
    // password passed through a shell or a trim; it has to arrive byte for byte.
    const QString password = QStringLiteral("pw \u00fc '\"$(id) ");
    run([&](Engine::Done d) {
        e.install({{BlockCategory::gambling}, 48, false, false}, password, d);
    });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(e.installed());
    // Adult is added although only gambling was asked for.
    EXPECT_EQ(e.categories(),
              (QList<BlockCategory>{BlockCategory::adult, BlockCategory::gambling}));
    EXPECT_EQ(e.installedEngineVersion(), 3);
    EXPECT_EQ(TestRoot::read(root().state(QStringLiteral("received-password"))), password.toUtf8());
    // The script records the delay, the additions file and the verb, joined by bars.
    EXPECT_EQ(TestRoot::read(root().state(QStringLiteral("install-args"))),
              "48|" + paths().additionsFile.toUtf8() + "|install");
    EXPECT_TRUE(secretFiles().isEmpty());

    run([&](Engine::Done d) { e.setAdBlock(true, d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(e.status().adBlockEnabled);

    run([&](Engine::Done d) {
        // The label loses its outer white space on the way, while the apostrophe stays. The
        // partner is read back from the relay.state file the script writes.
        e.enrollRelay(QStringLiteral("  Ana's Mac\t"), QStringLiteral("s@x.test"), d);
    });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(TestRoot::read(root().state(QStringLiteral("relay-label"))), QByteArray("Ana's Mac"));
    EXPECT_EQ(e.relay().partners, QList<QString>{QStringLiteral("s@x.test")});

    run([&](Engine::Done d) { e.sendTestAlert(d); });
    ASSERT_FALSE(e.messages().isEmpty());
    EXPECT_EQ(e.messages()[0].detail, texts::kTestAlert);

    run([&](Engine::Done d) {
        // The script compares the first password file with the stored one before copying the
        // second over it, so this refusal leaves the old password valid for the next call.
        e.changePassword(QStringLiteral("wrong"), QStringLiteral("new"), d);
    });
    EXPECT_EQ(e.lastError(), QStringLiteral("The current password is not correct."));
    run([&](Engine::Done d) { e.changePassword(password, QStringLiteral("new pw"), d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(TestRoot::read(root().state(QStringLiteral("received-password"))),
              QByteArray("new pw"));
    run([&](Engine::Done d) { e.requestUnlock(QStringLiteral("new pw"), d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_TRUE(secretFiles().isEmpty());

    // A verb the service refuses fails with the service's own words.
    run([&](Engine::Done d) { e.enableSafeSearch(d); });
    ASSERT_TRUE(e.lastError());
    // The script's echo ends with a line feed, yet the expected text has none, so the error output
    // is trimmed before it becomes the last error.
    EXPECT_EQ(e.lastError(), QStringLiteral("usage"));

    // A higher VERSION in the engine folder plays the newer engine. The upgrade passes no delay,
    // so the first field of install-args is empty, and the script stamps the version it finds next
    // to itself.
    TestRoot::write(paths().engineFile(QStringLiteral("VERSION")), "4\n");
    run([&](Engine::Done d) { e.applyEngineUpdate(d); });
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(e.installedEngineVersion(), 4);
    EXPECT_EQ(TestRoot::read(root().state(QStringLiteral("install-args"))),
              "|" + paths().additionsFile.toUtf8() + "|upgrade");
}

TEST(CertificateTrustForReal, AddsTheAuthorityToTheUsersDatabaseOnce) {
    if (!QFileInfo::exists(CertificateTrust::kCertutil)) {
        GTEST_SKIP() << "certutil is not installed";
    }
    // A temporary home keeps the test out of the user's own certificate database.
    QTemporaryDir home;
    const QString database = home.filePath(QStringLiteral(".pki/nssdb"));
    ProcessRunner runner;
    CertificateTrust trust(runner, database);
    const QString certificate = QStringLiteral(PROTECTION_FIXTURES "/steward-ca.crt");
    // The first round has to create the database and add the authority; the second must find it
    // listed and still report success without a duplicate.
    for (int round = 0; round < 2; ++round) {
        // The outer optional tells whether the callback has come, the inner one holds its error.
        // Assigning an empty error still fills the outer one, so success ends the wait.
        std::optional<std::optional<QString>> outcome;
        QObject context;
        trust.ensureTrusted(certificate, &context,
                            [&](const std::optional<QString>& error) { outcome = error; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
        EXPECT_EQ(*outcome, std::nullopt) << outcome->value_or(QString()).toStdString();
    }
    std::optional<RunResult> listed;
    QObject context;
    runner.run(CertificateTrust::kCertutil,
               {QStringLiteral("-L"), QStringLiteral("-d"), QStringLiteral("sql:") + database},
               &context, [&](const RunResult& r) { listed = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed.has_value(); }, 30000));
    ASSERT_TRUE(listed->ok) << listed->error.toStdString();
    EXPECT_EQ(listed->output.count(QStringLiteral("Steward Local CA")), 1)
        << listed->output.toStdString();
    // C in the first position trusts the authority to issue TLS server certificates; the empty
    // places after the commas grant nothing for e-mail or code signing.
    EXPECT_TRUE(listed->output.contains(QStringLiteral("C,,")));
}
