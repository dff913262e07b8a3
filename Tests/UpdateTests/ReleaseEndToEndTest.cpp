// The self-updater end to end: the real development backend serves a release
// manifest and its archive on loopback, signed with a key pair made here; an
// install folder in a temporary root is replaced and the new program starts.
// A shell stand-in plays StewardApp inside the install folders: it records
// that it ran, so no window is needed.
#include "BackendProcess.h"
#include "LoopbackPort.h"
#include "ReleaseFixture.h"
#include "Update/ReleaseRules.h"
#include "Update/ReleaseUpdater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

using namespace steward;
using namespace releasetest;
using State = Updater::State;

namespace {

// The download address, the injected faults and the request counts all use this name, so they have
// to agree on it.
const QString kArchiveName = QStringLiteral("steward-2.0.0-linux.tar.gz");

// What a case serves and how the updater is built.
struct Served {
    QByteArray archive;
    QJsonObject manifest;
    QByteArray rawManifest; // served instead of `manifest` when set
    // The key the updater is built with. serve() does not look at it; the test passes it to
    // makeUpdater.
    QString publicKey;
    bool serverUp = true;
    bool published = true; // false: the release function has no manifest (404)
    // When set, serve() asks the backend to cut the archive's download at this many bytes.
    std::optional<qint64> truncate;
};

class ReleaseEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        opt = root.filePath("opt");
        install = opt + "/steward";
        mark = root.filePath("ran");
        writeEntries(opt, installFolder("steward", "1.0.0", 100, mark, "100"));
        work = root.filePath("work");
        // Created with mode 0700 directly, as mkpath would leave the mode to the umask. One test
        // checks that an update leaves this mode alone.
        ASSERT_EQ(::mkdir(QFile::encodeName(work).constData(), 0700), 0);
        // Chosen before the backend starts, because the manifest names the port in its download
        // address.
        port = test::freeLoopbackPort();
        // The process the swap waits for: it ends when the updater asks to quit.
        app.start("sleep", {"600"});
        ASSERT_TRUE(app.waitForStarted());
        // Taken once the install folder is complete; the tests compare against it to show that
        // nothing under `opt` changed.
        before = snapshot(opt);
    }

    void TearDown() override {
        // A swap still waiting for the app finds nothing to copy: it starts
        // the old stand-in again and never a program from an archive.
        QDir(work).removeRecursively();
        // The end of this process is what releases a waiting swap, so it has to come after the
        // removal above.
        app.kill();
        app.waitForFinished();
    }

    // The program inside records 200 whatever `build` says. An exit code other than 0 plays a
    // version that fails to start.
    QByteArray newArchive(qint64 build = 200, int exitCode = 0) const {
        return tarGz(installFolder("steward-2.0.0-linux", "2.0.0", build, mark, "200", exitCode));
    }

    QString urlOf(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/releases/%2").arg(port).arg(name);
    }

    // A release the updater accepts: digest, signature and size come from the same bytes, and
    // build 200 is newer than the installed 100. Being mandatory, it installs from checkOnLaunch
    // alone, without apply(). The signature covers the archive and not the manifest, so a test may
    // change other manifest entries afterwards; a changed archive needs resign().
    Served signedRelease(const QByteArray& archive) const {
        Served s;
        s.archive = archive;
        s.publicKey = key.publicBase64;
        s.manifest = QJsonObject{{"version", "2.0.0"},
                                 {"sha256", ReleaseRules::sha256Hex(archive)},
                                 {"mandatory", true},
                                 {"version_code", 200},
                                 {"ed25519_sig", key.sign(archive)},
                                 {"min_supported_version_code", 0},
                                 {"download_url", urlOf(kArchiveName)},
                                 {"size", archive.size()}};
        return s;
    }

    void serve(const Served& s) {
        // `backend` stays null here, so such a case must not call requestsFor or backend->admin.
        if (!s.serverUp) {
            return;
        }
        const QString manifestPath = root.filePath("manifest.json");
        const QString archivePath = root.filePath(kArchiveName);
        writeFile(manifestPath,
                  s.rawManifest.isEmpty() ? QJsonDocument(s.manifest).toJson() : s.rawManifest);
        writeFile(archivePath, s.archive);
        // An empty path makes startBackend leave out the manifest option, which is how an
        // unpublished release is played.
        startBackend(s.published ? manifestPath : QString(), archivePath);
        // Faults are requests to the running backend, so they can only be set after it has
        // started.
        if (s.truncate) {
            backend->admin("POST", "/admin/v1/faults",
                           {{"method", "GET"},
                            {"path", "/releases/" + kArchiveName.toStdString()},
                            {"truncate", static_cast<uint64_t>(*s.truncate)}});
        }
    }

    void startBackend(const QString& manifestPath, const QString& archivePath) {
        std::vector<std::string> args{"--listen", "127.0.0.1:" + std::to_string(port),
                                      "--release-archive", archivePath.toStdString()};
        if (!manifestPath.isEmpty()) {
            args.insert(args.end(), {"--release-manifest", manifestPath.toStdString()});
        }
        backend = std::make_unique<backendtest::BackendProcess>(args);
    }

    std::unique_ptr<ReleaseUpdater> makeUpdater(const QString& publicKey) {
        ReleaseUpdaterConfig c;
        c.endpoint =
            QStringLiteral("http://127.0.0.1:%1/functions/v1/latest-release?platform=linux")
                .arg(port);
        // Without a backend there is no key to ask for, and nobody to check the one sent.
        c.anonKey = backend ? QString::fromStdString(backend->key()) : QStringLiteral("anon");
        c.publicKey = publicKey;
        c.installDir = install;
        c.workBase = work;
        c.appPid = app.processId();
        c.startGraceSeconds = grace;
        c.quit = [this] {
            ++quits;
            if (endAppOnQuit) {
                app.kill();
                app.waitForFinished();
            }
        };
        auto updater = std::make_unique<ReleaseUpdater>(std::move(c));
        // The updater is its own connection context, so the connection ends with it. The lambda
        // holds a plain pointer, which stays valid when the unique_ptr is handed to the caller.
        QObject::connect(updater.get(), &Updater::stateChanged, updater.get(),
                         [this, u = updater.get()] {
                             // A repeated signal for the same state adds nothing, so `states`
                             // lists the transitions only and can be compared as a whole.
                             if (states.isEmpty() || states.last() != u->state()) {
                                 states << u->state();
                             }
                         });
        return updater;
    }

    // Until the updater rests: a final state, or the hand-over to the swap.
    void settle(Updater& updater) {
        // Required, Downloading and Applying do not count as rest; a hand-over shows through
        // `quits`. An updater already at rest returns at once, so checkOnLaunch or apply must have
        // left the old state before settle is called.
        const bool settled = QTest::qWaitFor(
            [&] {
                const State s = updater.state();
                return quits > 0 || s == State::Idle || s == State::UpToDate ||
                       s == State::Available || s == State::Failed;
            },
            30000);
        // A failed assertion here leaves only this helper and the test goes on, so callers still
        // check the state or `quits` themselves.
        ASSERT_TRUE(settled) << "state " << int(updater.state());
    }

    // Runs the event loop while it polls, so the updater can go on working, and gives up with
    // false after 30 seconds.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 30000);
    }

    // Counts places in the log where the text occurs, not parsed requests: a longer path that
    // begins with `path` counts too. It needs a running backend.
    int requestsFor(const std::string& path) const {
        const std::string log = backend->logText();
        int n = 0;
        for (size_t at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) {
            ++n;
        }
        return n;
    }

    QTemporaryDir root;
    QString opt, install, mark, work;
    int port = 0;
    // A new pair for each test, so a signature from one test means nothing in another.
    KeyPair key = KeyPair::generate();
    std::unique_ptr<backendtest::BackendProcess> backend;
    QProcess app;
    int quits = 0;
    bool endAppOnQuit = true;
    // Seconds the swap watches the new program before it gives up the old folder.
    int grace = 5;
    QList<State> states;
    // The files under `opt` as SetUp left them.
    QMap<QString, QString> before;
};

