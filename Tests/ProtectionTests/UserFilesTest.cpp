/*
 * Writes raw bytes into list and mode files under a temporary TestRoot, reads them back through
 * userfiles and compares the parsed result. The tables flatten a result to one string, so order,
 * duplicates and skipped lines are checked by a single comparison. The tests of the writing side
 * go the other way: they call userfiles first and then compare the file's exact bytes. A root is
 * made anew for each table row, so no row sees a file left by the one before.
 */
#include "Protection/UserFiles.h"
#include "TestRoot.h"

#include <QStringList>

using namespace steward;

namespace {

// Gives "id=name;id=name", or "" for an empty list, which is how a row says that its line was
// skipped.
QString apps(const QList<BlockedApp>& list) {
    QStringList out;
    for (const BlockedApp& a : list) {
        out << a.id + QLatin1Char('=') + a.name;
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

TEST(UserFiles, HeadersAreExact) {
    // The dash is spelled as its three UTF-8 bytes, so the check doesn't depend on how this source
    // is encoded. The closing newline belongs to the header: without it the first appended entry
    // would join the comment line.
    EXPECT_EQ(userfiles::kAdditionsHeader.toUtf8(),
              QByteArray("# Steward blocklist \xE2\x80\x94 one domain per line. Adding is instant; "
                         "removing needs the partner.\n"));
    EXPECT_EQ(
        userfiles::kBlockedAppsHeader.toUtf8(),
        QByteArray("# Steward blocked apps \xE2\x80\x94 one \"bundleid|Name\" per line. Added "
                   "via the app; removing needs the partner.\n"));
}

TEST(UserFiles, SitesTable) {
    struct Row {
        const char* label;
        QByteArray file;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"header and comments give nothing",
         userfiles::kAdditionsHeader.toUtf8() + "# a.test\nshop.test\n", "shop.test"},
        {"a domain followed by a comment", "a.test # mine\n", "a.test"},
        {"file order and duplicates stay", "b.test\nHTTPS://A.test/x\n\nb.test\nnot a domain\n",
         "b.test,a.test,b.test"},
        {"not UTF-8", QByteArray("a.test\n\xff\n", 9), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestRoot root;
        TestRoot::write(root.paths().additionsFile, row.file);
        EXPECT_EQ(userfiles::readSites(root.paths().additionsFile).join(QLatin1Char(',')),
                  row.expected);
    }
    // Nothing is written in this root: an absent file reads as an empty list.
    TestRoot root;
    EXPECT_TRUE(userfiles::readSites(root.paths().additionsFile).isEmpty());
}

TEST(UserFiles, BlockedAppsTable) {
    struct Row {
        const char* label;
        QByteArray file;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"header skipped", userfiles::kBlockedAppsHeader.toUtf8() + "org.app.desktop|App\n",
         "org.app.desktop=App"},
        {"identifier without a dot skipped", "noid|X\n", ""},
        {"identifier alone names itself", "com.a.b\n", "com.a.b=com.a.b"},
        {"blank name names itself", "com.a.b|   \n", "com.a.b=com.a.b"},
        {"name cut at #", "com.a.b|Na#me\n", "com.a.b=Na"},
        {"only the first bar splits", "com.a.b|A|B\n", "com.a.b=A|B"},
        {"lone bar skipped", "|\n", ""},
        {"leading bar dropped", "|com.a.b|Name\n", "com.a.b=Name"},
        {"spaces trimmed", " \tcom.a.b \u00a0| Web Browser \n", "com.a.b=Web Browser"},
        {"order and duplicates stay", "z.app|Zed\na.app|Ann\nz.app|Zed\n",
         "z.app=Zed;a.app=Ann;z.app=Zed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestRoot root;
        TestRoot::write(root.paths().blockedAppsFile, row.file);
        EXPECT_EQ(apps(userfiles::readBlockedApps(root.paths().blockedAppsFile)), row.expected);
    }
}

TEST(UserFiles, ModeTable) {
    struct Row {
        // std::nullopt leaves the file absent, which is a different case from an empty file.
        std::optional<QByteArray> file;
        StewardMode expected;
    };
    // The word is matched with its case and may end in a newline. "Keeper" and an absent file both
    // fall back to partner.
    const std::vector<Row> rows = {
        {QByteArray("keeper\n"), StewardMode::honorKeeper},
        {QByteArray("keeper"), StewardMode::honorKeeper},
        {QByteArray("Keeper"), StewardMode::partner},
        {QByteArray("partner"), StewardMode::partner},
        {std::nullopt, StewardMode::partner},
    };
    for (const Row& row : rows) {
        TestRoot root;
        if (row.file) {
            TestRoot::write(root.paths().modeFile, *row.file);
        }
        EXPECT_EQ(userfiles::readMode(root.paths().modeFile), row.expected)
            << row.file.value_or("<absent>").toStdString();
    }
}

TEST(UserFiles, EnsureAdditionsFileWritesTheHeaderOnce) {
    TestRoot root;
    const Paths& p = root.paths();
    userfiles::ensureAdditionsFile(p.additionsFile, p.userDir);
    EXPECT_EQ(TestRoot::read(p.additionsFile), userfiles::kAdditionsHeader.toUtf8());

    // The new content has no header, so the second call shows that an existing file is left alone
    // whatever it holds.
    TestRoot::write(p.additionsFile, "mine.test\n");
    userfiles::ensureAdditionsFile(p.additionsFile, p.userDir);
    EXPECT_EQ(TestRoot::read(p.additionsFile), QByteArray("mine.test\n"));
}

TEST(UserFiles, AppendOrCreate) {
    TestRoot root;
    const QString path = root.path() + QStringLiteral("/list.txt");
    // std::nullopt means success. The header goes in only when the file is created, so two calls
    // with the same header leave "#h" once.
    EXPECT_EQ(userfiles::appendOrCreate(path, QStringLiteral("#h\n"), QStringLiteral("a\n")),
              std::nullopt);
    EXPECT_EQ(userfiles::appendOrCreate(path, QStringLiteral("#h\n"), QStringLiteral("b\n")),
              std::nullopt);
    EXPECT_EQ(TestRoot::read(path), QByteArray("#h\na\nb\n"));

    // A folder in the file's place: the failure is described, nothing is lost.
    const QString folder = root.path() + QStringLiteral("/dir");
    QDir().mkpath(folder);
    EXPECT_NE(userfiles::appendOrCreate(folder, QString(), QStringLiteral("a\n")), std::nullopt);
}

TEST(UserFiles, ModeIsWrittenWhole) {
    TestRoot root;
    QDir().mkpath(root.paths().userDir);
    ASSERT_TRUE(userfiles::writeMode(root.paths().modeFile, StewardMode::honorKeeper));
    EXPECT_EQ(TestRoot::read(root.paths().modeFile), QByteArray("keeper"));
    ASSERT_TRUE(userfiles::writeMode(root.paths().modeFile, StewardMode::partner));
    // The exact match proves replacement: an append would leave "keeperpartner".
    EXPECT_EQ(TestRoot::read(root.paths().modeFile), QByteArray("partner"));
}
