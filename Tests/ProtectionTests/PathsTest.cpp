/*
 * Checks how Paths::fromEnvironment turns an environment, a home folder and a program folder into
 * the locations the program uses. Each test builds its own small environment with envWith, so
 * variables of the machine running the tests cannot change a result. STEWARD_ROOT moves the system
 * locations, XDG_DATA_HOME the per-user folder, and STEWARD_ADDITIONS_FILE the additions file with
 * its two neighbours. Only the engine test writes to disk, because that choice depends on what
 * lies beside the program folder.
 */
#include "Protection/Paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using steward::Paths;

namespace {

QProcessEnvironment envWith(std::initializer_list<std::pair<const char*, QString>> vars) {
    // Starts empty instead of copying the process environment. A pair whose value is QString() is
    // still inserted, which lets the tests set a variable to nothing as well as leave it out.
    QProcessEnvironment env;
    for (const auto& [key, value] : vars) {
        env.insert(QString::fromLatin1(key), value);
    }
    return env;
}

} // namespace

TEST(Paths, RealSystemLocationsWhenNoRootIsSet) {
    const Paths p =
        Paths::fromEnvironment(envWith({}), QStringLiteral("/home/ana"), QStringLiteral("/x"));
    // With an empty root nothing is put in front, so the system paths below are the real ones.
    EXPECT_EQ(p.root, QString());
    EXPECT_EQ(p.stateDir, QStringLiteral("/var/lib/steward"));
    EXPECT_EQ(p.serviceUnit, QStringLiteral("/etc/systemd/system/steward-watchdog.service"));
    EXPECT_EQ(p.hostsFile, QStringLiteral("/etc/hosts"));
    EXPECT_EQ(p.userDir, QStringLiteral("/home/ana/.local/share/steward"));
    EXPECT_EQ(p.additionsFile, QStringLiteral("/home/ana/.local/share/steward/blocklist.md"));
    EXPECT_EQ(p.blockedAppsFile, QStringLiteral("/home/ana/.local/share/steward/blocked-apps.txt"));
    EXPECT_EQ(p.modeFile, QStringLiteral("/home/ana/.local/share/steward/mode"));
    // stateFile() puts a bare name under stateDir; inboxDir() and caCertificate() are expected in
    // the same folder.
    EXPECT_EQ(p.stateFile(QStringLiteral("relay.conf")),
              QStringLiteral("/var/lib/steward/relay.conf"));
    EXPECT_EQ(p.inboxDir(), QStringLiteral("/var/lib/steward/inbox"));
    EXPECT_EQ(p.caCertificate(), QStringLiteral("/var/lib/steward/ca/steward-ca.crt"));
    EXPECT_EQ(p.productNameFile, QStringLiteral("/sys/class/dmi/id/product_name"));
}

TEST(Paths, SandboxRootPrefixesOnlyTheSystemLocations) {
    struct Row {
        QString root;
        QString stateDir;
    };
    // A trailing slash must not double up: /tmp/sb/ and /tmp/sb both give /tmp/sb/var/lib/steward.
    // An empty root and a lone / both mean the real system, where plain joining of / would give
    // //var/lib/steward.
    const std::vector<Row> rows = {
        {QStringLiteral("/tmp/sb"), QStringLiteral("/tmp/sb/var/lib/steward")},
        {QStringLiteral("/tmp/sb/"), QStringLiteral("/tmp/sb/var/lib/steward")},
        {QString(), QStringLiteral("/var/lib/steward")},
        {QStringLiteral("/"), QStringLiteral("/var/lib/steward")},
    };
    for (const Row& row : rows) {
        const Paths p = Paths::fromEnvironment(envWith({{"STEWARD_ROOT", row.root}}),
                                               QStringLiteral("/home/ana"), QStringLiteral("/x"));
        EXPECT_EQ(p.stateDir, row.stateDir) << row.root.toStdString();
        // The expected values use p.root and not row.root, since the raw /tmp/sb/ would give
        // /tmp/sb//etc/hosts.
        const QString prefix = p.root;
        EXPECT_EQ(p.hostsFile, prefix + QStringLiteral("/etc/hosts"));
        EXPECT_EQ(p.serviceUnit,
                  prefix + QStringLiteral("/etc/systemd/system/steward-watchdog.service"));
        // The per-user folder comes from the home folder, so it stays the same whatever the root
        // is.
        EXPECT_EQ(p.userDir, QStringLiteral("/home/ana/.local/share/steward"));
    }
}