TEST_F(ReleaseEndToEnd, AReleaseMadeByTheReleaseScriptReplacesTheInstallAndStartsIt) {
    // The archive is signed and described by scripts/release itself.
    const QString keyFile = root.filePath("release-key.pem");
    writeFile(keyFile, key.privatePem);
    const QString archivePath = root.filePath("build/" + kArchiveName);
    writeFile(archivePath, newArchive());
    const QString out = root.filePath("out");
    QProcess release;
    release.start(STEWARD_SOURCE_DIR "/scripts/release",
                  {"--key", keyFile, "--archive", archivePath, "--out", out, "--url",
                   QStringLiteral("http://127.0.0.1:%1/releases").arg(port), "--notes",
                   "Faster start"});
    ASSERT_TRUE(release.waitForFinished(60000));
    ASSERT_EQ(release.exitCode(), 0) << release.readAllStandardError().toStdString();
    // Started directly, because serve() would write a manifest of its own in place of the
    // script's.
    startBackend(out + "/manifest.json", out + "/" + kArchiveName);

    auto updater = makeUpdater(key.publicBase64);
    updater->checkOnLaunch();
    settle(*updater);
    // This release is not mandatory, so the check stops here and the download waits for apply().
    ASSERT_EQ(updater->state(), State::Available);
    EXPECT_EQ(updater->releaseVersion(), "2.0.0");
    EXPECT_EQ(updater->releaseNotes(), "Faster start");
    updater->apply();
    settle(*updater);
    ASSERT_EQ(quits, 1) << updater->failureText().toStdString();
    EXPECT_EQ(states, (QList<State>{State::Checking, State::Available, State::Downloading,
                                    State::Applying}));

    // The mark shows that the new program ran, and the missing backup shows that the swap has
    // finished. Waiting for the mark alone would let the folder listing below run while the backup
    // is still there.
    ASSERT_TRUE(waitFor([&] {
        return readFile(mark) == "200\n" && !QFileInfo::exists(install + ".bak");
    })) << readFile(mark).toStdString();
    EXPECT_EQ(ReleaseRules::installedBuildNumber(install), 200);
    EXPECT_EQ(QDir(opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"steward"});
    // The updater must not have widened or replaced the private working folder.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(work).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The swap took the new folder out of the working folder and removed it.
    EXPECT_TRUE(waitFor([&] {
        return QDir(work)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .isEmpty();
    })) << QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    // One check (the backend answers it only with the publishable key) and one download.
    EXPECT_EQ(requestsFor("/functions/v1/latest-release"), 1);
    EXPECT_EQ(requestsFor("/releases/" + kArchiveName.toStdString()), 1);
}

