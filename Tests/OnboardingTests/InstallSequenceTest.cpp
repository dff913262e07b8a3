// The install that ends the wizard: which service commands run, in which
// order, with what, and which failure stays in view. The engine and the
// account store are the real ones; the administrator runner plays the
// protection service by the table's script.
#include "Onboarding/OnboardingViewPresenter.h"

#include "Protection/RecordingRunners.h"
#include "ScriptedBackend.h"
#include "TestRoot.h"

#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

using namespace steward;
using namespace steward::test;

namespace {

// How the pretend service answers each step.
struct Script {
    // Both failures report the same message. They differ in what is left on disk: failsBare writes
    // nothing, while failsOverService has already written the service unit. The table fills this
    // struct by position, so Script{ok, true, true, true} means a certificate, a failed trust and
    // a failed enrolment. Keep the field order.
    enum class Install { ok, failsBare, failsOverService } install = Install::ok;
    bool certificate = false; // the installer leaves a certificate to trust
    bool trustFails = false;  // and trusting it fails
    bool enrolFails = false;
    // Not read by PretendService, as the claim goes through the account rig's own runner. The test
    // copies it into the fixture's flag of the same name.
    bool claimFails = false;
};

// Plays the administrator helper for the engine, and records each call as
// one readable line.
class PretendService final : public AdministratorRunner {
public:
    PretendService(const Paths& paths, QStringList& log) : paths_(paths), log_(log) {}

    // Logs the call before answering or holding it, so the log shows the order in which steps were
    // asked for. Unless hold is set, the answer comes before this returns, and a whole install
    // sequence runs inside the one call that began it.
    void runAdmin(const AdminCall& command, const std::optional<QString>&, QObject*,
                  RunDone done) override {
        commands << command;
        log_ << describe(command);
        if (hold) {
            held_.emplace_back(command, done);
            return;
        }
        done(answer(command));
    }
    void release() {
        // Empties held_ before answering, because an answer can start the next step, which
        // re-enters runAdmin and may add to held_ during the loop. Tests clear hold first, so the
        // later steps are answered in place.
        auto held = std::move(held_);
        held_.clear();
        for (auto& [command, done] : held) {
            done(answer(command));
        }
    }

    Script script;
    bool hold = false;
    QList<AdminCall> commands;

private:
    static QString option(const AdminCall& call, const QString& name) {
        // A missing option and one with nothing after it both give an empty string, since value()
        // tolerates an index past the end.
        const qsizetype at = call.arguments.indexOf(name);
        return at < 0 ? QString() : call.arguments.value(at + 1);
    }

    QString describe(const AdminCall& call) const {
        // The password file is read here, while the call is being made, because it has to be gone
        // by the end of the install. The line therefore shows what the installer would have read.
        if (call.verb == QLatin1String("install")) {
            QString line = call.arguments.contains(QStringLiteral("--remote"))
                               ? QStringLiteral("install awaiting steward")
                               : QStringLiteral("install with password");
            const QString file = option(call, QStringLiteral("--password-file"));
            // An install without a password file gets no quoted part. The wizard under test has a
            // password typed in either mode, so one passed along by mistake would show up in the
            // keeper line and fail the comparison.
            if (!file.isEmpty()) {
                line += QStringLiteral(" \"") + QString::fromUtf8(TestRoot::read(file)) +
                        QLatin1Char('"');
            }
            line += QStringLiteral(" hours=") + option(call, QStringLiteral("--delay")) +
                    QStringLiteral(" categories=") + option(call, QStringLiteral("--categories"));
            return line;
        }
        // An enrolment with any other number of arguments falls through to the "? " line below,
        // which matches no expected log and prints the call as it came.
        if (call.verb == QLatin1String("enroll") && call.arguments.size() == 2) {
            return QStringLiteral("enrol \"") + call.arguments[0] + QStringLiteral("\" ") +
                   call.arguments[1];
        }
        return QStringLiteral("? ") + call.verb + QLatin1Char(' ') + call.arguments.join(' ');
    }

