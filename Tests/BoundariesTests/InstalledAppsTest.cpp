// The installed apps as the picker lists them: desktop entries read from a
// temporary set of folders (never this machine's own), each id once, hidden
// ones left out, found by any of their words.
#include "Boundaries/InstalledApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward;

namespace {

// Each test gets a temporary root of its own, so entries written by one are never listed by
// another.
class InstalledAppsTest : public ::testing::Test {
protected:
    // A folder "<name>/applications" under the temporary root.
    QString folder(const QString& name) const {
        // The folder is created here as well as named, so callers can pass the result straight to
        // write() or read().
        const QString path = dir_.filePath(name + QStringLiteral("/applications"));
        QDir().mkpath(path);
        return path;
    }
    // Makes the folders on the way, since a file may be given with a subfolder, as in
    // "kde/editor.desktop". The return type has to be void for ASSERT_TRUE, which on failure
    // leaves this helper and not the calling test.
    static void write(const QString& folder, const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + file).absolutePath());
        QFile f(folder + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed when f goes out of scope, so the text is on disk before the test
        // reads the folder.
        f.write(text);
    }
    // The extra lines land at the end of the same group, so each needs its own newline and must
    // not open another group.
    static QByteArray entry(const QByteArray& name, const QByteArray& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=x\n" + more;
    }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // contents.
    static QStringList names(const QList<InstalledApp>& apps) {
        QStringList out;
        for (const InstalledApp& app : apps) {
            out.append(app.name);
        }
        return out;
    }

    // Deletes the folder and everything in it when the test object goes.
    QTemporaryDir dir_;
};

TEST_F(InstalledAppsTest, AnEntryIsReadWithItsIdNameIconPathKindAndWords) {
    const QString apps = folder(QStringLiteral("user"));
    write(apps, QStringLiteral("org.example.Writer.desktop"),
          entry("Writer", "Icon=org.example.Writer\nGenericName=Word Processor\n"
                          "Keywords=text;document;\n"));
    // The keywords come back as words with spaces between them: "text;document;" becomes "text
    // document", and the closing semicolon leaves no empty word behind.
    const QList<InstalledApp> found = installedapps::read({apps});
    ASSERT_EQ(found.size(), 1);
    // The id is the file name with its ".desktop" ending kept.
    EXPECT_EQ(found[0].appID, "org.example.Writer.desktop");
    EXPECT_EQ(found[0].name, "Writer");
    EXPECT_EQ(found[0].icon, "org.example.Writer");
    EXPECT_EQ(found[0].genericName, "Word Processor");
    EXPECT_EQ(found[0].keywords, "text document");
    EXPECT_EQ(found[0].path, apps + "/org.example.Writer.desktop");
    EXPECT_FALSE(found[0].blocked);
}

// The full text of one desktop file and whether the picker should list it. The text is given raw
// and not through entry(), because several cases leave out or change lines that entry() always
// writes.
struct ShownCase {
    const char* name;
    QByteArray text;
    bool shown;
};

class WhichAreShown : public InstalledAppsTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(WhichAreShown, OnlyApplicationsThatShowInMenus) {
    const QString apps = folder(QStringLiteral("system"));
    write(apps, QStringLiteral("one.desktop"), GetParam().text);
    // The folder holds this one file, so the size can only tell shown from not shown.
    EXPECT_EQ(installedapps::read({apps}).size(), GetParam().shown ? 1 : 0);
}