TEST_F(ReleaseEndToEnd, AMandatoryReleaseInstallsWithoutAskingAndNothingRunsTwice) {
    Served s = signedRelease(newArchive());
    // The digest compares without regard to letter case.
    s.manifest["sha256"] = s.manifest["sha256"].toString().toUpper();
    serve(s);
    // A slow download leaves time to ask again while it runs.
    backend->admin("POST", "/admin/v1/faults",
                   {{"method", "GET"},
                    {"path", "/releases/" + kArchiveName.toStdString()},
                    {"delay_ms", 400}});
    auto updater = makeUpdater(key.publicBase64);
    // The second call arrives while the first check is under way. If it started a check of its
    // own, the request count at the end would be 2.
    updater->checkOnLaunch();
    updater->checkOnLaunch();
    // The calls below have to fall into the download, which the delay set above keeps open long
    // enough.
    ASSERT_TRUE(waitFor([&] { return updater->state() == State::Downloading; }));
    updater->checkOnLaunch();
    updater->apply();
    settle(*updater);
    ASSERT_EQ(quits, 1) << updater->failureText().toStdString();
    // Required takes the place of Available, and the download follows without apply(). The calls
    // made meanwhile leave no trace in the list.
    EXPECT_EQ(states, (QList<State>{State::Checking, State::Required, State::Downloading,
                                    State::Applying}));
    ASSERT_TRUE(
        waitFor([&] { return readFile(mark) == "200\n" && !QFileInfo::exists(install + ".bak"); }));
    EXPECT_EQ(requestsFor("/functions/v1/latest-release"), 1);
    EXPECT_EQ(requestsFor("/releases/" + kArchiveName.toStdString()), 1);
}

