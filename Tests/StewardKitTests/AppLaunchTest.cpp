/*
 * Checks how a desktop entry is read to tell which program it starts, and what follows from that.
 * The command is split into arguments, wrappers such as env or sh -c are peeled off, and the
 * result is a program, a Flatpak or Snap app, or unknown with a reason. That result then decides
 * whether blocking is refused because the session needs the program. Further tests cover desktop
 * file ids, matching systemd units to apps, the metadata of Flatpak and Snap, and the file that
 * lists blocked apps. Most are tables of input and expected result, run as parameterized tests.
 */
#include "StewardKit/AppLaunch.h"

#include <gtest/gtest.h>

namespace steward::apps {
namespace {

std::string joined(const std::optional<QStringList>& args) {
    return args ? args->join(QLatin1Char('|')).toStdString() : std::string("<none>");
}

struct SplitCase {
    const char* input;
    const char* expected; // arguments joined with "|", or "<none>"
};

class ExecSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(ExecSplitting, FollowsTheEntryQuotingRules) {
    EXPECT_EQ(joined(splitExec(QString::fromUtf8(GetParam().input))), GetParam().expected);
}

// Field codes such as %U are removed, since they stand for files passed at launch. Alone they
// leave no argument; inside one they leave the rest, so --file=%f becomes --file=, and %% becomes
// a single percent sign. A command with nothing left, or with an open quote, gives no list at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecSplitting,
    testing::Values(SplitCase{"/opt/zed/zed %U", "/opt/zed/zed"},
                    SplitCase{"zed --new-window %f", "zed|--new-window"},
                    SplitCase{"\"/opt/My App/run\" --x", "/opt/My App/run|--x"},
                    SplitCase{R"("/opt/a\"b/run" "\$HOME" "a\\b")", R"(/opt/a"b/run|$HOME|a\b)"},
                    SplitCase{"game --file=%f --percent=50%%", "game|--file=|--percent=50%"},
                    SplitCase{"app %i %c %k", "app"},
                    SplitCase{"sh -c 'exec \"/opt/x\"' %f", "sh|-c|exec \"/opt/x\""},
                    SplitCase{"'unbalanced", "<none>"},
                    SplitCase{"  spaced\t  out  ", "spaced|out"},
                    SplitCase{"\"unbalanced", "<none>"}, SplitCase{"", "<none>"},
                    SplitCase{"%U", "<none>"}));

class ShellSplitting : public testing::TestWithParam<SplitCase> {};

// A shell command is accepted only if its words can be known without running a shell.
TEST_P(ShellSplitting, TakesOnlyOnePlainCommand) {
    EXPECT_EQ(joined(splitShell(QString::fromUtf8(GetParam().input))), GetParam().expected);
}

// Leading assignments and a plain exec are dropped, because the program after them is what runs.
// Anything the shell would expand, chain, pipe or redirect refuses the whole text, and $HOME does
// so within double quotes too. exec with an option is refused as well, and exec alone names no
// program.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellSplitting,
    testing::Values(SplitCase{"/opt/game/run --fast", "/opt/game/run|--fast"},
                    SplitCase{"exec '/opt/my game/run' \"two words\"",
                              "/opt/my game/run|two words"},
                    SplitCase{"GDK_BACKEND=x11 exec /opt/game/run", "/opt/game/run"},
                    SplitCase{R"(/opt/a\ b "x\"y")", R"(/opt/a b|x"y)"},
                    SplitCase{"cd /opt/game && ./run", "<none>"},
                    SplitCase{"/opt/game/run; rm -rf x", "<none>"},
                    SplitCase{"$HOME/bin/game", "<none>"}, SplitCase{"\"$HOME/game\"", "<none>"},
                    SplitCase{"`which game`", "<none>"}, SplitCase{"~/bin/game", "<none>"},
                    SplitCase{"game | tee log", "<none>"}, SplitCase{"game > log", "<none>"},
                    SplitCase{"game*", "<none>"}, SplitCase{"exec -a name game", "<none>"},
                    SplitCase{"'unbalanced", "<none>"}, SplitCase{"exec", "<none>"}));

// For an unknown launch the last two fields are not compared and stay empty.
struct LaunchCase {
    const char* exec;
    Launch::Kind kind;
    const char* program; // or the app id for Flatpak and Snap
    const char* script;
};

class Launches : public testing::TestWithParam<LaunchCase> {};

