// The swap script on its own, and which updater the app makes.
#include "ReleaseFixture.h"
#include "Update/ReleaseRules.h"
#include "Update/ReleaseUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace steward;
using namespace releasetest;

namespace {

// The path is built from the source directory given at compile time, so the tests run the script
// as it stands in the source tree.
const QString kScript =
    QStringLiteral(STEWARD_SOURCE_DIR "/Sources/StewardApp/Update/update-swap.sh");

// A process id that has ended: the script has nobody to wait for.
qint64 endedPid() {
    QProcess done;
    done.start("true", {});
    done.waitForFinished();
    return done.processId() ? done.processId() : 999999;
}

// What one run left behind: the script's own exit code, and the text written by whichever program
// it started. The two are separate because that program outlives the script.
struct SwapRun {
    int exitCode;
    QByteArray marks;
};

// Runs the script to its end, then waits for the program it started to leave its mark. The
// arguments go to bash as a list with no shell line in between, so quotes, spaces and dollar signs
// in a path reach the script unchanged. If the mark never appears, the marks stay empty and the
// caller's comparison fails.
SwapRun runSwap(const QString& fresh, const QString& dest, const QString& mark) {
    QProcess swap;
    swap.start("/bin/bash", {kScript, QString::number(endedPid()), fresh, dest, "5"});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // SwapRun cannot do.
    EXPECT_TRUE(swap.waitForFinished(30000));
    // The programs it starts run on in the background: wait for their record.
    (void)QTest::qWaitFor([&] { return !readFile(mark).isEmpty(); }, 10000);
    return {swap.exitCode(), readFile(mark)};
}

// The name becomes part of the test's name, where punctuation is not allowed, so the awkward text
// is kept apart in the folder field.
struct FolderName {
    const char* name;
    const char* folder;
};

class SwapScript : public ::testing::TestWithParam<FolderName> {};

// Both builds write to the same mark file, 100 for the old and 200 for the new, so its content
// tells which one was started. The exact match on one line also shows that the old build was not
// started as well.
TEST_P(SwapScript, SwapsFoldersWhateverTheirNamesHold) {
    QTemporaryDir root;
    const QString parent = root.filePath(QString::fromUtf8(GetParam().folder));
    const QString mark = root.filePath("ran");
    writeEntries(parent, installFolder("steward", "1", 100, mark, "100"));
    writeEntries(root.path(), installFolder("new", "2", 200, mark, "200"));
    const SwapRun run = runSwap(root.filePath("new"), parent + "/steward", mark);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.marks, "200\n");
    EXPECT_EQ(ReleaseRules::installedBuildNumber(parent + "/steward"), 200);
    // Hidden entries are listed too, so a backup or half-made copy left beside the folder fails
    // the test even if its name begins with a dot.
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"steward"});
}

// Each name would break a different slip in quoting: a space splits an unquoted word, $HOME
// expands if the text is evaluated again, and -rf reads as options where a bare name is handed to
// a command.
INSTANTIATE_TEST_SUITE_P(Names, SwapScript,
                         ::testing::Values(FolderName{"Plain", "plain"},
                                           FolderName{"Space", "with space"},
                                           FolderName{"SingleQuote", "single'quote"},
                                           FolderName{"DoubleQuote", "double\"quote"},
                                           FolderName{"Dollar", "dollar$HOME"},
                                           FolderName{"LeadingDash", "-rf"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The new folder is never created, so there is nothing to copy. The script must then report 1,
// start the old build and leave no steward.new behind.
TEST(SwapScript, ACopyThatFailsLeavesTheOldFolderAndStartsIt) {
    QTemporaryDir root;
    const QString mark = root.filePath("ran");
    writeEntries(root.path(), installFolder("steward", "1", 100, mark, "100"));
    // Taken before the run. The mark file lies beside the folder and not in it, so starting the
    // old program does not disturb the comparison.
    const auto before = snapshot(root.filePath("steward"));
    const SwapRun run = runSwap(root.filePath("missing"), root.filePath("steward"), mark);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.marks, "100\n");
    EXPECT_EQ(snapshot(root.filePath("steward")), before);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("steward.new")));
}

// ---- which updater the app makes ---------------------------------------------

struct MakeCase {
    // Four switches describe the surroundings, and the last field is the expected answer: whether
    // a ReleaseUpdater is made.
    const char* name;
    bool installed;
    bool withKey;
    bool withBackend;
    bool withRelease;
    bool updates;
};

class AppUpdater : public ::testing::TestWithParam<MakeCase> {};

// Starts from a complete install folder and takes away what the case lacks before writing it to
// disk, then looks at the concrete type of the updater that comes back.
TEST_P(AppUpdater, UpdatesOnlyAnInstalledCopyWithAKeyAndABackend) {
    const MakeCase& c = GetParam();
    QTemporaryDir root;
    const QString mark = root.filePath("ran");
    std::vector<Entry> entries = installFolder("steward", "1", 100, mark, "100");
    // Without its engine entries the folder no longer looks like an installed copy.
    if (!c.installed) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry& e) { return e.name.contains("engine"); }),
                      entries.end());
    }
    if (!c.withRelease) {
        entries.erase(
            std::remove_if(entries.begin(), entries.end(),
                           [](const Entry& e) { return e.name.endsWith("release.json"); }),
            entries.end());
    }
    writeEntries(root.path(), entries);
    std::optional<BackendConfig> backend;
    if (c.withBackend) {
        backend = BackendConfig{"http://127.0.0.1:9", "anon"};
    }
    const auto updater = makeAppUpdater(backend, root.filePath("steward/bin"), "StewardApp",
                                        c.withKey ? KeyPair::generate().publicBase64 : QString(),
                                        root.filePath("cache"));
    // The cast gives null for any other kind of updater, so this checks the choice itself and not
    // how the updater behaves.
    EXPECT_EQ(dynamic_cast<ReleaseUpdater*>(updater.get()) != nullptr, c.updates);
    if (c.updates) {
        struct stat st {};
        // lstat does not follow links, so the mode belongs to the entry itself. The mask drops the
        // file type bits, leaving 0700: access for the owner alone.
        ASSERT_EQ(::lstat(QFile::encodeName(root.filePath("cache/updates")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// Each row after the first turns off exactly one switch, so a failure points at the one condition
// that was not honoured.
INSTANTIATE_TEST_SUITE_P(Table, AppUpdater,
                         ::testing::Values(MakeCase{"Installed", true, true, true, true, true},
                                           MakeCase{"BuildTree", false, true, true, true, false},
                                           MakeCase{"NoKeyBuiltIn", true, false, true, true, false},
                                           MakeCase{"NoBackend", true, true, false, true, false},
                                           MakeCase{"NoBuildNumber", true, true, true, false,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