// What cpack makes of this very build.
struct Packed {
    QByteArray archive;
    QString top; // its top folder's name
    // Stays 0 when packing fails or the folder gives no number; the tests then stop at their check
    // that it is above 100.
    qint64 build = 0;
};

// Runs cpack with this build's configuration inside `scratch`, then unpacks the result into `peek`
// to read its build number. `peek` is left in place, as one test compares the updater's own
// unpacked folder with it. A failure is reported here, but the caller still gets a Packed and has
// to check `build`.
Packed packThisBuild(const QString& scratch) {
    Packed p;
    const QString pack = scratch + "/pack";
    QProcess cpack;
    cpack.setWorkingDirectory(scratch);
    cpack.start("cpack", {"--config", STEWARD_BUILD_DIR "/CPackConfig.cmake", "-B", pack});
    cpack.waitForFinished(300000);
    EXPECT_EQ(cpack.exitCode(), 0) << cpack.readAllStandardError().toStdString();
    const QStringList made = QDir(pack).entryList({"steward-*-linux.tar.gz"}, QDir::Files);
    // With several archives it would be open which one to test, and with none first() would have
    // nothing to return.
    if (made.size() != 1) {
        ADD_FAILURE() << "cpack made " << made.size() << " archives";
        return p;
    }
    p.archive = readFile(pack + "/" + made.first());
    // The top folder is taken to be named like the archive: steward-2.0.0-linux.tar.gz gives
    // steward-2.0.0-linux.
    p.top = QString(made.first()).remove(".tar.gz");
    const QString peek = scratch + "/peek";
    QDir().mkpath(peek);
    QProcess::execute("tar", {"-xzf", pack + "/" + made.first(), "-C", peek});
    p.build = ReleaseRules::installedBuildNumber(peek + "/" + p.top).value_or(0);
    return p;
}

// The archive this very build packs passes every check the updater makes.
// The hand-over is stopped short of starting the program: its unpacked
// folder is taken away before the app's stand-in ends (the swap waits for
// that), so the swap's copy fails and the old version is started again.
TEST_F(ReleaseEndToEnd, TheArchiveThisBuildPacksIsAccepted) {
    const Packed packed = packThisBuild(root.path());
    // The installed build is 100; a number no higher would end in UpToDate and test nothing.
    ASSERT_GT(packed.build, 100);
    Served s = signedRelease(packed.archive);
    // Possible after signing because the signature covers the archive alone. It must equal the
    // number inside the archive, or the updater refuses the update.
    s.manifest["version_code"] = packed.build;
    serve(s);

    // Keeps the swap waiting after the hand-over, so the unpacked folder can be inspected and then
    // removed.
    endAppOnQuit = false;
    auto updater = makeUpdater(key.publicBase64);
    updater->checkOnLaunch();
    settle(*updater);
    ASSERT_EQ(quits, 1) << updater->failureText().toStdString();
    EXPECT_EQ(updater->state(), State::Applying);
    const QStringList works = QDir(work).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(works.size(), 1);
    // The updater unpacks into a folder `x` inside a working folder it makes for the update.
    const QString unpacked = work + "/" + works.first() + "/x/" + packed.top;
    EXPECT_EQ(snapshot(unpacked), snapshot(root.filePath("peek/" + packed.top)));

    QDir(work + "/" + works.first()).removeRecursively();
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return readFile(mark) == "100\n"; }));
    EXPECT_EQ(snapshot(opt), before);
}