TEST_P(Launches, SeeThroughWrappersOnlyWhereCertain) {
    const LaunchCase& c = GetParam();
    EntryKeys keys;
    keys.exec = QString::fromUtf8(c.exec);
    const Launch launch = launchOf(keys);
    // The reason is printed with the mismatch, which shows why a command came out as unknown.
    EXPECT_EQ(int(launch.kind), int(c.kind)) << c.exec << ": " << launch.why.toStdString();
    if (c.kind == Launch::Kind::program) {
        EXPECT_EQ(launch.program.toStdString(), c.program);
        EXPECT_EQ(launch.script.toStdString(), c.script);
    } else if (c.kind != Launch::Kind::unknown) {
        EXPECT_EQ(launch.appId.toStdString(), c.program);
    } else {
        // An unknown result must say why.
        EXPECT_FALSE(launch.why.isEmpty());
    }
}

using K = Launch::Kind;
// Wrappers can be nested: for bash -c 'env A=1 /opt/game/run' the shell goes first, then env with
// its assignment. An interpreter with a script file keeps both names, but python3 -m and env -S
// end as unknown. For Flatpak the first word after the options of run is the app id, and a branch
// such as //beta is cut off. For Snap only the part before the dot counts, so chat.app belongs to
// chat.
INSTANTIATE_TEST_SUITE_P(
    Cases, Launches,
    testing::Values(
        LaunchCase{"/opt/zed/zed %U", K::program, "/opt/zed/zed", ""},
        LaunchCase{"zed", K::program, "zed", ""},
        LaunchCase{"env GDK_BACKEND=x11 -u FOO -- /opt/zed/zed", K::program, "/opt/zed/zed", ""},
        LaunchCase{"env -S \"zed --x\"", K::unknown, "", ""},
        LaunchCase{"sh -c \"exec /opt/game/run --x\"", K::program, "/opt/game/run", ""},
        LaunchCase{"/bin/bash -c 'env A=1 /opt/game/run'", K::program, "/opt/game/run", ""},
        LaunchCase{"sh -c \"cd /opt/game && ./run\"", K::unknown, "", ""},
        LaunchCase{"python3 -O /usr/share/tool/tool.py %f", K::program, "python3",
                   "/usr/share/tool/tool.py"},
        LaunchCase{"python3 -m tool", K::unknown, "", ""},
        LaunchCase{"sh /opt/game/start.sh", K::program, "sh", "/opt/game/start.sh"},
        LaunchCase{"/bin/sh", K::program, "/bin/sh", ""},
        LaunchCase{"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=game "
                   "--file-forwarding org.example.Game @@u %U @@",
                   K::flatpak, "org.example.Game", ""},
        LaunchCase{"flatpak run org.example.Game//beta", K::flatpak, "org.example.Game", ""},
        LaunchCase{"flatpak info org.example.Game", K::unknown, "", ""},
        LaunchCase{"env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/chat.app %U", K::snap, "chat",
                   ""},
        LaunchCase{"snap run chat", K::snap, "chat", ""}, LaunchCase{"A=1", K::unknown, "", ""}));

// The parameterized cases above run under the suite name Cases/Launches, so a filter on Launches
// alone selects only this test.
TEST(Launches, TheExportedKeysWinAndTryExecStandsIn) {
    EntryKeys flatpak;
    flatpak.exec = QStringLiteral("/usr/bin/flatpak run --command=game org.example.Game");
    flatpak.flatpak = QStringLiteral("org.example.Game");
    Launch launch = launchOf(flatpak);
    EXPECT_EQ(launch.kind, Launch::Kind::flatpak);
    EXPECT_EQ(launch.appId, QStringLiteral("org.example.Game"));
    // The app id is given by the key, but the command inside the sandbox is still taken from the
    // Exec line.
    EXPECT_EQ(launch.command, QStringLiteral("game"));

    EntryKeys snap;
    // The semicolon makes this command unreadable by the shell rules, so the id can only have come
    // from the snap key.
    snap.exec = QStringLiteral("sh -c 'anything at all; really'");
    snap.snap = QStringLiteral("chat");
    EXPECT_EQ(launchOf(snap).appId, QStringLiteral("chat"));

    EntryKeys tried;
    // The command has two steps and can't be resolved by itself, so TryExec supplies the program.
    tried.exec = QStringLiteral("sh -c 'cd /opt/game && ./run'");
    tried.tryExec = QStringLiteral("/opt/game/run");
    launch = launchOf(tried);
    EXPECT_EQ(launch.kind, Launch::Kind::program);
    EXPECT_EQ(launch.program, QStringLiteral("/opt/game/run"));

    EntryKeys link;
    // An entry of type Link starts no program, whatever its Exec line says.
    link.type = QStringLiteral("Link");
    link.exec = QStringLiteral("/opt/zed/zed");
    EXPECT_EQ(launchOf(link).kind, Launch::Kind::unknown);
}