    RunResult answer(const AdminCall& call) {
        if (call.verb == QLatin1String("install")) {
            // Success and failsOverService both leave the unit file, and with it a service to be
            // found. Only failsBare leaves the disk as it was.
            if (script.install != Script::Install::failsBare) {
                TestRoot::write(paths_.serviceUnit, "[Unit]\n");
                if (script.certificate) {
                    TestRoot::write(paths_.caCertificate(), "certificate");
                }
            }
            return script.install == Script::Install::ok
                       ? RunResult::success(QString())
                       : RunResult::failure(QStringLiteral("install.sh: lists could not be read"));
        }
        if (call.verb == QLatin1String("enroll")) {
            // The server is set up before the enrolment can fail.
            TestRoot::write(paths_.stateFile(QStringLiteral("relay.conf")), "{}");
            if (script.enrolFails) {
                return RunResult::failure(QStringLiteral("The relay could not be set up."));
            }
            return RunResult::success(QStringLiteral("enrolled"));
        }
        return RunResult::failure(QStringLiteral("unexpected command"));
    }

    const Paths& paths_;
    QStringList& log_;
    std::vector<std::pair<AdminCall, RunDone>> held_;
};

// certutil for the pretend service's certificate.
class Certutil final : public ProgramRunner {
public:
    void run(const QString&, const QStringList& arguments, QObject*, RunDone done) override {
        // Fails each certutil call alike, whatever it was asked to do, so the trust step cannot
        // succeed by another route.
        if (fails) {
            done(RunResult::failure(
                QStringLiteral("certutil: function failed: SEC_ERROR_BAD_DATABASE")));
            return;
        }
        done(RunResult::success(arguments.contains(QStringLiteral("-L")) ? QString() : QString()));
    }
    bool fails = false;
};

// One row of the table. The log must match line for line and in order, so a missing, extra or
// swapped step fails. An empty expectedError means that no error may be left on the engine, even
// if a step failed on the way.
struct InstallCase {
    const char* name;
    StewardMode mode;
    bool signedIn;
    QString email;
    Script script;
    QStringList expectedLog;
    std::optional<QString> expectedError;
    bool installed;
};

// Puts the real wizard, engine and account store over scripted runners. Members are built in the
// order declared and refer to earlier ones: the settings need root, the service needs root and
// log, and the engine needs the service.
class Install : public ::testing::TestWithParam<InstallCase> {
protected:
    Install() {
        // Points the runtime folder at an empty temporary one, so a password file written there
        // can be seen and its removal checked. The old value is already in savedRuntime, because
        // member initialisers run before this body.
        qputenv("XDG_RUNTIME_DIR", secrets.path().toLocal8Bit());
        settings.setValue(QStringLiteral("deviceModelName"), QStringLiteral("ThinkPad X1"));
        rig.stateFolder = root.paths().stateDir;
        // The claim goes through the account rig and not through the engine's runner. Writing it
        // to the same log lets a test check its place after the enrolment. The flag is read at the
        // time of the call, so a test may set it after construction.
        rig.adminBehaviour = [this](const AdminCall& call, std::function<void(bool)> done) {
            log << (call.verb == QLatin1String("claim") ? QStringLiteral("claim")
                                                        : QStringLiteral("? ") + call.verb);
            done(!claimFails);
        };
    }

    // A wizard with everything chosen, standing on the categories step.
    void prepare(StewardMode mode, bool signedIn, const QString& email) {
        // The store has to exist before setAccounts is given its pointer below.
        signedIn ? rig.makeSignedIn() : rig.make();
        engine.refresh();
        wizard.setEngine(&engine);
        wizard.setAccounts(rig.store.get());
        wizard.setSettings(&settings);
        wizard.select(mode);
        // Typed on a keyboard that sends the decomposed form.
        wizard.setPassword(QString::fromUtf8("cafe\xCC\x81 au lait"));
        // The composed form of the same text. The two fields differ in bytes but are canonically
        // equal, so they have to count as a match.
        wizard.setConfirm(QString::fromUtf8("caf\xC3\xA9 au lait"));
        wizard.setPartnerEmail(email);
        wizard.setCoolingOffHours(12);
        // Adult is on from the start, so adding social gives the "adult,social" seen in the
        // expected lines.
        wizard.toggleCategory(BlockCategory::social);
    }

