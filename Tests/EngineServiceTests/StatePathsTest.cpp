/*
 * Checks that the helper's state-paths verb, the engine's Layout and the installer agree on where
 * state files live. The tool prints shell assignments, a real bash evaluates them, and the
 * resulting bytes are compared with the paths Layout gives for the same root. Further tests hold
 * the table behind the verb to its naming rules, pin the quoting function, and cover the
 * state-folder verb and surplus arguments. The last test runs the installer itself in a root full
 * of shell characters, then uses the tool it installed there.
 */
#include "InstalledService.h"

#include "StewardKit/StateNames.h"
#include "state/StatePaths.h"

#include <QRegularExpression>
#include <QSet>

using namespace steward;
using namespace steward::test;

namespace {

// The helper from the build folder, used before anything is installed; the installation test at
// the end also runs the copy found in the state folder.
QString tool() {
    return Sandbox::engineDir() + QStringLiteral("/steward-engine-tool");
}

// The assignments, evaluated by bash: each named variable's value, in order.
QList<QByteArray> evaluated(const Sandbox& box, const QByteArray& assignments,
                            const QStringList& variables) {
    // The script reaches bash as a constant, and the assignments come in as $1, so only eval
    // interprets them. After the shift the remaining arguments are variable names, which ${!v}
    // looks up. Under set -u a name that was never assigned ends bash with an error instead of
    // yielding an empty value. Each value is closed with a NUL because a path may contain a line
    // feed but not a NUL.
    const auto r = box.run(QStringLiteral("/bin/bash"),
                           QStringList{QStringLiteral("-c"),
                                       QStringLiteral("set -eu; eval \"$1\"; shift; "
                                                      "for v; do printf '%s\\0' \"${!v}\"; done"),
                                       QStringLiteral("bash"), QString::fromUtf8(assignments)} +
                               variables);
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a failure
    // the list comes back short, so callers check its size before they index it.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QList<QByteArray> values = r.out.split('\0');
    // Two values arrive as "a", NUL, "b", NUL and split into "a", "b" and an empty piece, which is
    // dropped here. Empty output also splits into one empty piece, so the result is then an empty
    // list.
    values.removeLast(); // after the last NUL
    return values;
}

// Encoded to the bytes of the file name, because the values read back from bash are bytes too.
QByteArray pathOf(const engine::Layout& layout, std::string_view name) {
    return QFile::encodeName(layout.file(name));
}

// A unit's copy as the watchdog compares it.
QByteArray keptUnitOf(const engine::Layout& layout, std::string_view name) {
    return QFile::encodeName(layout.keptUnit(stateName(name)));
}

// Roots a shell would take apart if a value were not quoted whole.
class StatePathsRoots : public ::testing::TestWithParam<const char*> {};

// A round trip: the root goes in as an argument, comes out quoted, and must survive bash
// unchanged. Variable names are taken from the engine's own table, so this test proves the quoting
// and the paths but not the spelling of the names; the hand-written table further down does that.
TEST_P(StatePathsRoots, EvaluateToThePathsTheToolUses) {
    Sandbox box;
    const QString root = QString::fromUtf8(GetParam());
    const auto r = box.run(tool(), {QStringLiteral("--root"), root, QStringLiteral("state-paths")});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(r.err.isEmpty()) << describe(r);

    const engine::Layout layout = engine::Layout::forRoot(root);
    // The folder itself is not an entry of statePaths(), so it is put in front by hand. Both lists
    // must grow in step, since they are compared by index.
    QStringList variables{QStringLiteral("state_folder")};
    QList<QByteArray> expected{QFile::encodeName(layout.stateDir)};
    for (const engine::StatePath& path : engine::statePaths()) {
        variables.append(stateName(path.variable));
        expected.append(QFile::encodeName(engine::pathOf(layout, path)));
    }
    const QList<QByteArray> values = evaluated(box, r.out, variables);
    ASSERT_EQ(values.size(), expected.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], expected[i]) << variables[i].toStdString();
    }
    // Nothing else is assigned: one line each (a line feed in the root
    // stays inside its quotes).
    EXPECT_EQ(r.out.count("_file='") + r.out.count("_folder='"), variables.size());
}

