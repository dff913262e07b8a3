/*
 * Exercises the engine's operations one at a time against recording runners and a hand-driven
 * clock. Privileged work goes out as one helper call whose passwords travel in private files; the
 * engine stays busy until the test supplies the answer, then removes the files, refreshes and
 * calls done. Other requests are dropped as files into the inbox folder, and for the YouTube
 * switch and removals a three-second timer stands between the request and the refresh. Installing
 * adds a certificate step through certutil when the authority's file exists. Tables check the
 * helpers that build category lists, inbox text and messages.
 */
#include "EngineFixture.h"
#include "Protection/CertificateTrust.h"
#include "Protection/Commands.h"
#include "Protection/Texts.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace steward;
using namespace std::chrono_literals;

namespace {

const InstallSettings kSettings{{BlockCategory::gambling}, 48, true, false};

// Returns the permission bits with the file type masked off. A path that cannot be examined gives
// 0, which can never match the expected 0600.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    return st.st_mode & 07777;
}

// Reads back the single request waiting in the inbox. Another count comes back as a text such as
// <0 files>, which the caller's comparison then shows, so a test that sends twice has to empty the
// folder in between. Hidden files are counted too, which exposes a temporary file left behind by
// the writer.
QByteArray inboxRequest(const TestRoot& root) {
    const QDir inbox(root.paths().inboxDir());
    const QStringList names = inbox.entryList(QDir::Files | QDir::Hidden);
    if (names.size() != 1) {
        return "<" + QByteArray::number(names.size()) + " files>";
    }
    // The file name must be a bare upper-case UUID, without braces or a suffix.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(uuid.match(names[0]).hasMatch()) << names[0].toStdString();
    return TestRoot::read(inbox.filePath(names[0]));
}

} // namespace

// ---- administrator operations: exact helper calls -----------------------------

struct AdminCase {
    // Becomes part of the generated test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::function<void(Engine&, Engine::Done)> run;
    // The expected call, given the folders and the password files it names.
    std::function<AdminCall(const Paths&, const QStringList& passwordFiles)> call;
    // Expected explanation passed along with the call; the install cases carry one and the others
    // none.
    std::optional<QString> reason;
    QList<QByteArray> passwords; // what each password file holds, in order
};

class AdminOperation : public EngineTest, public ::testing::WithParamInterface<AdminCase> {};