// The process running `program`, if any.
qint64 runningProgram(const QString& program) {
    // Looks at the exe link of every /proc entry. Entries that are not processes, or whose link
    // cannot be read, give no matching target and are passed over. The kernel reports a resolved
    // path, so `program` must be free of links as well.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program) {
            return pid.toLongLong();
        }
    }
    return 0;
}

// The whole way with the real program: the archive this build packs replaces
// the install folder, and the StewardApp inside it starts (offscreen, in a
// home, runtime folder and sandbox root of its own). It shows it started the
// way an installed copy does: by writing its login item, naming itself.
TEST_F(ReleaseEndToEnd, TheArchiveThisBuildPacksReplacesTheInstallAndItsProgramStarts) {
    const Packed packed = packThisBuild(root.path());
    ASSERT_GT(packed.build, 100);
    Served s = signedRelease(packed.archive);
    s.manifest["version_code"] = packed.build;
    serve(s);

    // What the swap, and so the new program, inherits.
    const QString home = root.filePath("home");
    const QString runtime = root.filePath("runtime");
    QDir().mkpath(home);
    QDir().mkpath(root.filePath("sandbox"));
    // The XDG base directory rules ask for a runtime folder that only its owner can enter.
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    // A child process copies the environment when it starts, so all of this has to be set before
    // the updater launches the swap. The values stay set in the test process afterwards.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("STEWARD_ROOT", QFile::encodeName(root.filePath("sandbox")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Points to a bus that does not exist, so the program cannot reach the session of whoever runs
    // the tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("STEWARD_BACKEND_URL");

    // The real program keeps running, so the swap waits out the whole grace time before it removes
    // the backup; one second keeps that short.
    grace = 1;
    auto updater = makeUpdater(key.publicBase64);
    updater->checkOnLaunch();
    settle(*updater);
    ASSERT_EQ(quits, 1) << updater->failureText().toStdString();

    // Resolved through links, because it is compared with the /proc links and with the path the
    // program writes into its login item.
    const QString program = QFileInfo(install).canonicalFilePath() + "/bin/StewardApp";
    const QString entry = home + "/.config/autostart/steward.desktop";
    // Both waits only store their result. An assertion failing here would leave the test before
    // the started program is ended below.
    const bool started = waitFor([&] { return readFile(entry).contains(program.toUtf8()); });
    // Still running past the grace time: the swap lets the old folder go.
    const bool kept = waitFor([&] { return !QFileInfo::exists(install + ".bak"); });
    const qint64 pid = runningProgram(program);
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    ASSERT_TRUE(started) << "no login item from " << program.toStdString();
    EXPECT_TRUE(kept);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(ReleaseRules::installedBuildNumber(install), packed.build);
    // Neither a backup nor a failed folder is left beside the install.
    EXPECT_EQ(QDir(opt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"steward"});
    EXPECT_TRUE(readFile(mark).isEmpty());
}

TEST_F(ReleaseEndToEnd, ANewVersionThatFailsToStartGivesWayToTheOldOne) {
    // Its program records 200 and then ends with 1 within the grace time, which the swap takes as
    // a failed start.
    serve(signedRelease(newArchive(200, /*exitCode=*/1)));
    auto updater = makeUpdater(key.publicBase64);
    updater->checkOnLaunch();
    settle(*updater);
    ASSERT_EQ(quits, 1) << updater->failureText().toStdString();
    // The new one ran and failed; the old one is back in place and started.
    ASSERT_TRUE(waitFor([&] { return readFile(mark) == "200\n100\n"; }))
        << readFile(mark).toStdString();
    // The rejected folder is kept beside the install under this name.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(install + ".failed"); }));
    QMap<QString, QString> now = snapshot(opt);
    // Takes the entries of the kept folder out of the snapshot; what remains must equal the state
    // before the update. erase returns the next entry, so the loop advances by itself only when
    // nothing is removed.
    for (auto it = now.begin(); it != now.end();) {
        it = it.key().startsWith("steward.failed") ? now.erase(it) : std::next(it);
    }
    EXPECT_EQ(now, before);
    EXPECT_EQ(ReleaseRules::installedBuildNumber(install + ".failed"), 200);
}