// Each root goes wrong in its own way if quoting slips: the double space would shrink in word
// splitting, the lone quote would leave a string open, the final backslash would escape what
// follows it, and $(false) or the backticks would run as commands. The empty root and "/" check
// that the tool and Layout treat these two alike.
INSTANTIATE_TEST_SUITE_P(StatePaths, StatePathsRoots,
                         ::testing::Values("", "/", "/tmp/plain", "/tmp/with space/and  two",
                                           "/tmp/it's", "/tmp/'", "/tmp/$HOME and $(false)",
                                           "/tmp/back\\slash\\", "/tmp/`date`;rm -rf x",
                                           "/tmp/line\nfeed", "/tmp/%s%%",
                                           "/tmp/\xC3\xBC\xE2\x80\x99"));

// The variables the installer and the scripts read, and the state-folder
// name each must be.
TEST(StatePaths, TheInstallersVariablesNameTheirFiles) {
    using namespace statefile;
    // Written out by hand instead of being read from statePaths(), so that renaming a variable
    // there fails here. Rows marked unit are looked up through keptUnit(), the others through
    // file().
    const struct {
        const char* variable;
        std::string_view name;
        bool unit = false;
    } rows[] = {
        {"tool_file", kTool},
        {"filter_program_file", kFilterProgram},
        {"block_page_program_file", kBlockPageProgram},
        {"signer_program_file", kSignerProgram},
        {"apps_program_file", kAppsProgram},
        {"old_service_script_file", kOldServiceScript},
        {"lists_folder", kListsFolder},
        {"ca_folder", kCaFolder},
        {"units_folder", kUnitsFolder},
        {"inbox_folder", kInbox},
        {"engine_version_file", kEngineVersion},
        {"engine_mode_file", kEngineMode},
        {"filter_state_file", kFilterState},
        {"additions_path_file", kAdditionsPath},
        {"delay_hours_file", kDelayHours},
        {"categories_file", kCategories},
        {"system_record_file", kSystemRecord},
        {"original_dns_file", kOriginalDns},
        {"removal_file", kRemoval},
        {"paused_until_file", kPausedUntil},
        {"partner_hash_file", kPartnerHash},
        {"partner_pending_file", kPartnerPending},
        {"heartbeat_file", kHeartbeat},
        {"service_log_file", kServiceLog},
        {"list_sources_file", kListSources},
        {"shipped_ad_list_file", kShippedAdList},
        {"ad_list_file", kAdList},
        {"exception_list_file", kExceptionList},
        {"safesearch_map_file", kSafeSearchMap},
        {"youtube_map_file", kYouTubeMap},
        {"adblock_switch_file", kAdBlockSwitch},
        {"safesearch_switch_file", kSafeSearchSwitch},
        {"youtube_switch_file", kYouTubeSwitch},
        {"dns_unit_file", kDnsUnit, true},
        {"watchdog_unit_file", kWatchdogUnit, true},
        {"apps_unit_file", kAppsUnit, true},
        {"network_unit_file", kNetworkUnit, true},
        {"block_page_unit_file", kBlockPageUnit, true},
        {"signer_unit_file", kSignerUnit, true},
    };
    Sandbox box;
    const auto r =
        box.run(tool(), {QStringLiteral("--root"), box.root(), QStringLiteral("state-paths")});
    ASSERT_EQ(r.status, 0) << describe(r);
    QStringList variables;
    for (const auto& row : rows) {
        variables.append(QString::fromLatin1(row.variable));
    }
    const QList<QByteArray> values = evaluated(box, r.out, variables);
    // Stops before the loop indexes rows: if a variable was missing, bash ended early and there
    // are fewer values than rows.
    ASSERT_EQ(values.size(), std::size(rows));
    const engine::Layout layout = engine::Layout::forRoot(box.root());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i],
                  rows[i].unit ? keptUnitOf(layout, rows[i].name) : pathOf(layout, rows[i].name))
            << rows[i].variable;
    }
    // The units keep the names systemd knows them by.
    EXPECT_EQ(values[variables.indexOf(QStringLiteral("watchdog_unit_file"))],
              QFile::encodeName(box.state(QStringLiteral("units/steward-watchdog.service"))));
}