// Pairs an engine operation with the helper call it must produce. The inner lambdas take a copy of
// s because they run after this function has returned; the folders and password files are handed
// in then, since their paths are known only while a case is running.
std::vector<AdminCase> adminCases() {
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    return {
        {"install",
         [](Engine& e, Engine::Done d) { e.install(kSettings, QStringLiteral("pw ü '\"$x "), d); },
         [s](const Paths& p, const QStringList& f) {
             // Only gambling was chosen, and adult is put in front of it. value() yields an empty
             // string for a missing index, so a short list of files would show as a mismatch and
             // not as an out-of-range access.
             return AdminCall{s("install"),
                              {s("--engine"), p.engineDir, s("--delay"), s("48"), s("--categories"),
                               s("adult,gambling"), s("--password-file"), f.value(0),
                               s("--additions"), p.additionsFile}};
         },
         texts::kInstallPrompt,
         {QByteArray("pw \xC3\xBC '\"$x ")}},
        {"installAwaitingSteward",
         [](Engine& e, Engine::Done d) {
             e.installAwaitingSteward(
                 {{BlockCategory::social, BlockCategory::adult}, 0, false, true}, d);
         },
         [s](const Paths& p, const QStringList&) {
             // Adult is already among the chosen categories, so the given order is kept and
             // nothing is put in front. No password is given, and --remote takes the place of
             // --password-file; a delay of 0 is still passed.
             return AdminCall{s("install"),
                              {s("--engine"), p.engineDir, s("--delay"), s("0"), s("--categories"),
                               s("social,adult"), s("--remote"), s("--additions"),
                               p.additionsFile}};
         },
         texts::kInstallPrompt,
         {}},
        {"installWithTheBackend",
         [](Engine& e, Engine::Done d) {
             // The backend has to be set before the install, which appends its address and key as
             // the last arguments. The quote in the key must stay inside one argument.
             e.setBackend(BackendConfig{QStringLiteral("http://127.0.0.1:8123"),
                                        QStringLiteral("pk-o'test")});
             e.installAwaitingSteward({{BlockCategory::adult}, 48, true, true}, d);
         },
         [s](const Paths& p, const QStringList&) {
             return AdminCall{s("install"),
                              {s("--engine"), p.engineDir, s("--delay"), s("48"), s("--categories"),
                               s("adult"), s("--remote"), s("--additions"), p.additionsFile,
                               s("--backend-url"), s("http://127.0.0.1:8123"), s("--backend-key"),
                               s("pk-o'test")}};
         },
         texts::kInstallPrompt,
         {}},
        {"applyEngineUpdate",
         [](Engine& e, Engine::Done d) { e.applyEngineUpdate(d); },
         [s](const Paths& p, const QStringList&) {
             // No delay, category or password argument goes along with an upgrade.
             return AdminCall{s("upgrade"),
                              {s("--engine"), p.engineDir, s("--additions"), p.additionsFile}};
         },
         std::nullopt,
         {}},
        {"setAdBlockOn",
         [](Engine& e, Engine::Done d) { e.setAdBlock(true, d); },
         [s](const Paths&, const QStringList&) {
             return AdminCall{s("adblock"), {s("on")}};
         },
         std::nullopt,
         {}},
        {"setAdBlockOff",
         [](Engine& e, Engine::Done d) { e.setAdBlock(false, d); },
         [s](const Paths&, const QStringList&) {
             return AdminCall{s("adblock"), {s("off")}};
         },
         std::nullopt,
         {}},
        {"enableSafeSearch",
         [](Engine& e, Engine::Done d) { e.enableSafeSearch(d); },
         [s](const Paths&, const QStringList&) {
             return AdminCall{s("safesearch"), {s("on")}};
         },
         std::nullopt,
         {}},
        {"changePassword",
         [](Engine& e, Engine::Done d) {
             // The new password ends in a line feed, which must reach its file untouched.
             e.changePassword(QStringLiteral("old pw"), QStringLiteral("new'pw\n"), d);
         },
         [s](const Paths&, const QStringList& f) {
             // Order carries the meaning: the current password's file comes first, the new one's
             // second.
             return AdminCall{s("passwd"), {f.value(0), f.value(1)}};
         },
         std::nullopt,
         {"old pw", "new'pw\n"}},
        {"enrollRelay",
         [](Engine& e, Engine::Done d) {
             // Only the label is trimmed; the contact keeps its leading space.
             e.enrollRelay(QStringLiteral(" \tO'Hara's Mac\t "), QStringLiteral(" a@b.test:member"),
                           d);
         },
         [s](const Paths&, const QStringList&) {
             return AdminCall{s("enroll"), {s("O'Hara's Mac"), s(" a@b.test:member")}};
         },
         std::nullopt,
         {}},
        {"enrollRelayEmptyLabel",
         [](Engine& e, Engine::Done d) { e.enrollRelay(QString(), QStringLiteral("s@x.test"), d); },
         [s](const Paths&, const QStringList&) {
             // An empty label is still passed as an argument of its own, otherwise the contact
             // would slide into the label's place.
             return AdminCall{s("enroll"), {QString(), s("s@x.test")}};
         },
         std::nullopt,
         {}},
        {"sendTestAlert",
         [](Engine& e, Engine::Done d) { e.sendTestAlert(d); },
         [s](const Paths&, const QStringList&) {
             return AdminCall{s("test-alert"), {}};
         },
         std::nullopt,
         {}},
        {"requestUnlock",
         [](Engine& e, Engine::Done d) { e.requestUnlock(QStringLiteral("steward pw"), d); },
         [s](const Paths&, const QStringList& f) {
             return AdminCall{s("unlock"), {f.value(0)}};
         },
         std::nullopt,
         {"steward pw"}},
    };
}