// ---- refusals: each leaves the install folder byte for byte as it was -----

// What a case may use: the key the updater trusts, the test's root and the
// stand-in's record file.
struct Context {
    // Refers to the fixture's own key, so a Context is good only during the call to `arrange`.
    const KeyPair& key;
    QString root;
    QString mark;
};

struct RefusalCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
    // digits and underscores.
    const char* name;
    // Changes a release that would otherwise install, before it is served; the outcome is then due
    // to this change.
    std::function<void(Served&, const Context&)> arrange;
    // Where the updater must come to rest: Failed for a refused update, UpToDate for a release
    // that is not newer, Idle when the check yields no usable manifest.
    State state;
    QString text; // how the failure text starts; empty: any text
};

class ReleaseRefusals : public ReleaseEndToEnd,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReleaseRefusals, LeaveTheInstallFolderUntouched) {
    Served s = signedRelease(newArchive());
    GetParam().arrange(s, Context{key, root.path(), mark});
    serve(s);
    // Takes the key from the case and not from the fixture, since one case clears it.
    auto updater = makeUpdater(s.publicKey);
    updater->checkOnLaunch();
    settle(*updater);
    EXPECT_EQ(updater->state(), GetParam().state) << updater->failureText().toStdString();
    if (!GetParam().text.isEmpty()) {
        EXPECT_TRUE(updater->failureText().startsWith(GetParam().text))
            << updater->failureText().toStdString();
    } else if (GetParam().state == State::Failed) {
        // Even where the wording is left open, a failure has to give some text.
        EXPECT_FALSE(updater->failureText().isEmpty());
    }
    // The release is mandatory, so an accepted one would have gone on to quit the app without
    // asking.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(snapshot(opt), before);
    // The file that the hostile archives try to create outside the unpacking folder.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("escaped")));
    EXPECT_FALSE(QFileInfo::exists(mark));
    // Nothing of a refused update stays behind in the working folder.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
}

// An archive holding the new install folder plus `extra`, signed properly:
// only the unpacking can refuse it.
void resign(Served& s, const KeyPair& key, const QByteArray& archive) {
    // Digest, signature and size all follow the new bytes. If one were left as it was, an earlier
    // check would refuse the archive and the unpacking would not be tested.
    s.archive = archive;
    s.manifest["sha256"] = ReleaseRules::sha256Hex(archive);
    s.manifest["ed25519_sig"] = key.sign(archive);
    s.manifest["size"] = archive.size();
}