    QTemporaryDir secrets;
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    TestRoot root;
    QSettings settings{root.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    QStringList log;
    VirtualScheduler clock;
    Certutil certutil;
    PretendService service{root.paths(), log};
    Engine engine{root.paths(), clock, certutil, service};
    AccountRig rig;
    bool claimFails = false;
    // Held by pointer so that a test can destroy the wizard halfway. The reference below dangles
    // after that and must not be used again.
    std::unique_ptr<OnboardingViewPresenter> owned = std::make_unique<OnboardingViewPresenter>();
    OnboardingViewPresenter& wizard = *owned;

    ~Install() override { qputenv("XDG_RUNTIME_DIR", savedRuntime); }
};

TEST_P(Install, Sequence) {
    const InstallCase& c = GetParam();
    service.script = c.script;
    certutil.fails = c.script.trustFails;
    claimFails = c.script.claimFails;
    prepare(c.mode, c.signedIn, c.email);

    // The runners answer at once, so the sequence is over when this returns and the checks below
    // see its end state.
    wizard.installPartner();
    EXPECT_FALSE(wizard.installing());
    EXPECT_FALSE(engine.busy());
    EXPECT_EQ(log, c.expectedLog);
    EXPECT_EQ(engine.lastError(), c.expectedError);
    EXPECT_EQ(engine.installed(), c.installed);
    // The mode is recorded whatever happens next.
    EXPECT_EQ(TestRoot::read(root.paths().modeFile),
              c.mode == StewardMode::partner ? QByteArray("partner") : QByteArray("keeper"));
    EXPECT_EQ(engine.mode(), c.mode);
    // No password file outlives the install.
    EXPECT_TRUE(QDir(secrets.path()).isEmpty());
}

// The bytes CC 81 are the combining accent as typed. The installer must get the password in that
// form, not in the composed form typed as confirmation.
const QString kPartnerInstall = QString::fromUtf8(
    "install with password \"cafe\xCC\x81 au lait\" hours=12 categories=adult,social");
const QString kKeeperInstall =
    QStringLiteral("install awaiting steward hours=12 categories=adult,social");
const QString kTrustError = QStringLiteral("certutil: function failed: SEC_ERROR_BAD_DATABASE");

INSTANTIATE_TEST_SUITE_P(
    Onboarding, Install,
    ::testing::Values(
        InstallCase{"PartnerSignedOut",
                    StewardMode::partner,
                    false,
                    " sam@example.org\t",
                    {},
                    {kPartnerInstall, "enrol \"ThinkPad X1\" sam@example.org"},
                    std::nullopt,
                    true},
        InstallCase{"PartnerSignedInClaimsToo",
                    StewardMode::partner,
                    true,
                    "sam@example.org",
                    {},
                    {kPartnerInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org", "claim"},
                    std::nullopt,
                    true},
        InstallCase{"CircleSignedIn",
                    StewardMode::honorKeeper,
                    true,
                    "sam@example.org",
                    {},
                    {kKeeperInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org", "claim"},
                    std::nullopt,
                    true},
        InstallCase{"AFailedInstallStopsThere",
                    StewardMode::honorKeeper,
                    true,
                    "sam@example.org",
                    Script{Script::Install::failsBare},
                    {kKeeperInstall},
                    QStringLiteral("install.sh: lists could not be read"),
                    false},
        InstallCase{"NoAddressNoEnrolment",
                    StewardMode::partner,
                    true,
                    " \t ",
                    {},
                    {kPartnerInstall},
                    std::nullopt,
                    true},
        // A script failure over a service that got installed is forgiven.
        InstallCase{"AFailureOverTheServiceIsForgiven",
                    StewardMode::partner,
                    false,
                    "sam@example.org",
                    Script{Script::Install::failsOverService},
                    {kPartnerInstall, "enrol \"ThinkPad X1\" sam@example.org"},
                    std::nullopt,
                    true},
        // The certificate not trusted: the enrolment that follows must not
        // hide it.
        InstallCase{"AnUntrustedCertificateStaysInView",
                    StewardMode::honorKeeper,
                    true,
                    "sam@example.org",
                    Script{Script::Install::ok, true, true},
                    {kKeeperInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org", "claim"},
                    kTrustError,
                    true},
        InstallCase{"BothFailuresStayInView",
                    StewardMode::partner,
                    false,
                    "sam@example.org",
                    Script{Script::Install::ok, true, true, true},
                    {kPartnerInstall, "enrol \"ThinkPad X1\" sam@example.org"},
                    kTrustError + QStringLiteral("\nThe relay could not be set up."),
                    true},
        InstallCase{"AFailedEnrolmentStillClaims",
                    StewardMode::honorKeeper,
                    true,
                    "sam@example.org",
                    Script{Script::Install::ok, false, false, true},
                    {kKeeperInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org", "claim"},
                    QStringLiteral("The relay could not be set up."),
                    true},
        InstallCase{"AFailedClaimIsNotShown",
                    StewardMode::honorKeeper,
                    true,
                    "sam@example.org",
                    Script{Script::Install::ok, false, false, false, true},
                    {kKeeperInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org", "claim"},
                    std::nullopt,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Install, ASecondPressWhileInstallingDoesNothing) {
    prepare(StewardMode::partner, false, QStringLiteral("sam@example.org"));
    service.hold = true;
    wizard.installPartner();
    // The held install keeps the engine busy, which is the state the second press has to meet.
    ASSERT_TRUE(engine.busy());
    wizard.installPartner();
    EXPECT_EQ(service.commands.size(), 1);
    // Also once the engine is between its operations.
    service.hold = false;
    // With hold cleared, this answers the install and the enrolment that follows in one go. Two
    // lines in the log then show that the second press was not queued up for later.
    service.release();
    EXPECT_FALSE(wizard.installing());
    EXPECT_EQ(log, (QStringList{kPartnerInstall, "enrol \"ThinkPad X1\" sam@example.org"}));
}

// The first run stops at its install, so the log holds two install lines but one enrolment. The
// second run has to start from the top and clear the error the first one left.
TEST_F(Install, AfterAFailureTheWholeSequenceRunsAgain) {
    service.script.install = Script::Install::failsBare;
    prepare(StewardMode::partner, false, QStringLiteral("sam@example.org"));
    wizard.installPartner();
    ASSERT_FALSE(engine.installed());
    EXPECT_EQ(wizard.installError(), QStringLiteral("install.sh: lists could not be read"));
    // The mode file is written again by the second run.
    QFile::remove(root.paths().modeFile);
    service.script.install = Script::Install::ok;
    wizard.installPartner();
    EXPECT_TRUE(engine.installed());
    EXPECT_EQ(TestRoot::read(root.paths().modeFile), QByteArray("partner"));
    EXPECT_EQ(log, (QStringList{kPartnerInstall, kPartnerInstall,
                                "enrol \"ThinkPad X1\" sam@example.org"}));
    EXPECT_TRUE(wizard.installError().isEmpty());
}

TEST_F(Install, TheSequenceOutlivesTheWizard) {
    prepare(StewardMode::honorKeeper, true, QStringLiteral("sam@example.org"));
    service.hold = true;
    wizard.installPartner();
    // The main window replaces the wizard while the installer runs.
    owned.reset();
    // The wizard is gone by now, so the checks use only the service and the log. The enrolment and
    // the claim can still follow only if the sequence keeps what it needs outside the wizard.
    service.hold = false;
    service.release();
    EXPECT_EQ(log, (QStringList{kKeeperInstall, "enrol \"Jane's ThinkPad X1\" sam@example.org",
                                "claim"}));
}

} // namespace