// Runs the case twice, once answered with success and once with failure, and checks the state both
// while the call is open and after its answer.
TEST_P(AdminOperation, CommandPasswordFilesAndShape) {
    const AdminCase& c = GetParam();
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed ? "success" : "failure");
        // Folders with a space and a single quote stay one argument each.
        paths().engineDir = root().path() + QStringLiteral("/eng ine's");
        paths().additionsFile = root().path() + QStringLiteral("/my 'list'/blocklist.md");
        QDir().mkpath(root().path() + QStringLiteral("/my 'list'"));
        Engine& e = engine();
        e.setModeNamed(QStringLiteral("keeper")); // any state; the operation must not care
        e.reportError(QStringLiteral("an earlier failure"));

        // Watching starts after the preparations, so only refreshes caused by the operation are
        // counted.
        QSignalSpy refreshes(&e, &Engine::refreshed);
        int doneCalls = 0;
        // admin_ is kept across both rounds, so the failure round begins with one call already
        // recorded.
        const int callsBefore = int(admin_.calls().size());
        c.run(e, [&] { ++doneCalls; });

        // Running: busy, the earlier text cleared, the command waiting.
        EXPECT_TRUE(e.busy());
        EXPECT_EQ(e.lastError(), std::nullopt);
        ASSERT_EQ(admin_.calls().size(), callsBefore + 1);
        const auto& call = admin_.calls().back();
        const QStringList files = passwordFiles(call.call);
        // Guards the loop below, which indexes both lists by the same number.
        ASSERT_EQ(files.size(), c.passwords.size());
        EXPECT_EQ(call.call, c.call(paths(), files));
        EXPECT_EQ(call.reason, c.reason);
        for (int i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(files[i].startsWith(secretDir() + QLatin1Char('/')));
            EXPECT_EQ(modeOf(files[i]), mode_t(0600));
            EXPECT_EQ(TestRoot::read(files[i]), c.passwords[i]);
        }
        EXPECT_EQ(doneCalls, 0);

        // The answer finishes the operation before this call returns, which is why the results can
        // be checked without an event loop.
        admin_.answer(succeed ? RunResult::success(QStringLiteral("enrolled"))
                              : RunResult::failure(QStringLiteral("wrong password\n")));
        EXPECT_FALSE(e.busy());
        // The runner's failure text is passed on unchanged, line feed included. An install failure
        // counts here because this test puts no service unit in place.
        EXPECT_EQ(e.lastError(),
                  succeed ? std::nullopt : std::optional(QStringLiteral("wrong password\n")));
        // A failed operation refreshes too, and just once.
        EXPECT_EQ(refreshes.count(), 1);
        EXPECT_EQ(doneCalls, 1);
        EXPECT_TRUE(secretFiles().isEmpty()) << secretFiles().join(',').toStdString();
        // No certificate: nothing to trust, no program run.
        EXPECT_TRUE(programs_.calls().isEmpty());
        // The failure round gets an engine of its own, with no state left from the success round.
        destroyEngine();
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, AdminOperation, ::testing::ValuesIn(adminCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, CategoryArgument) {
    using C = BlockCategory;
    struct Row {
        QList<C> categories;
        const char* expected;
    };
    // Adult is put in front when it is missing, even for an empty list. Otherwise the given order
    // stays and duplicates are kept: fakenews twice becomes adult,fakenews,fakenews.
    for (const Row& row : std::vector<Row>{
             {{}, "adult"},
             {{C::gambling}, "adult,gambling"},
             {{C::social, C::adult}, "social,adult"},
             {{C::fakenews, C::fakenews}, "adult,fakenews,fakenews"},
             {{C::adult, C::gambling, C::social, C::fakenews}, "adult,gambling,social,fakenews"},
         }) {
        EXPECT_EQ(commands::categoryArgument(row.categories), QString::fromUtf8(row.expected));
    }
}

TEST_F(EngineTest, AValueWithNulIsRefusedBeforeAnythingRuns) {
    Engine& e = engine();
    // A program argument ends at its first NUL, so this label would arrive as just the letter a.
    // The engine refuses the whole call instead, and it accepts an empty done callback.
    e.enrollRelay(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
                  QStringLiteral("s@x.test"), {});
    EXPECT_EQ(e.lastError(), texts::kNulRefused);
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(admin_.calls().isEmpty());
}