std::vector<Entry> withExtra(const QString& mark, std::vector<Entry> extra) {
    std::vector<Entry> entries = installFolder("steward-2.0.0-linux", "2.0.0", 200, mark, "200");
    // The extra entries come last and in the given order, which matters where a link has to exist
    // before a file is written through it.
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Taken from the updater, so a change of wording there needs none here. The texts written out in
// the table have to be kept in step by hand.
const QString kSignature = ReleaseUpdater::signatureText();
const QString kIntegrity = ReleaseUpdater::integrityText();

// Every case starts from the same valid mandatory release, build 200 over an installed 100. Where
// `arrange` swaps the archive it signs it again, so the case gets past the digest and signature
// checks.
INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseRefusals,
    ::testing::Values(
        RefusalCase{"WrongSha256",
                    [](Served& s, const Context&) {
                        // A well-formed digest, but of other bytes, so the comparison itself has
                        // to fail.
                        s.manifest["sha256"] = ReleaseRules::sha256Hex("another archive");
                    },
                    State::Failed, kIntegrity},
        RefusalCase{"Sha256WithSpaces",
                    [](Served& s, const Context&) {
                        // Letter case is forgiven in a digest, surrounding spaces are not.
                        s.manifest["sha256"] = " " + s.manifest["sha256"].toString() + " ";
                    },
                    State::Failed, kIntegrity},
        RefusalCase{"BadSignature",
                    [](Served& s, const Context&) {
                        // 64 bytes is the length of an Ed25519 signature, so the verification has
                        // to refuse it and not a check of its length.
                        s.manifest["ed25519_sig"] = QString(QByteArray(64, 'A').toBase64());
                    },
                    State::Failed, kSignature},
        RefusalCase{"SignedByAnotherKey",
                    [](Served& s, const Context&) {
                        // A correct signature of the right bytes, made with a key the updater was
                        // not given.
                        s.manifest["ed25519_sig"] = KeyPair::generate().sign(s.archive);
                    },
                    State::Failed, kSignature},
        RefusalCase{"SignatureOverTheDigest",
                    [](Served& s, const Context& c) {
                        // The signature must cover the archive's bytes; one over the digest's hex
                        // text does not count, even from the right key.
                        s.manifest["ed25519_sig"] =
                            c.key.sign(s.manifest["sha256"].toString().toLatin1());
                    },
                    State::Failed, kSignature},
        RefusalCase{"NoKeyBuiltIn", [](Served& s, const Context&) { s.publicKey.clear(); },
                    State::Failed, kSignature},
        RefusalCase{"OlderVersion",
                    [](Served& s, const Context&) { s.manifest["version_code"] = 50; },
                    State::UpToDate,
                    {}},
        RefusalCase{"EqualVersionMandatory",
                    [](Served& s, const Context&) {
                        // The installed 100 is below the minimum of 500 and the release is
                        // mandatory, yet it offers nothing newer than 100, so there is nothing to
                        // install.
                        s.manifest["version_code"] = 100;
                        s.manifest["min_supported_version_code"] = 500;
                    },
                    State::UpToDate,
                    {}},
        RefusalCase{"TruncatedDownload",
                    [](Served& s, const Context&) { s.truncate = s.archive.size() / 2; },
                    State::Failed,
                    {}},
        RefusalCase{"LargerThanTheManifestSays",
                    [](Served& s, const Context&) { s.manifest["size"] = s.archive.size() - 10; },
                    State::Failed, "The update is larger than its release says — refusing it."},
        RefusalCase{"HostileDotDot",
                    [](Served& s, const Context& c) {
                        // Unpacking happens in work/<folder>/x. From x/steward-2.0.0-linux the
                        // four steps up lead to x, <folder>, work and then the test's root, so the
                        // file would land at root/escaped, where the test looks for it.
                        resign(s, c.key,
                               tarGz(withExtra(c.mark, {{"steward-2.0.0-linux/../../../../escaped",
                                                         Entry::File, "x", 0755}})));
                    },
                    State::Failed, "the update archive names a path outside its folder"},
        RefusalCase{"HostileAbsolutePath",
                    [](Served& s, const Context& c) {
                        // The same target as above, named outright and without any step upwards.
                        resign(s, c.key,
                               tarGz(withExtra(c.mark,
                                               {{c.root + "/escaped", Entry::File, "x", 0755}})));
                    },
                    State::Failed, "the update archive names a path outside its folder"},
        RefusalCase{"HostileLinkPointingOut",
                    [](Served& s, const Context& c) {
                        // The link comes first and points to the test's root; the file after it
                        // would then be written through the link to root/escaped.
                        resign(s, c.key,
                               tarGz(withExtra(c.mark, {{"steward-2.0.0-linux/share/out",
                                                         Entry::Link, c.root.toUtf8(), 0777},
                                                        {"steward-2.0.0-linux/share/out/escaped",
                                                         Entry::File, "x", 0644}})));
                    },
                    State::Failed, "the update archive holds a link pointing outside it"},
        RefusalCase{"HostileLinkLeavingTheInstallFolder",
                    [](Served& s, const Context& c) {
                        // From the link's folder, share, one step up is the install folder and the
                        // second is the folder around it. That is still inside the unpacking
                        // folder, so the limit for links is the install folder itself.
                        resign(s, c.key,
                               tarGz(withExtra(c.mark, {{"steward-2.0.0-linux/share/esc",
                                                         Entry::Link, "../..", 0777}})));
                    },
                    State::Failed, "the update archive holds a link pointing outside it"},
        RefusalCase{"UnpacksFarLargerThanItsArchive",
                    [](Served& s, const Context& c) {
                        // 8 << 20 is 8388608 zero bytes, which gzip shrinks to a few kilobytes.
                        // The manifest's size is right for the packed archive, so only a limit on
                        // the unpacked size can stop it.
                        resign(s, c.key,
                               tarGz(withExtra(c.mark,
                                               {{"steward-2.0.0-linux/share/zeros", Entry::File,
                                                 QByteArray(8 << 20, '\0'), 0644}})));
                    },
                    State::Failed, "the update archive unpacks to more than"},
        RefusalCase{
            "TwoFoldersInside",
            [](Served& s, const Context& c) {
                // The updater expects a single top folder; with two it cannot tell which one is
                // the install.
                resign(s, c.key, tarGz(withExtra(c.mark, {{"second", Entry::Folder, {}, 0755}})));
            },
            State::Failed, "no install folder inside the update archive"},
        RefusalCase{"NoProgramInside",
                    [](Served& s, const Context& c) {
                        // A single top folder, as expected, but empty, so the refusal comes from
                        // looking at its contents.
                        resign(s, c.key, tarGz({{"steward", Entry::Folder, {}, 0755}}));
                    },
                    State::Failed, "update folder is malformed"},
        RefusalCase{"OlderArchiveAnnouncedAsNewer",
                    [](Served& s, const Context& c) {
                        // The manifest still announces 200 while the properly signed archive holds
                        // build 50. Without comparing the two, an old signed archive could be
                        // passed off as an update.
                        resign(s, c.key,
                               tarGz(installFolder("steward-0.5-linux", "0.5", 50, c.mark, "50")));
                    },
                    State::Failed, "The update's build number does not match its release."},
        RefusalCase{"PlainHttpElsewhere",
                    [](Served& s, const Context&) {
                        // The cases that do download use plain http from loopback, so what is
                        // refused here is plain http from another host.
                        s.manifest["download_url"] = "http://192.0.2.1/" + kArchiveName;
                    },
                    State::Failed, "Update refused: it is not offered over a secure connection."},
        RefusalCase{"NotAUrl",
                    [](Served& s, const Context&) { s.manifest["download_url"] = "::not a url"; },
                    State::Failed, "bad url"},
        RefusalCase{"ArchiveMissing",
                    [](Served& s, const Context&) {
                        // A path the backend has no file for, so the manifest is accepted and only
                        // the download fails.
                        s.manifest["download_url"] =
                            s.manifest["download_url"].toString() + "-gone";
                    },
                    State::Failed, "download failed"},
        RefusalCase{
            "ManifestOverTheSizeCap",
            [](Served& s, const Context&) { s.manifest["notes"] = QString(100 * 1024, 'n'); },
            State::Idle,
            {}},
        RefusalCase{"ManifestMissingAKey",
                    [](Served& s, const Context&) { s.manifest.remove("mandatory"); },
                    State::Idle,
                    {}},
        RefusalCase{
            "ServerDown", [](Served& s, const Context&) { s.serverUp = false; }, State::Idle, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
