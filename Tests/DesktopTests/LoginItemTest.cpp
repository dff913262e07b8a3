/*
 * Checks how the program registers itself to start at login: how its path is quoted for the Exec
 * line, and when an autostart entry is written. The quoting is compared as text in a table, and
 * then once in full by letting a shell read the written entry. The fixture points XDG_CONFIG_HOME
 * into a temporary folder, so the user's own autostart folder is not touched.
 */
#include "Desktop/LoginItem.h"
#include "TestRoot.h"

#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

namespace LoginItem = steward::LoginItem;

namespace {

struct ExecCase {
    const char* name;
    const char* program;
    const char* exec;
};

class ExecValue : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecValue, QuotesAndEscapesThePath) {
    EXPECT_EQ(LoginItem::execValue(QString::fromUtf8(GetParam().program)),
              QString::fromUtf8(GetParam().exec));
}

// Two layers of escaping apply. Inside the quotes a backslash goes before a quote, dollar,
// backtick or backslash; then every backslash is doubled for the file. So $ becomes \\$ and one
// backslash becomes four. A percent sign is doubled because it would start a field code.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecValue,
    ::testing::Values(
        ExecCase{"Plain", "/opt/steward/bin/StewardApp", R"("/opt/steward/bin/StewardApp")"},
        ExecCase{"Space", "/home/a b/bin/StewardApp", R"("/home/a b/bin/StewardApp")"},
        ExecCase{"DoubleQuote", R"(/x"y/StewardApp)", R"("/x\\"y/StewardApp")"},
        ExecCase{"Dollar", "/x$HOME/StewardApp", R"("/x\\$HOME/StewardApp")"},
        ExecCase{"Backtick", "/x`id`/StewardApp", R"("/x\\`id\\`/StewardApp")"},
        ExecCase{"Backslash", R"(/x\y/StewardApp)", R"("/x\\\\y/StewardApp")"},
        ExecCase{"Percent", "/x%u/StewardApp", R"("/x%%u/StewardApp")"},
        ExecCase{"SingleQuote", "/it's/StewardApp", R"("/it's/StewardApp")"}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy laid out as installed: the program in bin/, its service beside it.
class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest() {
        // Members are built before this body runs, so dir already has its path here.
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit());
    }
    ~LoginItemTest() override { qputenv("XDG_CONFIG_HOME", saved); }

    // Returns the bin folder, not the program, because that is what registerAtLaunch is given.
    QString install(const QString& prefix) {
        TestRoot::write(prefix + "/share/steward/engine/steward-engine-tool", "#!/bin/sh\n");
        const QString program = prefix + "/bin/StewardApp";
        TestRoot::write(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return prefix + "/bin";
    }

    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(LoginItemTest, AnInstalledCopyWritesAnEntryThatRunsIt) {
    // The space, quotes and dollar sign in the path put both layers of quoting to use.
    const QString bin = install(dir.path() + "/my \"apps\" $x");
    ASSERT_TRUE(LoginItem::registerAtLaunch(bin, "StewardApp"));
    const QString entry = dir.path() + "/config/autostart/steward.desktop";
    EXPECT_EQ(LoginItem::entryPath(), entry);
    QSettings desktop(entry, QSettings::IniFormat);
    EXPECT_EQ(desktop.value("Desktop Entry/Type").toString(), "Application");
    EXPECT_EQ(desktop.value("Desktop Entry/Name").toString(), "Steward");
    // What a session manager runs: the value unescaped once, then split as a shell would.
    const QByteArray text = TestRoot::read(entry);
    // Cut from the raw text because QSettings would undo backslashes and quotes by its own rules.
    // The 5 skips "Exec=".
    const qsizetype at = text.indexOf("Exec=") + 5;
    QString exec = QString::fromUtf8(text.mid(at, text.indexOf('\n', at) - at));
    exec.replace("\\\\", "\\");
    QProcess sh;
    // eval splits the line into words by shell quoting and printf prints the first, so a badly
    // quoted path would come out cut at its space or with $x expanded.
    sh.start("/bin/sh", {"-c", "eval \"set -- $1\"; printf %s \"$1\"", "sh", exec});
    ASSERT_TRUE(sh.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), bin + "/StewardApp");
}

TEST_F(LoginItemTest, ABuildTreeRegistersNothing) {
    // The program lies directly in its folder, with no bin/ and no engine tool beside it.
    TestRoot::write(dir.path() + "/build/StewardApp", "#!/bin/sh\n");
    EXPECT_FALSE(LoginItem::registerAtLaunch(dir.path() + "/build", "StewardApp"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/config/autostart/steward.desktop"));
}

TEST_F(LoginItemTest, AnUnwritableConfigFolderIsNotAnError) {
    const QString bin = install(dir.path() + "/opt");
    // A file in the folder's place blocks the entry even for root, which missing write permission
    // would not.
    TestRoot::write(dir.path() + "/config", "a file where the folder should be");
    EXPECT_FALSE(LoginItem::registerAtLaunch(bin, "StewardApp"));
}

} // namespace