TEST_F(EngineTest, APasswordFileThatCannotBeWrittenRunsNothing) {
    // Neither a private runtime folder nor a temporary folder to make one in.
    qputenv("XDG_RUNTIME_DIR", "/");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", (root().path() + QStringLiteral("/no/such/folder")).toLocal8Bit());
    Engine& e = engine();
    e.install(kSettings, QStringLiteral("pw"), {});
    const std::optional<QString> installError = e.lastError();
    e.changePassword(QStringLiteral("a"), QStringLiteral("b"), {});
    const std::optional<QString> changeError = e.lastError();
    // TMPDIR is put back before the assertions, because a failed ASSERT leaves the test at once.
    savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);

    ASSERT_TRUE(installError);
    EXPECT_TRUE(installError->contains(QStringLiteral("No such file or directory")))
        << installError->toStdString();
    EXPECT_TRUE(changeError);
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(admin_.calls().isEmpty());
}

// A failure is told only once no password file is left behind.
TEST_F(EngineTest, PasswordFilesGoBeforeAFailureIsTold) {
    // The install refuses an engine folder with a NUL in it, after the file is written.
    paths().engineDir += QChar(u'\0');
    Engine& e = engine();
    std::optional<QStringList> atInstallFailure;
    // The callback records which password files exist at the moment it is called; looking only
    // afterwards would not reveal a file deleted too late.
    e.install(kSettings, QStringLiteral("pw"), [&] { atInstallFailure = secretFiles(); });
    EXPECT_EQ(e.lastError(), texts::kNulRefused);
    // An empty optional here would mean that done was not called.
    ASSERT_TRUE(atInstallFailure);
    EXPECT_TRUE(atInstallFailure->isEmpty()) << atInstallFailure->join(' ').toStdString();

    // A password change whose second file cannot be written: a file-size limit lets the
    // short current password through and stops the long replacement.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error the engine can handle.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 16 bytes let the 3-byte password through and stop the 64-byte replacement. Only the soft
    // limit is lowered, because an ordinary process can raise that again up to the hard limit.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::optional<QStringList> atChangeFailure;
    e.changePassword(QStringLiteral("old"), QString(64, QLatin1Char('n')),
                     [&] { atChangeFailure = secretFiles(); });
    // Lifted before the checks, since the limit applies to the whole process and would also cut
    // off a test report written to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(e.lastError(), QStringLiteral("Could not write a private file."));
    ASSERT_TRUE(atChangeFailure);
    // The first file had been written in full and must be gone as well.
    EXPECT_TRUE(atChangeFailure->isEmpty()) << atChangeFailure->join(' ').toStdString();
    EXPECT_TRUE(admin_.calls().isEmpty());
}

// Removing the password file belongs to the run, not to the engine object: it has to work when the
// answer arrives after the engine is gone.
TEST_F(EngineTest, PasswordFilesGoWhenTheEngineGoesFirst) {
    Engine& e = engine();
    e.requestUnlock(QStringLiteral("pw"), {});
    ASSERT_EQ(secretFiles().size(), 1);
    destroyEngine();
    // The script may still be reading the file; it goes once the run ends.
    EXPECT_TRUE(admin_.answer(RunResult::success(QString())));
    EXPECT_TRUE(secretFiles().isEmpty());
}

// ---- installation: forgiven failures and certificate trust ------------------

TEST_F(EngineTest, InstallFailureWithoutTheServiceLeavesTheText) {
    Engine& e = engine();
    // No service unit exists, so the failure stands and the certificate step is not reached.
    admin_.queueAnswer(RunResult::failure(QStringLiteral("Request dismissed")));
    e.install(kSettings, QStringLiteral("pw"), {});
    EXPECT_EQ(e.lastError(), QStringLiteral("Request dismissed"));
    EXPECT_FALSE(e.installed());
    EXPECT_TRUE(programs_.calls().isEmpty());
    EXPECT_TRUE(secretFiles().isEmpty());
}