// The first Exec line wins over a second one, and the one in the action group is ignored. The
// escape \s becomes a space, while %U stays in place, since field codes are removed later, when
// the command is split. Text without the main group gives nothing.
TEST(DesktopEntryText, KeysOfTheMainGroupOnly) {
    const auto keys = parseEntry("# comment\n[Desktop Entry]\nType=Application\n"
                                 "Exec=/opt/a\\sb/run %U\nExec=/second\nTryExec=run\n"
                                 "X-Flatpak=org.example.Game\n"
                                 "[Desktop Action new]\nExec=/opt/other\n");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->exec, QStringLiteral("/opt/a b/run %U"));
    EXPECT_EQ(keys->tryExec, QStringLiteral("run"));
    EXPECT_EQ(keys->flatpak, QStringLiteral("org.example.Game"));
    EXPECT_FALSE(parseEntry("[Other]\nExec=/x\n"));
}

struct EssentialCase {
    const char* exec;
    bool refused;
};

class Essentials : public testing::TestWithParam<EssentialCase> {};

// Runs the whole path from Exec line to refusal, so a mistake in seeing through a wrapper shows up
// here too.
TEST_P(Essentials, TheSessionKeepsWhatItCantDoWithout) {
    EntryKeys keys;
    keys.exec = QString::fromUtf8(GetParam().exec);
    const auto why = refusalOf(launchOf(keys));
    EXPECT_EQ(why.has_value(), GetParam().refused) << GetParam().exec;
}

// Names are compared whole and without their folder: sudo is refused, sudoku is not. A shell is
// refused when it is itself what runs, also with an option like -l or behind env, but not when it
// runs a script file, because then the script is the app.
INSTANTIATE_TEST_SUITE_P(
    Cases, Essentials,
    testing::Values(EssentialCase{"/bin/sh", true}, EssentialCase{"bash -l", true},
                    EssentialCase{"env /usr/bin/zsh", true}, EssentialCase{"Xwayland :1", true},
                    EssentialCase{"gnome-session --session=ubuntu", true},
                    EssentialCase{"/usr/bin/systemctl --user", true},
                    EssentialCase{"pkexec /usr/bin/gparted", true}, EssentialCase{"sudo -i", true},
                    EssentialCase{"synaptic-pkexec", true}, EssentialCase{"/usr/bin/apt", true},
                    EssentialCase{"/usr/local/bin/StewardApp", true},
                    EssentialCase{"steward-key", true},
                    EssentialCase{"sh /opt/game/start.sh", false},
                    EssentialCase{"/opt/zed/zed", false}, EssentialCase{"shotwell", false},
                    EssentialCase{"flatpak run org.example.Game", false},
                    EssentialCase{"sudoku", false}, EssentialCase{"xterm", false}));

// The full sentence is checked, including its curly apostrophe. The program appears by its bare
// name, sh, without the path.
TEST(Essentials, TheReasonNamesTheProgramAndWhatItIs) {
    EntryKeys keys;
    keys.exec = QStringLiteral("/bin/sh");
    EXPECT_EQ(refusalOf(launchOf(keys)),
              QStringLiteral("sh is a shell, which this computer can\u2019t work without."));
}

// The path is relative to the applications folder, and each subfolder turns into a prefix with a
// dash. A file without the .desktop ending has no id.
TEST(DesktopFileIds, SubfoldersJoinWithDashes) {
    EXPECT_EQ(desktopFileId(QStringLiteral("kde/okular.desktop")),
              QStringLiteral("kde-okular.desktop"));
    EXPECT_EQ(desktopFileId(QStringLiteral("org.zed.Zed.desktop")),
              QStringLiteral("org.zed.Zed.desktop"));
    EXPECT_FALSE(desktopFileId(QStringLiteral("readme.txt")));
}

struct UnitCase {
    const char* unit;
    const char* appId;
    bool matches;
};

class AppUnits : public testing::TestWithParam<UnitCase> {};

// Tells whether a systemd unit belongs to the app with the given id.
TEST_P(AppUnits, TellTheAppALauncherStarted) {
    const UnitCase& c = GetParam();
    EXPECT_EQ(unitIsApp(QString::fromUtf8(c.unit), QString::fromUtf8(c.appId)), c.matches)
        << c.unit;
}