TEST(Paths, PerUserFolderFollowsTheUsersDataFolder) {
    struct Row {
        const char* name;
        QString dataHome;
        QString userDir;
    };
    // A usable value replaces /home/ana/.local/share and still gets /steward appended. An empty or
    // relative value falls back to the home folder; a relative one would otherwise depend on the
    // current directory.
    const std::vector<Row> rows = {
        {"set", QStringLiteral("/data/ana"), QStringLiteral("/data/ana/steward")},
        {"trailing slash", QStringLiteral("/data/ana/"), QStringLiteral("/data/ana/steward")},
        {"empty", QString(), QStringLiteral("/home/ana/.local/share/steward")},
        {"relative is ignored", QStringLiteral("data"),
         QStringLiteral("/home/ana/.local/share/steward")},
    };
    for (const Row& row : rows) {
        const Paths p = Paths::fromEnvironment(envWith({{"XDG_DATA_HOME", row.dataHome}}),
                                               QStringLiteral("/home/ana"), QStringLiteral("/x"));
        EXPECT_EQ(p.userDir, row.userDir) << row.name;
        EXPECT_EQ(p.additionsFile, row.userDir + QStringLiteral("/blocklist.md")) << row.name;
    }
}

TEST(Paths, AdditionsFileFromTheEnvironmentMovesItsNeighbours) {
    const Paths p = Paths::fromEnvironment(
        envWith({{"STEWARD_ADDITIONS_FILE", QStringLiteral("/srv/lists/mine.md")}}),
        QStringLiteral("/home/ana"), QStringLiteral("/x"));
    EXPECT_EQ(p.additionsFile, QStringLiteral("/srv/lists/mine.md"));
    // The two neighbours take the folder of the additions file, /srv/lists, but keep their own
    // names. Only mine.md replaces a file name.
    EXPECT_EQ(p.blockedAppsFile, QStringLiteral("/srv/lists/blocked-apps.txt"));
    EXPECT_EQ(p.modeFile, QStringLiteral("/srv/lists/mode"));
    // Moving the additions file leaves the per-user folder itself where it was.
    EXPECT_EQ(p.userDir, QStringLiteral("/home/ana/.local/share/steward"));
}

TEST(Paths, EmptyAdditionsFileCountsAsUnset) {
    const Paths p = Paths::fromEnvironment(envWith({{"STEWARD_ADDITIONS_FILE", QString()}}),
                                           QStringLiteral("/home/ana"), QStringLiteral("/x"));
    // If the empty value were taken literally, the additions file would have no path and its
    // neighbours no folder.
    EXPECT_EQ(p.additionsFile, QStringLiteral("/home/ana/.local/share/steward/blocklist.md"));
    EXPECT_EQ(p.modeFile, QStringLiteral("/home/ana/.local/share/steward/mode"));
}

TEST(Paths, EngineFolderChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    // Sits at ../share/steward/engine as seen from bin. It is only a path at this point; the
    // folder is created later, so the first checks run without a bundled engine.
    const QString bundled = dir.filePath(QStringLiteral("share/steward/engine"));
    ASSERT_TRUE(QDir().mkpath(bin));

    // Without a bundled engine the variable is taken as it is, even when empty.
    for (const QString& value : {QStringLiteral("/opt/engine"), QString()}) {
        const Paths p = Paths::fromEnvironment(envWith({{"STEWARD_ENGINE_DIR", value}}),
                                               QStringLiteral("/home/ana"), bin);
        EXPECT_EQ(p.engineDir, value);
    }
    // Without either, a development build uses the repository's engine folder.
    const Paths dev = Paths::fromEnvironment(envWith({}), QStringLiteral("/home/ana"), bin);
    // Only the ending is checked, because the front part depends on where the repository was
    // checked out.
    EXPECT_TRUE(dev.engineDir.endsWith(QStringLiteral("/engine"))) << dev.engineDir.toStdString();

    // The engine the installed app carries beside its program wins.
    ASSERT_TRUE(QDir().mkpath(bundled));
    // Known by its service tool: a folder without it is not an engine.
    ASSERT_TRUE(QFile(bundled + QStringLiteral("/install.sh")).open(QIODevice::WriteOnly));
    // The bundled folder now exists and holds install.sh, yet the variable still wins because the
    // service tool is missing.
    EXPECT_EQ(
        Paths::fromEnvironment(envWith({{"STEWARD_ENGINE_DIR", QStringLiteral("/opt/engine")}}),
                               QStringLiteral("/home/ana"), bin)
            .engineDir,
        QStringLiteral("/opt/engine"));
    // An empty file without execute permission is enough here: its presence turns the folder into
    // an engine, which then beats the same variable value as before.
    QFile tool(bundled + QStringLiteral("/steward-engine-tool"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    const Paths p =
        Paths::fromEnvironment(envWith({{"STEWARD_ENGINE_DIR", QStringLiteral("/opt/engine")}}),
                               QStringLiteral("/home/ana"), bin);
    EXPECT_EQ(p.engineDir, QDir::cleanPath(bundled));
    EXPECT_EQ(p.engineFile(QStringLiteral("VERSION")),
              QDir::cleanPath(bundled) + QStringLiteral("/VERSION"));
}