// An entry with no Type counts as an application, but Link and Directory don't. NoDisplay goes by
// its value, so "false" still shows the entry. Without a [Desktop Entry] group there is nothing to
// list. The last case passes its length because the bytes include a zero, at which a plain string
// would end.
INSTANTIATE_TEST_SUITE_P(
    Entries, WhichAreShown,
    ::testing::Values(
        ShownCase{"Application", "[Desktop Entry]\nType=Application\nName=A\nExec=a\n", true},
        ShownCase{"NoTypeAtAll", "[Desktop Entry]\nName=A\nExec=a\n", true},
        ShownCase{"NoDisplay", "[Desktop Entry]\nType=Application\nName=A\nNoDisplay=true\n",
                  false},
        ShownCase{"NoDisplayFalse", "[Desktop Entry]\nType=Application\nName=A\nNoDisplay=false\n",
                  true},
        ShownCase{"Hidden", "[Desktop Entry]\nType=Application\nName=A\nHidden=true\n", false},
        ShownCase{"Link", "[Desktop Entry]\nType=Link\nName=A\nURL=https://a.test\n", false},
        ShownCase{"Directory", "[Desktop Entry]\nType=Directory\nName=A\n", false},
        ShownCase{"NoEntryGroup", "[Desktop Action new]\nName=A\nExec=a\n", false},
        ShownCase{"NotText", QByteArray("\xff\xfe\x00\x01", 4), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the folders passed to read() decides: the first one to hold an id wins it.
TEST_F(InstalledAppsTest, ThePersonsEntryShadowsTheSystemsOfTheSameId) {
    const QString user = folder(QStringLiteral("user"));
    const QString system = folder(QStringLiteral("system"));
    write(user, QStringLiteral("writer.desktop"), entry("My Writer"));
    write(system, QStringLiteral("writer.desktop"), entry("Writer"));
    write(system, QStringLiteral("paint.desktop"), entry("Paint"));
    // A person's entry that hides itself hides the system's too.
    write(user, QStringLiteral("paint.desktop"), entry("Paint", "Hidden=true\n"));
    write(system, QStringLiteral("zebra.desktop"), entry("Zebra"));
    // The system's Paint is missing because the hidden entry takes the id before it is left out.
    // If hidden entries were skipped before their id was noted, the system's Paint would come
    // back.
    EXPECT_EQ(names(installedapps::read({user, system})), (QStringList{"My Writer", "Zebra"}));
    // The other way round, the system's come first.
    EXPECT_EQ(names(installedapps::read({system, user})),
              (QStringList{"Paint", "Writer", "Zebra"}));
}

TEST_F(InstalledAppsTest, EntriesInSubfoldersAreNamedByThemAndSortedByName) {
    const QString apps = folder(QStringLiteral("system"));
    // A subfolder becomes part of the id, with a dash for the slash: kde/editor.desktop is known
    // as kde-editor.desktop.
    write(apps, QStringLiteral("kde/editor.desktop"), entry("editor"));
    write(apps, QStringLiteral("Browser.desktop"), entry("Browser"));
    write(apps, QStringLiteral("clock.desktop"), entry("Clock"));
    // Holds a valid entry under another ending, so it must be the file name that keeps it out of
    // the list.
    write(apps, QStringLiteral("notes.txt"), entry("Not an entry"));
    // The second folder has no entries in it and adds nothing to the result.
    const QList<InstalledApp> found = installedapps::read({apps, folder("missing")});
    EXPECT_EQ(names(found), (QStringList{"Browser", "Clock", "editor"}));
    EXPECT_EQ(found[2].appID, "kde-editor.desktop");
}

// With no Name line the id stands in without its ending, so tool.desktop is listed as "tool" and
// not as a blank row.
TEST_F(InstalledAppsTest, ANamelessEntryIsNamedByItsId) {
    const QString apps = folder(QStringLiteral("system"));
    write(apps, QStringLiteral("tool.desktop"), "[Desktop Entry]\nType=Application\nExec=t\n");
    EXPECT_EQ(names(installedapps::read({apps})), QStringList{"tool"});
}

// A search text and the names it must find, in the order of the list searched.
struct QueryCase {
    const char* name;
    const char* query;
    QStringList found;
};

class Searching : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Searching, EveryWordOfTheQueryIsFoundIgnoringCaseAndAccents) {
    // Filled by position: id, name, two fields left empty, then the kind and the keywords. Most
    // are empty, so a match can be traced to the one field that holds the word.
    const QList<InstalledApp> apps = {
        {"org.example.Writer.desktop", "Writer", {}, {}, "Word Processor", "text document"},
        {"cafe.desktop", "Café Menu", {}, {}, {}, {}},
        {"term.desktop", "Terminal", {}, {}, "Shell", {}},
    };
    QStringList found;
    // The result is compared in order, so a search may leave apps out but must not rearrange them.
    for (const InstalledApp& app : installedapps::matching(apps, GetParam().query)) {
        found.append(app.name);
    }
    EXPECT_EQ(found, GetParam().found);
}

// Blank text finds everything. Each word must occur somewhere in the same app, but not in the same
// field: "word text" finds Writer through its kind and its keywords. "word shell" finds nothing,
// since one word belongs to Writer and the other to Terminal. Accents are ignored on both sides,
// so "cafe" and "Café" find the same app.
INSTANTIATE_TEST_SUITE_P(
    Queries, Searching,
    ::testing::Values(
        QueryCase{"Blank", "  ", {"Writer", "Café Menu", "Terminal"}},
        QueryCase{"PartOfTheName", "wri", {"Writer"}}, QueryCase{"Case", "TERM", {"Terminal"}},
        QueryCase{"Accents", "cafe", {"Café Menu"}},
        QueryCase{"AccentTyped", "Café", {"Café Menu"}}, QueryCase{"Kind", "processor", {"Writer"}},
        QueryCase{"Keyword", "document", {"Writer"}}, QueryCase{"Id", "org.example", {"Writer"}},
        QueryCase{"EveryWord", "word text", {"Writer"}},
        QueryCase{"OneWordMissing", "word shell", {}}, QueryCase{"Nothing", "zzz", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The variables to set and the folders expected from them. The order matters, because read() lets
// an earlier folder shadow a later one.
struct FoldersCase {
    const char* name;
    QList<std::pair<QString, QString>> env;
    QStringList folders;
};

class Folders : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(Folders, ThePersonsFirstThenTheDataDirsFlatpakAndSnap) {
    // Starts with no variables at all, so the HOME and XDG settings of the machine running the
    // test can't leak in.
    QProcessEnvironment env;
    for (const auto& [key, value] : GetParam().env) {
        env.insert(key, value);
    }
    EXPECT_EQ(installedapps::applicationFolders(env), GetParam().folders);
}

// Without XDG_DATA_HOME the person's folders come from HOME, and without either they are left out.
// In the second case four data dirs shrink to two: the relative one is dropped, and "/usr/share/"
// and "/usr/share" are the same folder. In the third, Flatpak's folder keeps the place the
// variable gave it and isn't added again at the end.
INSTANTIATE_TEST_SUITE_P(
    Environments, Folders,
    ::testing::Values(
        FoldersCase{"Defaults",
                    {{"HOME", "/home/p"}},
                    {"/home/p/.local/share/applications",
                     "/home/p/.local/share/flatpak/exports/share/applications",
                     "/usr/local/share/applications", "/usr/share/applications",
                     "/var/lib/flatpak/exports/share/applications",
                     "/var/lib/snapd/desktop/applications"}},
        FoldersCase{"DataHomeAndDirs",
                    {{"HOME", "/home/p"},
                     {"XDG_DATA_HOME", "/data/p"},
                     {"XDG_DATA_DIRS", "/opt/share:relative/share:/usr/share/:/usr/share"}},
                    {"/data/p/applications", "/data/p/flatpak/exports/share/applications",
                     "/opt/share/applications", "/usr/share/applications",
                     "/var/lib/flatpak/exports/share/applications",
                     "/var/lib/snapd/desktop/applications"}},
        FoldersCase{
            "FlatpakInTheDataDirsOnce",
            {{"HOME", "/home/p"}, {"XDG_DATA_DIRS", "/var/lib/flatpak/exports/share:/usr/share"}},
            {"/home/p/.local/share/applications",
             "/home/p/.local/share/flatpak/exports/share/applications",
             "/var/lib/flatpak/exports/share/applications", "/usr/share/applications",
             "/var/lib/snapd/desktop/applications"}},
        FoldersCase{"NoHome",
                    {},
                    {"/usr/local/share/applications", "/usr/share/applications",
                     "/var/lib/flatpak/exports/share/applications",
                     "/var/lib/snapd/desktop/applications"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