// The id may follow the launcher's name, and a number or an @ instance may come after it. A dash
// separates the parts of a unit name, so a dash within the id is written \x2d and has to be
// decoded before comparing. The id must match as a whole: neither ZedPreview nor xorg.zed.Zed is
// org.zed.Zed. Slices and session scopes are not apps.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppUnits,
    testing::Values(UnitCase{"app-flatpak-org.example.Game-12345.scope", "org.example.Game", true},
                    UnitCase{"app-gnome-org.zed.Zed-4242.scope", "org.zed.Zed", true},
                    UnitCase{"app-org.zed.Zed@a1b2.service", "org.zed.Zed", true},
                    UnitCase{"app-zed.service", "zed", true},
                    UnitCase{"app-gnome-my\\x2dgame-77.scope", "my-game", true},
                    UnitCase{"app-gnome-org.zed.ZedPreview-77.scope", "org.zed.Zed", false},
                    UnitCase{"app-gnome-xorg.zed.Zed-77.scope", "org.zed.Zed", false},
                    UnitCase{"session-2.scope", "org.zed.Zed", false},
                    UnitCase{"app-gnome-org.zed.Zed-77.slice", "org.zed.Zed", false}));

// The snap's name stands between the first two dots, and the unit must begin with "snap."
// including the dot, which snapper.service does not. In the Flatpak info the name counts only
// within the Application group.
TEST(SandboxIdentity, SnapUnitsAndFlatpakInfo) {
    EXPECT_EQ(snapOfUnit(QStringLiteral("snap.chat.chat-6f1c.scope")), QStringLiteral("chat"));
    EXPECT_EQ(snapOfUnit(QStringLiteral("snap.chat.daemon.service")), QStringLiteral("chat"));
    EXPECT_FALSE(snapOfUnit(QStringLiteral("snapper.service")));
    EXPECT_EQ(flatpakAppOfInfo("[Application]\nname=org.example.Game\nruntime=x\n"),
              QStringLiteral("org.example.Game"));
    EXPECT_FALSE(flatpakAppOfInfo("[Runtime]\nname=org.example.Game\n"));
}

// The part after the dot in /snap/bin/chat.daemon is the command. Without a dot, the command has
// the same name as the snap.
TEST(SandboxIdentity, ASnapsAppAndItsCommand) {
    EntryKeys keys;
    keys.exec = QStringLiteral("env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/chat.daemon %U");
    keys.snap = QStringLiteral("chat");
    EXPECT_EQ(launchOf(keys).command, QStringLiteral("daemon"));
    keys.exec = QStringLiteral("/snap/bin/chat");
    EXPECT_EQ(launchOf(keys).command, QStringLiteral("chat"));

    // Only entries under apps count, so the chat under parts must not replace the real one.
    // Arguments, quotes and a leading $SNAP/ are stripped, leaving a path relative to the snap's
    // folder. A path with ../ is refused because it would lead out of that folder.
    const QByteArray yaml = "name: chat\nversion: '1'\napps:\n  chat:\n    command: bin/chat --x\n"
                            "    plugs: [network]\n  daemon:\n    command: \"$SNAP/usr/bin/d\"\n"
                            "parts:\n  chat:\n    command: nothing\n";
    EXPECT_EQ(snapAppCommand(yaml, QStringLiteral("chat")), QStringLiteral("bin/chat"));
    EXPECT_EQ(snapAppCommand(yaml, QStringLiteral("daemon")), QStringLiteral("usr/bin/d"));
    EXPECT_FALSE(snapAppCommand(yaml, QStringLiteral("other")));
    EXPECT_FALSE(snapAppCommand("apps:\n  x:\n    command: ../../bin/sh\n", QStringLiteral("x")));
}

// Each line is an id, a bar and a name, with white space trimmed and text from # on ignored. Only
// the first bar separates, so a name may itself contain one, as A|B does. An empty name is
// replaced by the id. The lines with the id "nodot" and with no id at all are skipped, which
// leaves three records.
TEST(BlockedAppsFile, LinesBecomeRecords) {
    const QList<BlockedApp> apps = parseBlockedApps(QStringLiteral(
        "# Steward blocked apps\norg.zed.Zed.desktop|Zed\nnodot|Skipped\n  game.desktop |  \n"
        "pipe.desktop|A|B # cut\n|\n"));
    // Has to stop the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].id, QStringLiteral("org.zed.Zed.desktop"));
    EXPECT_EQ(apps[1].name, QStringLiteral("game.desktop"));
    EXPECT_EQ(apps[2].name, QStringLiteral("A|B"));
}

} // namespace
} // namespace steward::apps