TEST_F(EngineTest, InstallFailureOverAnInstalledServiceIsForgiven) {
    // With the unit file in place the service counts as installed, so a failed reinstall ends
    // without an error. The certificate file makes the engine go on to the trust step.
    TestRoot::write(paths().serviceUnit, "");
    TestRoot::write(paths().caCertificate(), "cert");
    Engine& e = engine();
    for (auto install :
         std::vector<std::function<void()>>{[&] { e.install(kSettings, QStringLiteral("pw"), {}); },
                                            [&] { e.installAwaitingSteward(kSettings, {}); }}) {
        // Both answers are queued beforehand, so the install runs to its end inside the call: the
        // helper fails, then the listing shows the authority.
        admin_.queueAnswer(RunResult::failure(QStringLiteral("Request dismissed")));
        programs_.queueAnswer(RunResult::success(QStringLiteral("Steward Local CA   C,,")));
        install();
        EXPECT_EQ(e.lastError(), std::nullopt);
        EXPECT_TRUE(e.installed());
    }
    // Both checked the certificate, found it listed and added nothing.
    ASSERT_EQ(programs_.calls().size(), 2);
    EXPECT_EQ(
        programs_.calls()[0].arguments,
        (QStringList{QStringLiteral("-L"), QStringLiteral("-d"),
                     QStringLiteral("sql:") + paths().homeDir + QStringLiteral("/.pki/nssdb")}));

    // An update is never forgiven.
    admin_.queueAnswer(RunResult::failure(QStringLiteral("Request dismissed")));
    e.applyEngineUpdate({});
    EXPECT_EQ(e.lastError(), QStringLiteral("Request dismissed"));
    // The count stays at 2, so a failed update does not reach the certificate step.
    EXPECT_EQ(programs_.calls().size(), 2);
}

// Follows the certutil calls in order: list, create the database if there is none, then add the
// authority unless it was listed.
TEST_F(EngineTest, CertificateTrustSteps) {
    struct Row {
        const char* label;
        bool databaseExists;
        QList<RunResult> answers; // list, [create,] add
        QList<QStringList> expectedArgs;
        std::optional<QString> error;
    };
    // The sql: prefix selects the SQLite form of the NSS database.
    const QString db = QStringLiteral("sql:") + paths().homeDir + QStringLiteral("/.pki/nssdb");
    const QString cert = paths().caCertificate();
    const QStringList list = {QStringLiteral("-L"), QStringLiteral("-d"), db};
    // The empty password keeps certutil from asking for one, which would stall a run without a
    // terminal.
    const QStringList create = {QStringLiteral("-N"), QStringLiteral("-d"), db,
                                QStringLiteral("--empty-password")};
    const QStringList add = {QStringLiteral("-A"),
                             QStringLiteral("-d"),
                             db,
                             QStringLiteral("-n"),
                             QStringLiteral("Steward Local CA"),
                             QStringLiteral("-t"),
                             QStringLiteral("C,,"),
                             QStringLiteral("-i"),
                             cert};
    // The authority's name is matched without regard to letter case, but only in a listing that
    // succeeded: the third row has the name in a failure's text and still adds. Listing comes
    // first even without a database, and a creation that fails ends the sequence before the add.
    const std::vector<Row> rows = {
        {"listed in other letter case",
         true,
         {RunResult::success(QStringLiteral("steward local ca  C,,"))},
         {list},
         std::nullopt},
        {"added",
         true,
         {RunResult::success(QStringLiteral("Other CA  C,,")), RunResult::success({})},
         {list, add},
         std::nullopt},
        {"listing fails, added",
         true,
         {RunResult::failure(QStringLiteral("Steward Local CA")), RunResult::success({})},
         {list, add},
         std::nullopt},
        {"adding fails",
         true,
         {RunResult::success({}), RunResult::failure(QStringLiteral("exit 2"))},
         {list, add},
         QStringLiteral("exit 2")},
        {"no database yet",
         false,
         {RunResult::failure(QStringLiteral("bad db")), RunResult::success({}),
          RunResult::success({})},
         {list, create, add},
         std::nullopt},
        {"database cannot be made",
         false,
         {RunResult::success({}), RunResult::failure(QStringLiteral("no"))},
         {list, create},
         QStringLiteral("no")},
    };
    TestRoot::write(cert, "cert");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RecordingProgramRunner runner;
        const QString dir = root().path() + QStringLiteral("/") + QString::fromUtf8(row.label);
        CertificateTrust trust(runner, paths().homeDir + QStringLiteral("/.pki/nssdb"));
        // The rows share one database folder, so it is cleared first. Writing cert9.db afterwards
        // is what makes the database count as existing and leaves out the create step.
        QDir(paths().homeDir + QStringLiteral("/.pki/nssdb")).removeRecursively();
        if (row.databaseExists) {
            TestRoot::write(paths().homeDir + QStringLiteral("/.pki/nssdb/cert9.db"), "");
        }
        for (const RunResult& answer : row.answers) {
            runner.queueAnswer(answer);
        }
        std::optional<std::optional<QString>> outcome;
        QObject context;
        trust.ensureTrusted(cert, &context, [&](const std::optional<QString>& e) { outcome = e; });
        // With its answers queued, the sequence finishes inside ensureTrusted(), so an unset
        // outcome means that the callback did not come.
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, row.error);
        QList<QStringList> args;
        for (const auto& call : runner.calls()) {
            EXPECT_EQ(call.program, QStringLiteral("/usr/bin/certutil"));
            args << call.arguments;
        }
        EXPECT_EQ(args, row.expectedArgs);
    }
}