// Rules for every entry of the table. The sets catch a variable or a file name used twice, and
// state_folder is entered beforehand so that no entry can take it over.
TEST(StatePaths, EachNameHasOneVariableOfItsOwn) {
    // Lower-case letters and underscores only, with a suffix that tells files from folders. The
    // count of assignments in the round-trip test relies on these two suffixes.
    static const QRegularExpression form(QStringLiteral("^[a-z][a-z_]*_(file|folder)$"));
    QSet<QString> variables{QStringLiteral("state_folder")};
    QSet<QString> names;
    for (const engine::StatePath& path : engine::statePaths()) {
        const QString variable = stateName(path.variable);
        EXPECT_TRUE(form.match(variable).hasMatch()) << variable.toStdString();
        EXPECT_FALSE(variables.contains(variable)) << variable.toStdString();
        variables.insert(variable);
        const QString name = stateName(path.name);
        // A name must stay below the state folder. Splitting at the slashes looks at whole
        // components, so "lists/../x" is refused while "a..b" would pass.
        EXPECT_FALSE(name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
                     name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
    }
}

// Inside single quotes the shell leaves everything alone except the quote itself, which is written
// as close, escaped quote, reopen: it's becomes 'it'\''s'. Empty text still gives a pair of
// quotes. Two quotes alone give an opening quote, the four-character sequence twice, and a closing
// quote.
TEST(StatePaths, ShellQuotingKeepsEveryByte) {
    const struct {
        QByteArray text;
        QByteArray quoted;
    } rows[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$x `y` \\z", "'$x `y` \\z'"},
        {"a\nb", "'a\nb'"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(engine::shellQuoted(row.text), row.quoted) << row.text.toStdString();
    }
}

TEST(StatePaths, TheFolderAsInstalledForTheScripts) {
    Sandbox box;
    const auto r = box.run(
        tool(), {QStringLiteral("--root"), QStringLiteral("/"), QStringLiteral("state-folder")});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The constant is a string view, so its length is passed along instead of relying on a
    // terminating NUL. The literal path checked next makes a changed constant fail as well.
    EXPECT_EQ(r.out,
              QByteArray(statefile::kFolder.data(), qsizetype(statefile::kFolder.size())) + '\n');
    EXPECT_EQ(r.out, "/var/lib/steward\n");
}

TEST(StatePaths, AnythingAfterTheVerbIsAUsageError) {
    Sandbox box;
    for (const char* verb : {"state-paths", "state-folder"}) {
        const auto r = box.run(tool(), {QStringLiteral("--root"), box.root(),
                                        QString::fromLatin1(verb), QStringLiteral("extra")});
        SCOPED_TRACE(verb);
        expectOneLineFailure(r, 2);
        // Standard output stays empty on failure, so a script that evaluates it gets no partial
        // set of assignments.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The installer and the installed tool, in a root whose name a shell would
// take apart: every file lands where the tool looks for it.
TEST(StatePaths, AnInstallationInAnAwkwardRootPutsEveryFileInIt) {
    Sandbox box;
    // The awkward folder lies inside the sandbox root, which otherwise stays nearly empty. A path
    // cut at the space or expanded at the dollar sign would leave something beside it, and the
    // listing below would show that.
    const QString root = box.root() + QStringLiteral("/it's a $root \\ `here`");
    ASSERT_TRUE(QDir().mkpath(root));
    const auto r = box.run(QStringLiteral("/bin/bash"),
                           {Sandbox::engineDir() + QStringLiteral("/install.sh"),
                            QStringLiteral("--password-file"), box.passwordFile("pw"),
                            QStringLiteral("--delay"), QStringLiteral("1"),
                            QStringLiteral("--additions"), box.additions()},
                           {{QStringLiteral("STEWARD_ROOT"), root}});
    ASSERT_EQ(r.status, 0) << describe(r);

    const engine::Layout layout = engine::Layout::forRoot(root);
    using namespace statefile;
    for (const std::string_view name :
         {kTool, kEngineVersion, kPartnerHash, kCategories, kDelayHours, kAdList, kExceptionList,
          kHeartbeat, kSystemRecord, kAdBlockSwitch}) {
        EXPECT_TRUE(QFileInfo::exists(layout.file(name))) << name;
    }
    // Checked as a folder, because exists() would also accept a plain file of that name.
    EXPECT_TRUE(QFileInfo(layout.file(kInbox)).isDir());
    EXPECT_TRUE(QFileInfo::exists(layout.keptUnit(stateName(kWatchdogUnit))));
    EXPECT_TRUE(QFileInfo::exists(layout.serviceUnit));
    EXPECT_TRUE(engine::isInstalled(layout));
    // Nothing beside the root.
    EXPECT_EQ(QDir(box.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("home"), QFileInfo(root).fileName()}));

    // The installed tool works on the root as given.
    const auto on =
        box.run(layout.file(kTool), {QStringLiteral("--root"), root, QStringLiteral("switch"),
                                     QStringLiteral("adblock"), QStringLiteral("on")});
    ASSERT_EQ(on.status, 0) << describe(on);
    // Read back through Layout, so the installed tool must have written to the same file the test
    // computes from the root.
    EXPECT_EQ(Sandbox::read(layout.file(kAdBlockSwitch)), "on\n");
}

} // namespace