TEST_F(EngineTest, ATrustFailureAfterInstallingIsReported) {
    TestRoot::write(paths().caCertificate(), "cert");
    // The existing cert9.db leaves out the create step, so the two program answers below meet the
    // listing and the add. The listing is empty, the add fails, and its text is reported although
    // the install itself succeeded.
    TestRoot::write(paths().homeDir + QStringLiteral("/.pki/nssdb/cert9.db"), "");
    Engine& e = engine();
    admin_.queueAnswer(RunResult::success(QString()));
    programs_.queueAnswer(RunResult::success(QString()));
    programs_.queueAnswer(RunResult::failure(QStringLiteral("certutil: could not add\n")));
    e.install(kSettings, QStringLiteral("pw"), {});
    EXPECT_EQ(e.lastError(), QStringLiteral("certutil: could not add\n"));
    EXPECT_FALSE(e.busy());
    EXPECT_TRUE(secretFiles().isEmpty());
}

// ---- inbox requests -----------------------------------------------------------

TEST(Inbox, Compose) {
    struct Row {
        const char* label;
        QString action;
        std::optional<QString> reason;
        inbox::Fields fields;
        QByteArray expected;
    };
    // One visible character made of three emoji and two joiners: 8 UTF-16 units, or 18 bytes in
    // UTF-8.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // A request is written as key=value lines with the action first, the fields next and the
    // reason last. In a reason each line break character becomes a space, so CR LF gives two; in a
    // field they are removed, which turns a.\ntest\r into a.test. An empty reason leaves out its
    // line, but a lone line feed gives one holding a space. The limit of 400 counts visible
    // characters, so 400 families stay whole at 3200 UTF-16 units.
    const std::vector<Row> rows = {
        {"switch",
         QStringLiteral("youtube-comments"),
         std::nullopt,
         {{QStringLiteral("value"), QStringLiteral("on")}},
         "action=youtube-comments\nvalue=on\n"},
        {"no fields, no reason", QStringLiteral("resume"), std::nullopt, {}, "action=resume\n"},
        {"empty reason", QStringLiteral("request-pause"), QString(), {}, "action=request-pause\n"},
        {"line feed alone",
         QStringLiteral("request-pause"),
         QStringLiteral("\n"),
         {},
         "action=request-pause\nreason= \n"},
        {"CR LF pair",
         QStringLiteral("request-remove"),
         QStringLiteral("a\r\nb"),
         {},
         "action=request-remove\nreason=a  b\n"},
        {"field line breaks removed",
         QStringLiteral("report-site"),
         QStringLiteral("x=y"),
         {{QStringLiteral("domain"), QStringLiteral("a.\ntest\r")},
          {QStringLiteral("source"), QStringLiteral("desktop-app")}},
         "action=report-site\ndomain=a.test\nsource=desktop-app\nreason=x=y\n"},
        {"500 characters cut to 400",
         QStringLiteral("request-pause"),
         QString(500, QLatin1Char('x')),
         {},
         "action=request-pause\nreason=" + QByteArray(400, 'x') + "\n"},
        {"one emoji is one character",
         QStringLiteral("request-pause"),
         family.repeated(401),
         {},
         "action=request-pause\nreason=" + family.repeated(400).toUtf8() + "\n"},
        {"short emoji reason",
         QStringLiteral("request-pause"),
         family,
         {},
         "action=request-pause\nreason=" + family.toUtf8() + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(inbox::compose(row.action, row.reason, row.fields), row.expected);
    }
}

TEST_F(EngineTest, YouTubeSwitchWaitsThreeSecondsThenRefreshesOnce) {
    // The engine does not create the inbox; without this folder the request would fail at once.
    QDir().mkpath(paths().inboxDir());
    Engine& e = engine();
    e.reportError(QStringLiteral("an earlier failure"));
    const auto earlier = e.lastError();
    QSignalSpy refreshes(&e, &Engine::refreshed);
    bool done = false;
    e.setYouTubeComments(true, [&] { done = true; });
    EXPECT_EQ(inboxRequest(root()), QByteArray("action=youtube-comments\nvalue=on\n"));
    EXPECT_TRUE(e.busy());
    // Unlike a helper call, an inbox request leaves the earlier error text standing when it
    // starts.
    EXPECT_EQ(e.lastError(), earlier);

    // The service answers within the wait; the refresh after it shows that.
    root().writeState(QStringLiteral("youtube-restricted.state"), "off");
    // One millisecond short of the wait nothing may have happened; the next step reaches exactly
    // 3000 ms.
    scheduler_.advance(2999ms);
    EXPECT_TRUE(e.busy());
    EXPECT_EQ(refreshes.count(), 0);
    scheduler_.advance(1ms);
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_TRUE(done);
    // The state file speaks of restriction, so off there means that comments are on.
    EXPECT_EQ(e.status().youtubeCommentsOn, true);
    // Ten more seconds show that the timer fires once and does not repeat.
    scheduler_.advance(10s);
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(EngineTest, RemovalRequestsAndTheirReason) {
    QDir().mkpath(paths().inboxDir());
    Engine& e = engine();
    // Disabling is sent as request-pause. The reason is not trimmed: its leading spaces stay and
    // the line feed becomes a space.
    e.requestRemoval(RemovalRequest::Kind::disable, QStringLiteral("  need a break\n"), {});
    EXPECT_EQ(inboxRequest(root()), QByteArray("action=request-pause\nreason=  need a break \n"));
    EXPECT_TRUE(e.busy());
    scheduler_.advance(3s);
    EXPECT_FALSE(e.busy());
    // inboxRequest() expects a single file, so the first request is cleared away before the second
    // is sent.
    QDir(paths().inboxDir()).removeRecursively();
    QDir().mkpath(paths().inboxDir());
    // This overload takes the kind as text and works without a callback; the empty reason leaves
    // out the reason line.
    e.requestRemoval(QStringLiteral("remove"), QString());
    EXPECT_EQ(inboxRequest(root()), QByteArray("action=request-remove\n"));
}

TEST_F(EngineTest, InboxMissing) {
    Engine& e = engine();
    QSignalSpy busy(&e, &Engine::busyChanged);
    bool done = false;
    e.requestRemoval(RemovalRequest::Kind::remove, QStringLiteral("why"), [&] { done = true; });
    EXPECT_EQ(e.lastError(),
              QStringLiteral("Couldn't reach the protection service on this computer."));
    // The busy state did not change and no timer was set, but done is still called so that a
    // waiting caller can go on.
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(scheduler_.pending(), 0);
    EXPECT_TRUE(done);
    const Engine::SiteReport report = e.reportSite(QStringLiteral("a.test"), QString());
    // Neither field is set when the request could not be delivered. A caller can thus tell three
    // results apart: a domain was sent, the text was refused, or the service was out of reach.
    EXPECT_EQ(report.domain, std::nullopt);
    EXPECT_EQ(report.refusal, std::nullopt);
}

TEST_F(EngineTest, ReportSite) {
    QDir().mkpath(paths().inboxDir());
    Engine& e = engine();
    // Text that names no site is refused to the field; it is no failure.
    QSignalSpy errors(&e, &Engine::lastErrorChanged);
    const Engine::SiteReport typo =
        e.reportSite(QStringLiteral("not a site"), QStringLiteral("note"));
    EXPECT_EQ(typo.domain, std::nullopt);
    EXPECT_EQ(typo.refusal, QStringLiteral("That doesn't look like a website address."));
    EXPECT_EQ(e.lastError(), std::nullopt);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(inboxRequest(root()), QByteArray("<0 files>"));

    // The scheme, the path and the capitals are dropped, leaving shop.test, and a note of only
    // white space leaves out the reason line.
    const Engine::SiteReport sent =
        e.reportSite(QStringLiteral("https://Shop.Test/x"), QStringLiteral(" \n\t "));
    EXPECT_EQ(sent.domain, QStringLiteral("shop.test"));
    EXPECT_EQ(sent.refusal, std::nullopt);
    EXPECT_EQ(inboxRequest(root()),
              QByteArray("action=report-site\ndomain=shop.test\nsource=desktop-app\n"));
    // A report has no wait after it, so it neither leaves the engine busy nor starts a timer.
    EXPECT_FALSE(e.busy());
    EXPECT_EQ(scheduler_.pending(), 0);

    QDir(paths().inboxDir()).removeRecursively();
    QDir().mkpath(paths().inboxDir());
    // A site note is trimmed at both ends, unlike the reason of a removal request.
    e.reportSite(QStringLiteral("shop.test"), QStringLiteral("  school site\n"));
    EXPECT_EQ(
        inboxRequest(root()),
        QByteArray(
            "action=report-site\ndomain=shop.test\nsource=desktop-app\nreason=school site\n"));
}

TEST_F(EngineTest, EngineGoneDuringTheWait) {
    QDir().mkpath(paths().inboxDir());
    bool done = false;
    engine().setYouTubeComments(false, [&] { done = true; });
    destroyEngine();
    // Goes past the three-second mark with the engine gone: the pending wait must neither touch it
    // nor call done.
    scheduler_.advance(5s);
    EXPECT_FALSE(done);
}

TEST(Texts, ByteExact) {
    struct Row {
        QString text;
        QByteArray bytes;
    };
    // The bytes are spelled out because both kinds of apostrophe occur: the inbox and website
    // address messages use the straight one, while the domain, site and app messages use the curly
    // one, E2 80 99. A hex escape also swallows hex digits that follow it, so text starting with a
    // digit or a to f right after one needs a split literal.
    const std::vector<Row> rows = {
        {texts::notADomain(QStringLiteral("x y")),
         "\xE2\x80\x9Cx y\xE2\x80\x9D doesn\xE2\x80\x99t look like a domain."},
        {texts::kCouldNotAddSite, "Couldn\xE2\x80\x99t add site: "},
        {texts::kCouldNotBlockApp, "Couldn\xE2\x80\x99t block app: "},
        {texts::kNoAppIdentifier, "Couldn\xE2\x80\x99t read that app\xE2\x80\x99s identifier."},
        {texts::kInboxUnreachable, "Couldn't reach the protection service on this computer."},
        {texts::kNotAWebsiteAddress, "That doesn't look like a website address."},
        {texts::kInstallPrompt,
         "Steward needs your administrator password to set up protection on this computer. It "
         "installs "
         "the blocking engine and trusts its own certificate so blocked pages load."},
        {texts::kTestAlert,
         "This is a Steward test alert. If you received it, notifications are working."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.text.toUtf8(), row.bytes);
    }
}
