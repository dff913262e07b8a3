/*
 * Builds small imitation machines in a temporary folder and checks which files the desktop entry
 * id of a blocked app leads to, with what status and what reason. A test writes programs and
 * entries below the root, resolves an id through a new Resolver, and compares the targets by
 * inode, so links and path spellings don't matter. Later tests add a package's file list, or feed
 * successive resolutions to KeptResolutions, where the order of the calls decides what counts as a
 * change. Cases that depend on who owns a file run only as root and are skipped otherwise. The
 * last test needs no machine, since it only reads script text.
 */
#include "Kept.h"
#include "PackagePrograms.h"
#include "Resolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;
using namespace steward::apps;

namespace {

// The uid that owns the person's files. It differs from root's, so the resolver can tell the
// person's files from the system's.
constexpr uid_t kUser = 4242;

// A real program's bytes: only programs a person starts are blocked, and
// that is told from a file's content.
QByteArray programBytes() {
    // Read from the real machine, not from the temporary root. If it can't be opened the
    // expectation fails and the programs written from it are empty, so later failures in the same
    // test follow from that one.
    QFile file(QStringLiteral("/bin/true"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A machine in a temporary root: the system's folders under it, and the
// installing user's data folder in it too.
class AppResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The person's folders lie inside the temporary root as well, so these paths already carry
        // the root, unlike the paths given to write() and entry().
        owner_.uid = kUser;
        owner_.dataHome = root() + QStringLiteral("/home/u/.local/share");
        owner_.folder = owner_.dataHome + QStringLiteral("/steward");
        owner_.home = root() + QStringLiteral("/home/u");
    }

    QString root() const { return dir_.path(); }

    // write PATH TEXT, under the root; the user's files become the user's.
    QString write(const QString& path, const QByteArray& text, bool executable = false) {
        // The path is given as it would be on a real machine: "/opt/game" becomes the root
        // followed by "/opt/game". Missing parent folders are made on the way.
        const QString full = root() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        // An existing file is emptied and written again in place, so it keeps its inode. A test
        // that wants a replaced file has to remove the old one first.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        if (executable) {
            chmod(QFile::encodeName(full).constData(), 0755);
        }
        // Only root can give files away. Without root the file stays with whoever runs the tests,
        // which is why tests that rely on the person's ownership skip themselves. Only the file
        // changes owner; folders made for it do not.
        if (full.startsWith(owner_.dataHome) && geteuid() == 0) {
            EXPECT_EQ(chown(QFile::encodeName(full).constData(), kUser, kUser), 0);
        }
        return full;
    }

    // The name may hold slashes, and the folders in it are then created too. The exec text goes in
    // unchanged, so "/opt/game" stands in the entry without the root, and the Resolver has to look
    // for it below the root it was given.
    QString entry(const QString& folder, const QString& name, const QByteArray& exec) {
        return write(folder + QLatin1Char('/') + name,
                     "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n");
    }

    // Each call makes a new Resolver, so it starts from what is on disk at that moment. The id
    // doubles as the app's name. If the list came back empty, value(0) gives a default Resolved
    // instead of reading past the end.
    Resolved resolve(const QString& id) {
        const QList<Resolved> all = Resolver(root(), owner_).resolveAll({BlockedApp{id, id}});
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }

    // stat follows links, so a link and the file it leads to give the same number. Comparing the
    // inode without the device is enough because the files compared lie in one temporary folder.
    // For a missing path the expectation fails and 0 is returned.
    static ino_t inode(const QString& path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_ino;
    }

    QTemporaryDir dir_;
    // Handed to each Resolver along with the root; it says whose files count as the person's own
    // and where they are.
    Owner owner_;
};

// Both are paths below the root. The second has to stay in step with dataHome in SetUp: it is that
// folder plus "/applications".
const QString kSystemApps = QStringLiteral("/usr/share/applications");
const QString kUserApps = QStringLiteral("/home/u/.local/share/applications");

// The chain is id, entry, command name, link, file. "vendor-game.desktop" stands for
// vendor/game.desktop, whose "game" is found as /usr/bin/game, a link to /usr/lib/game/game-bin.
TEST_F(AppResolverTest, AnEntryLeadsToTheFileItsProgramIs) {
    const QString program = write(QStringLiteral("/usr/lib/game/game-bin"), programBytes(), true);
    QDir().mkpath(root() + QStringLiteral("/usr/bin"));
    ASSERT_TRUE(QFile::link(program, root() + QStringLiteral("/usr/bin/game")));
    // Looked up by name in the system's folders, through the link.
    entry(kSystemApps + QStringLiteral("/vendor"), QStringLiteral("game.desktop"), "game %U");

    const Resolved r = resolve(QStringLiteral("vendor-game.desktop"));
    ASSERT_EQ(r.status, Resolved::Status::enforced) << r.why.toStdString();
    ASSERT_EQ(r.targets.size(), 1);
    EXPECT_EQ(r.targets[0].ino, inode(program));
    // The target's path is the file at the end of the link, not /usr/bin/game. The expected side
    // is made canonical too, since the temporary folder may itself be reached through a link.
    EXPECT_EQ(r.targets[0].path, QFileInfo(program).canonicalFilePath());
    // The unit id comes from the entry's id without ".desktop", not from the program's name.
    EXPECT_EQ(r.unitIds, QStringList{QStringLiteral("vendor-game")});
}

TEST_F(AppResolverTest, EntriesAreLookedUpByTheirIdsWithoutWalkingTheFolders) {
    write(QStringLiteral("/opt/game"), programBytes(), true);
    const QString apps = root() + kSystemApps;
    const struct {
        const char* id;
        const char* found; // below the applications folder; empty: none
    } cases[] = {
        {"a-b-c.desktop", "a/b-c.desktop"}, // fewest folders first
        {"x-y-z.desktop", "x/y/z.desktop"},
        {"deep-1-2-3.desktop", ""},  // three folders down is too deep
        {"linked-game.desktop", ""}, // a folder reached through a link
        {"..-escape.desktop", ""},
    };
    // Two files fit the id a-b-c.desktop, a/b/c.desktop and a/b-c.desktop, so the test can tell
    // which is tried first.
    entry(kSystemApps, QStringLiteral("a/b/c.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("a/b-c.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("x/y/z.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("deep/1/2/3.desktop"), "/opt/game");
    entry(QStringLiteral("/elsewhere"), QStringLiteral("game.desktop"), "/opt/game");
    ASSERT_TRUE(
        QFile::link(root() + QStringLiteral("/elsewhere"), apps + QStringLiteral("/linked")));
    // If ".." were taken for a folder, "..-escape.desktop" would climb from the applications
    // folder to this file. It exists so that such a climb would be noticed rather than end in a
    // plain miss.
    entry(QStringLiteral("/usr/share"), QStringLiteral("escape.desktop"), "/opt/game");
    // Many other files cost nothing: they are never listed.
    for (int i = 0; i < 2000; ++i) {
        write(kSystemApps + QStringLiteral("/noise/n%1.desktop").arg(i), "x");
    }
    QList<BlockedApp> listed;
    for (const auto& c : cases) {
        listed.append(BlockedApp{QString::fromUtf8(c.id), QStringLiteral("X")});
    }
    // Filled by resolveAll with the subfolders it looked into. The applications folders themselves
    // are not in it, nor is the linked folder.
    QStringList folders;
    const QList<Resolved> all = Resolver(root(), owner_).resolveAll(listed, &folders);
    // One answer for each id, in the order asked, which lets the loop pair answers and cases by
    // index.
    ASSERT_EQ(all.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString found = QString::fromUtf8(cases[i].found);
        // The first line of a resolution is the path of the entry that was found, and is empty
        // when there is none.
        const QString entryPath = all[i].resolution.section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(entryPath, found.isEmpty() ? QString() : apps + QLatin1Char('/') + found)
            << cases[i].id;
    }
    // The folders looked into are those a listed id may be in, up to where
    // it was found (a/b matters only once a/b-c.desktop is gone, which a/
    // tells).
    folders.sort();
    // For x-y-z.desktop the search passes x and then x/y, where z.desktop is. For
    // deep-1-2-3.desktop it stops after deep and deep/1, since two folders are the most it goes
    // down. The noise folder is absent because no listed id begins with "noise-".
    EXPECT_EQ(folders.join(QLatin1Char(' ')).toStdString(),
              QStringList({apps + QStringLiteral("/a"), apps + QStringLiteral("/deep"),
                           apps + QStringLiteral("/deep/1"), apps + QStringLiteral("/x"),
                           apps + QStringLiteral("/x/y")})
                  .join(QLatin1Char(' '))
                  .toStdString());
}

TEST_F(AppResolverTest, TheUsersOwnEntryComesFirst) {
    // Both programs have the same bytes but are separate files, so the inode shows which of the
    // two entries was used.
    const QString mine = write(QStringLiteral("/opt/mine"), programBytes(), true);
    write(QStringLiteral("/opt/system"), programBytes(), true);
    entry(kSystemApps, QStringLiteral("org.example.Game.desktop"), "/opt/system");
    entry(kUserApps, QStringLiteral("org.example.Game.desktop"), "/opt/mine");
    if (geteuid() != 0) {
        GTEST_SKIP() << "the user's files need an owner of their own";
    }
    const Resolved r = resolve(QStringLiteral("org.example.Game.desktop"));
    ASSERT_EQ(r.targets.size(), 1);
    EXPECT_EQ(r.targets[0].ino, inode(mine));
}

TEST_F(AppResolverTest, TheUsersFolderIsReadOnlyForTheUsersOwnFiles) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files their owners";
    }
    // The program itself is there and fit to run, so only the planted entry can keep the id from
    // resolving.
    write(QStringLiteral("/opt/game"), programBytes(), true);
    // A link the user planted to an entry of root's is not read.
    const QString planted =
        entry(QStringLiteral("/etc/secret"), QStringLiteral("x.desktop"), "/opt/game");
    QDir().mkpath(root() + kUserApps);
    ASSERT_TRUE(QFile::link(planted, root() + kUserApps + QStringLiteral("/planted.desktop")));
    const Resolved r = resolve(QStringLiteral("planted.desktop"));
    EXPECT_EQ(r.status, Resolved::Status::unresolved);
    // The reason differs from the one for a missing entry: the link is found and then turned down,
    // not passed over.
    EXPECT_TRUE(r.why.contains(QStringLiteral("can't be read"))) << r.why.toStdString();
}

TEST_F(AppResolverTest, WhatTheSessionNeedsIsRefusedByWhereItLeads) {
    // The file holds the bytes of an ordinary program, so nothing in its content says shell. The
    // refusal has to come from where the path ends.
    const QString dash = write(QStringLiteral("/usr/bin/dash"), programBytes(), true);
    ASSERT_TRUE(QFile::link(dash, root() + QStringLiteral("/usr/bin/sh")));
    ASSERT_TRUE(QFile::link(dash, root() + QStringLiteral("/usr/bin/harmless")));
    entry(kSystemApps, QStringLiteral("shell.desktop"), "/usr/bin/sh");
    // The name "harmless" says nothing either; only following the link to dash shows what would be
    // blocked. Judging the command name alone would let this entry through and block the shell for
    // the whole session.
    entry(kSystemApps, QStringLiteral("harmless.desktop"), "harmless");

    for (const char* id : {"shell.desktop", "harmless.desktop"}) {
        const Resolved r = resolve(QString::fromUtf8(id));
        EXPECT_EQ(r.status, Resolved::Status::refused) << id;
        EXPECT_TRUE(r.targets.isEmpty());
        EXPECT_TRUE(r.why.contains(QStringLiteral("a shell"))) << r.why.toStdString();
    }
}

TEST_F(AppResolverTest, AScriptIsWhatAnInterpreterRuns) {
    write(QStringLiteral("/usr/bin/python3"), programBytes(), true);
    // Written without the executable bit, since python3 is what gets started and the script is
    // only its argument.
    const QString script =
        write(QStringLiteral("/usr/share/tool/tool.py"), "#!/usr/bin/python3\nprint()\n");
    entry(kSystemApps, QStringLiteral("tool.desktop"), "python3 /usr/share/tool/tool.py %f");
    const Resolved r = resolve(QStringLiteral("tool.desktop"));
    // One target, so the interpreter is not among them. Blocking python3 would stop the other
    // programs written for it as well.
    ASSERT_EQ(r.targets.size(), 1);
    EXPECT_TRUE(r.targets[0].script);
    EXPECT_EQ(r.targets[0].ino, inode(script));
}

TEST_F(AppResolverTest, AFlatpakIsItsIdItsProgramAndItsLauncher) {
    // The command in the metadata is looked up below files/bin of this deployment, so "game" leads
    // to files/bin/game. The entry's own Exec names only the flatpak tool, which does not exist
    // below this root.
    const QString deploy = QStringLiteral("/var/lib/flatpak/app/org.example.Game/current/active");
    write(deploy + QStringLiteral("/metadata"), "[Application]\nname=org.example.Game\n"
                                                "command=game\n");
    const QString program = write(deploy + QStringLiteral("/files/bin/game"), programBytes(), true);
    const QString launcher =
        write(QStringLiteral("/var/lib/flatpak/exports/bin/org.example.Game"), "#!/bin/sh\n", true);
    write(QStringLiteral("/var/lib/flatpak/exports/share/applications/org.example.Game.desktop"),
          "[Desktop Entry]\nName=Game\nExec=/usr/bin/flatpak run --branch=stable "
          "org.example.Game\n");

    const Resolved r = resolve(QStringLiteral("org.example.Game.desktop"));
    ASSERT_EQ(r.status, Resolved::Status::enforced) << r.why.toStdString();
    EXPECT_EQ(r.flatpak, QStringLiteral("org.example.Game"));
    EXPECT_TRUE(r.unitIds.contains(QStringLiteral("org.example.Game")));
    // The program and the exported launcher are separate files that both open the app, so both
    // have to be among the targets.
    QList<ino_t> inodes;
    for (const Target& t : r.targets) {
        inodes.append(t.ino);
    }
    EXPECT_TRUE(inodes.contains(inode(program)));
    EXPECT_TRUE(inodes.contains(inode(launcher)));
}

TEST_F(AppResolverTest, ASnapIsItsNameAndItsAppsProgram) {
    const QString program = write(QStringLiteral("/snap/chat/x7/bin/chat"), programBytes(), true);
    write(QStringLiteral("/snap/chat/x7/meta/snap.yaml"),
          "name: chat\napps:\n  chat:\n    command: bin/chat\n");
    // A relative link, so it leads to x7 beside it and stays inside the temporary root.
    ASSERT_TRUE(QFile::link(QStringLiteral("x7"), root() + QStringLiteral("/snap/chat/current")));
    // The command comes after env and a variable, and /snap/bin/chat is not a file below this
    // root. The program is found through snap.yaml instead: the app "chat" has the command
    // bin/chat, taken from the revision's folder, which gives /snap/chat/x7/bin/chat.
    write(QStringLiteral("/var/lib/snapd/desktop/applications/chat_chat.desktop"),
          "[Desktop Entry]\nName=Chat\nExec=env BAMF_DESKTOP_FILE_HINT=/x /snap/bin/chat %U\n"
          "X-SnapInstanceName=chat\n");

    const Resolved r = resolve(QStringLiteral("chat_chat.desktop"));
    ASSERT_EQ(r.status, Resolved::Status::enforced) << r.why.toStdString();
    EXPECT_EQ(r.snap, QStringLiteral("chat"));
    ASSERT_EQ(r.targets.size(), 1);
    EXPECT_EQ(r.targets[0].ino, inode(program));
}

TEST_F(AppResolverTest, WhatCantBeFoundOrToldIsUnresolvedAndSaysWhy) {
    entry(kSystemApps, QStringLiteral("gone.desktop"), "/opt/not-there");
    // It starts with a shell, yet the answer is unresolved and not refused: a line that does more
    // than one thing names no single program to judge.
    entry(kSystemApps, QStringLiteral("chain.desktop"), "sh -c \"cd /opt/x && ./run\"");
    const struct {
        const char* id;
        const char* why;
    } cases[] = {{"gone.desktop", "isn't installed"},
                 {"chain.desktop", "more than one plain command"},
                 {"missing.desktop", "no desktop entry"}};
    for (const auto& c : cases) {
        const Resolved r = resolve(QString::fromUtf8(c.id));
        EXPECT_EQ(r.status, Resolved::Status::unresolved) << c.id;
        EXPECT_TRUE(r.why.contains(QString::fromUtf8(c.why))) << r.why.toStdString();
    }
    // A chain is still known by its launcher's unit.
    EXPECT_EQ(resolve(QStringLiteral("chain.desktop")).unitIds,
              QStringList{QStringLiteral("chain")});
}

TEST_F(AppResolverTest, TheLoaderALibraryAndWhatIsNoProgramAreRefusedByTheirContent) {
    const struct {
        const char* copyOf; // a file of this machine, under a name of no meaning
        const char* name;
        const char* why;
    } cases[] = {{"/lib64/ld-linux-x86-64.so.2", "starter", "starter is the program loader"},
                 {"/lib/x86_64-linux-gnu/libc.so.6", "game", "game is a shared library"},
                 {"/etc/hostname", "notes", "notes isn\u2019t a program"}};
    for (const auto& c : cases) {
        // The content comes from the real machine, while the copy gets a telling-nothing name and
        // the executable bit. Neither the name nor the permissions can then explain the refusal.
        QFile original(QString::fromUtf8(c.copyOf));
        if (!original.open(QIODevice::ReadOnly)) {
            continue; // another architecture's layout
        }
        const QString name = QString::fromUtf8(c.name);
        write(QStringLiteral("/opt/") + name, original.readAll(), true);
        entry(kSystemApps, name + QStringLiteral(".desktop"), "/opt/" + name.toUtf8() + " %U");
        const Resolved r = resolve(name + QStringLiteral(".desktop"));
        EXPECT_EQ(r.status, Resolved::Status::refused) << c.copyOf;
        EXPECT_TRUE(r.targets.isEmpty()) << c.copyOf;
        // The reason begins with the program's own name, which here is also the name of the entry.
        EXPECT_TRUE(r.why.startsWith(QString::fromUtf8(c.why))) << r.why.toStdString();
    }
}

TEST_F(AppResolverTest, ABlockedAppKeepsWhatItWasFoundToRun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the user's files need an owner of their own";
    }
    const QString system = write(QStringLiteral("/opt/system"), programBytes(), true);
    const QString other = write(QStringLiteral("/opt/other"), programBytes(), true);
    entry(kSystemApps, QStringLiteral("org.example.Game.desktop"), "/opt/system");
    const QString id = QStringLiteral("org.example.Game.desktop");
    // Sorted because the order in which kept and new targets are joined is not part of what is
    // checked. Expected lists of more than one inode go through the second lambda, since inode
    // numbers follow no order of creation.
    const auto inodes = [](const Resolved& r) {
        QList<ino_t> list;
        for (const Target& t : r.targets) {
            list.append(t.ino);
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    const auto sorted = [](QList<ino_t> list) {
        std::sort(list.begin(), list.end());
        return list;
    };

    // take() records a resolution and says whether it is news compared with what was kept;
    // joined() gives a resolution together with the kept files that can still be found. The first
    // take() is no news, yet changed() is true after it, because there is now something to store.
    KeptResolutions kept;
    const Resolved first = resolve(id);
    EXPECT_FALSE(kept.take(first)) << "the first resolution is no change";
    EXPECT_TRUE(kept.changed());

    // The person's own entry of the same id comes first: refused, yet what
    // the app ran before stays, and the change is told once.
    const QString mine = entry(kUserApps, id, "/bin/sh");
    // No /bin/sh exists below the root, so the path alone is enough for the refusal here.
    const Resolved shell = resolve(id);
    ASSERT_EQ(shell.status, Resolved::Status::refused);
    EXPECT_TRUE(kept.take(shell));
    // A refused resolution brings no targets of its own, so the one inode can only come from what
    // was kept.
    EXPECT_EQ(inodes(kept.joined(shell, &fileAt)), QList<ino_t>{inode(system)});
    EXPECT_FALSE(kept.take(resolve(id))) << "told again";

    // A new resolution adds and replaces nothing; it survives being stored.
    entry(kUserApps, id, "/opt/other");
    const Resolved moved = resolve(id);
    EXPECT_TRUE(kept.take(moved));
    // Going through JSON checks that the files gathered so far outlive the object: both
    // /opt/system and /opt/other come back, although the entry now names only the second.
    const KeptResolutions stored = KeptResolutions::fromJson(kept.toJson());
    EXPECT_EQ(inodes(stored.joined(moved, &fileAt)), sorted({inode(system), inode(other)}));

    // No entry at all (the app uninstalled) is no change and frees nothing;
    // the entry back as it was is a change.
    QFile::remove(mine);
    // Both entries have to go. With only the person's removed, the lookup would go on to the
    // system's entry and the app would resolve again.
    QFile::remove(root() + kSystemApps + QStringLiteral("/") + id);
    // A copy made from the stored form, so these steps also show that telling news from no news
    // works after loading.
    KeptResolutions again = KeptResolutions::fromJson(kept.toJson());
    const Resolved gone = resolve(id);
    EXPECT_EQ(gone.status, Resolved::Status::unresolved);
    EXPECT_FALSE(again.take(gone));
    EXPECT_EQ(inodes(again.joined(gone, &fileAt)), sorted({inode(system), inode(other)}));
    entry(kSystemApps, id, "/opt/system");
    // The last entry that named a program started /opt/other and this one starts /opt/system, so
    // it is news even though that file had been kept all along.
    EXPECT_TRUE(again.take(resolve(id)));
}

TEST_F(AppResolverTest, KeptFilesThatAreGoneOrUnreadableAreSkipped) {
    const QString system = write(QStringLiteral("/opt/system"), programBytes(), true);
    entry(kSystemApps, QStringLiteral("a.desktop"), "/opt/system");
    // Text that can't be parsed gives an empty but usable object, so the next resolution counts as
    // a first one and not as a change.
    KeptResolutions kept = KeptResolutions::fromJson("not json");
    EXPECT_FALSE(kept.take(resolve(QStringLiteral("a.desktop"))));
    QFile::remove(system);
    const Resolved gone = resolve(QStringLiteral("a.desktop"));
    // The kept path no longer leads to a file, so it is left out of the result.
    EXPECT_TRUE(kept.joined(gone, &fileAt).targets.isEmpty());
}

// ---- an app of the system's is its package and what its launcher names ----

// The bytes of a file of this machine, or nothing on another layout.
QByteArray bytesOf(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kViewer = QStringLiteral("org.example.Viewer.desktop");
// The dpkg database keeps one such list for each package, with a path on each line. The package's
// name is not the entry's id, so the two can only be matched through the entry's path inside the
// list.
const QString kViewerList = QStringLiteral("/var/lib/dpkg/info/org-example-viewer.list");

// A package-like app: a launcher in /usr/bin in front of its program in a
// folder of its own, with the package database's list of its files.
class AppPackageTest : public AppResolverTest {
protected:
    void SetUp() override {
        // Comes first, because write() and entry() below need the root and the owner it sets up.
        AppResolverTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "the system's files must be root's";
        }
        library_ = bytesOf("/lib/x86_64-linux-gnu/libc.so.6");
        loader_ = bytesOf("/lib64/ld-linux-x86-64.so.2");
        if (library_.isEmpty() || loader_.isEmpty()) {
            GTEST_SKIP() << "another architecture's layout";
        }
        // Each line tries one way of naming a path: in a comment, as a folder in a variable, as a
        // shared command, in quotes, as a bare value, behind a variable, on a scratch file system,
        // and as a plain command. The table in the first test below says which of them count.
        write(QStringLiteral("/usr/bin/viewer"),
              "#!/bin/sh\n"
              "# /usr/lib/viewer/commented is only talked about\n"
              "LIBDIR=/usr/lib/viewer\n"
              "[ -x /usr/bin/helper-tool ] && /usr/bin/helper-tool --check\n"
              "export RUNTIME=\"/opt/runtime/run\" PLUGIN=/opt/runtime/plugin\n"
              "$LIBDIR/hidden --warm-up || /run/viewer/warm-up\n"
              "exec /usr/lib/viewer/viewer \"$@\"\n",
              true);
        // All of them get the same bytes and permissions, so only their place, owner, listing or
        // mention can set them apart. /usr/lib/viewer/hidden and /usr/lib/viewer/commented are
        // left out of the package's list on purpose, or the list would bring them in regardless of
        // the launcher.
        for (const char* path :
             {"/usr/lib/viewer/viewer", "/usr/lib/viewer/helper", "/usr/lib/viewer/sh",
              "/usr/lib/viewer/hidden", "/usr/lib/viewer/commented", "/usr/bin/helper-tool",
              "/opt/runtime/run", "/usr/lib/other/other", "/run/viewer/warm-up"}) {
            write(QString::fromUtf8(path), programBytes(), true);
        }
        // A program in a folder the person may write is theirs, not the app's.
        const QString plugin = write(QStringLiteral("/opt/runtime/plugin"), programBytes(), true);
        // Done by hand because write() gives away only files below the person's data folder.
        ASSERT_EQ(chown(QFile::encodeName(plugin).constData(), kUser, kUser), 0);
        // These have the executable bit too, so only their content can keep them from being
        // marked. notes.sh is the opposite case: right content, no permission to run.
        write(QStringLiteral("/usr/lib/viewer/libviewer.so.1"), library_, true);
        write(QStringLiteral("/usr/lib/viewer/ld.so"), loader_, true);
        write(QStringLiteral("/usr/lib/viewer/data.bin"), "not a program\n", true);
        write(QStringLiteral("/usr/lib/viewer/tool.sh"), "#!/bin/sh\necho tool\n", true);
        write(QStringLiteral("/usr/lib/viewer/notes.sh"), "#!/bin/sh\necho notes\n");
        // The link is in the package's list and folder, but it leads to a command outside them
        // that other programs may use.
        ASSERT_TRUE(QFile::link(root() + QStringLiteral("/usr/bin/helper-tool"),
                                root() + QStringLiteral("/usr/lib/viewer/tool-link")));
        entry(kSystemApps, kViewer, "viewer %U");
        entry(kSystemApps, QStringLiteral("other.desktop"), "/usr/lib/other/other");
        // Like a real list, it names folders as well as files. /usr/lib/viewer/gone is never
        // written, so a listed path with nothing behind it has to be passed over without spoiling
        // the rest.
        write(kViewerList, "/.\n/usr\n/usr/bin\n/usr/bin/viewer\n/usr/lib\n/usr/lib/viewer\n"
                           "/usr/lib/viewer/viewer\n/usr/lib/viewer/helper\n"
                           "/usr/lib/viewer/libviewer.so.1\n/usr/lib/viewer/ld.so\n"
                           "/usr/lib/viewer/data.bin\n/usr/lib/viewer/tool.sh\n"
                           "/usr/lib/viewer/notes.sh\n/usr/lib/viewer/sh\n/usr/lib/viewer/gone\n"
                           "/usr/lib/viewer/tool-link\n"
                           "/usr/share/applications/org.example.Viewer.desktop\n");
        write(QStringLiteral("/var/lib/dpkg/info/other.list"),
              "/usr/lib/other/other\n/usr/share/applications/other.desktop\n");
    }

    // Beyond collecting inodes it expects the app to be enforced and no target to be flagged as a
    // script. The launcher and tool.sh are shell scripts, but they are executable files started
    // directly, unlike tool.py above, which is handed to an interpreter.
    QList<ino_t> inodesOf(const QString& id) {
        const Resolved r = resolve(id);
        EXPECT_EQ(r.status, Resolved::Status::enforced) << r.why.toStdString();
        QList<ino_t> inodes;
        for (const Target& t : r.targets) {
            inodes.append(t.ino);
            EXPECT_FALSE(t.script) << t.path.toStdString();
        }
        return inodes;
    }

    QByteArray library_;
    QByteArray loader_;
};

TEST_F(AppPackageTest, ABlockedEntryLeadsToItsPackagesProgramsAndWhatItsLauncherNames) {
    const QList<ino_t> marked = inodesOf(kViewer);
    const struct {
        const char* path;
        bool marked;
        const char* why;
    } cases[] = {
        {"/usr/bin/viewer", true, "the launcher the entry starts"},
        {"/usr/lib/viewer/viewer", true, "the package's program the launcher starts"},
        {"/usr/lib/viewer/helper", true, "another program of the package"},
        {"/usr/lib/viewer/tool.sh", true, "a script of the package"},
        {"/opt/runtime/run", true, "named by the launcher outside the package"},
        {"/opt/runtime/plugin", false, "named by the launcher, and the person's file"},
        {"/usr/lib/viewer/libviewer.so.1", false, "a library of the package"},
        {"/usr/lib/viewer/ld.so", false, "a loader of the package"},
        {"/usr/lib/viewer/data.bin", false, "an executable file that is no program"},
        {"/usr/lib/viewer/notes.sh", false, "a script nobody may run"},
        {"/usr/lib/viewer/sh", false, "what the session needs, by its name"},
        {"/usr/bin/helper-tool", false, "a shared command the launcher and a link use"},
        {"/usr/lib/viewer/hidden", false, "found by the launcher only at run time"},
        {"/run/viewer/warm-up", false, "named by the launcher on a scratch file system"},
        {"/usr/lib/viewer/commented", false, "named in a comment"},
        {"/usr/lib/other/other", false, "another package's program"},
    };
    for (const auto& c : cases) {
        // Both directions are checked: a file missing from the marks would leave a way to open the
        // app, and one too many would block something that isn't part of it.
        EXPECT_EQ(marked.contains(inode(root() + QString::fromUtf8(c.path))), c.marked)
            << c.path << ": " << c.why;
    }
    // /usr/lib/viewer/viewer is reached twice, through the package's list and through the
    // launcher's exec line, and still must appear once.
    EXPECT_EQ(QSet<ino_t>(marked.begin(), marked.end()).size(), marked.size()) << "each once";
}

TEST_F(AppPackageTest, TheEntryFoundThroughALinkIsThePackagesToo) {
    // The package's list names the file; the applications folder holds a
    // link to it, as some packages install their entries.
    const QString real = root() + QStringLiteral("/usr/share/viewer/viewer.desktop");
    QDir().mkpath(QFileInfo(real).path());
    // The old path stays in the list but has no file any more, so the package can only be
    // recognised by the file the link leads to.
    ASSERT_TRUE(QFile::rename(root() + kSystemApps + QLatin1Char('/') + kViewer, real));
    ASSERT_TRUE(QFile::link(real, root() + kSystemApps + QStringLiteral("/linked.desktop")));
    QFile list(root() + kViewerList);
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("/usr/share/viewer/viewer.desktop\n");
    list.close();
    // The launcher never names helper, so finding it here proves that the package was recognised.
    EXPECT_TRUE(inodesOf(QStringLiteral("linked.desktop"))
                    .contains(inode(root() + QStringLiteral("/usr/lib/viewer/helper"))));
}

TEST_F(AppPackageTest, ThePersonsOwnEntryLeadsOnlyToWhatItStarts) {
    // Their entry of a system launcher, and their own launcher naming a
    // system program: neither reaches the package or what is named.
    entry(kUserApps, QStringLiteral("mine.desktop"), "/usr/bin/viewer");
    write(QStringLiteral("/home/u/.local/share/launcher"),
          "#!/bin/sh\nexec /usr/lib/viewer/helper\n", true);
    entry(kUserApps, QStringLiteral("launcher.desktop"),
          (owner_.dataHome + QStringLiteral("/launcher")).toUtf8());
    // The whole list is compared, not just one member: /usr/bin/viewer belongs to a package and
    // names further programs, yet nothing besides it is marked when the entry is the person's.
    EXPECT_EQ(inodesOf(QStringLiteral("mine.desktop")),
              QList<ino_t>{inode(root() + QStringLiteral("/usr/bin/viewer"))});
    EXPECT_EQ(inodesOf(QStringLiteral("launcher.desktop")),
              QList<ino_t>{inode(owner_.dataHome + QStringLiteral("/launcher"))});
}

TEST_F(AppPackageTest, AChangedPackageIsReadAgain) {
    const QString helper = root() + QStringLiteral("/usr/lib/viewer/helper");
    EXPECT_TRUE(inodesOf(kViewer).contains(inode(helper)));

    // An upgrade: a program replaced by a new file, then a new one added
    // to the list.
    QFile::remove(helper);
    write(QStringLiteral("/usr/lib/viewer/helper"), programBytes(), true);
    EXPECT_TRUE(inodesOf(kViewer).contains(inode(helper)));
    write(QStringLiteral("/usr/lib/viewer/added"), programBytes(), true);
    QFile list(root() + kViewerList);
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("/usr/lib/viewer/added\n");
    list.close();
    // Only the list has changed since the last call. Each call has a Resolver of its own, so a
    // stale answer could only come from something that outlives it.
    EXPECT_TRUE(
        inodesOf(kViewer).contains(inode(root() + QStringLiteral("/usr/lib/viewer/added"))));

    // The package removed: its programs that are left are no app's.
    QFile::remove(root() + kViewerList);
    // helper was tied to the app by the list alone. The entry still resolves as enforced, because
    // its launcher is still there.
    EXPECT_FALSE(inodesOf(kViewer).contains(inode(helper)));
}

TEST_F(AppPackageTest, APackageOfManyProgramsMarksABoundedNumber) {
    QByteArray list = "/usr/share/applications/big.desktop\n";
    for (int i = 0; i < 200; ++i) {
        const QString path = QStringLiteral("/usr/lib/big/tool%1").arg(i);
        write(path, programBytes(), true);
        list += path.toUtf8() + '\n';
    }
    write(QStringLiteral("/var/lib/dpkg/info/big.list"), list);
    entry(kSystemApps, QStringLiteral("big.desktop"), "/usr/lib/big/tool0");
    const QList<ino_t> marked = inodesOf(QStringLiteral("big.desktop"));
    // More than one mark shows that the package was read; otherwise an answer with just tool0
    // would meet the upper bound too. Which of the 200 programs are chosen is left open.
    EXPECT_GT(marked.size(), 1);
    EXPECT_LE(marked.size(), 65) << "the entry's program and at most 64 of its package";
}

TEST(LauncherNames, OnlyWhatAScriptNamesLiterally) {
    // A path with a variable, a glob or a brace in it is dropped whole, not cut short:
    // /usr/lib/$NAME does not yield /usr/lib/. The same goes for "..", a doubled slash and a path
    // that continues a quoted variable. Quotes, "=", ";", ":", brackets and backticks may stand
    // around a path, so PATH=/opt/p/bin:/opt/q/bin gives two. A repeated path is given once, and a
    // redirection's target counts like any other name.
    const struct {
        const char* script;
        QStringList named;
    } cases[] = {
        {"#!/bin/sh\nexec /usr/lib/app/app \"$@\"\n", {QStringLiteral("/usr/lib/app/app")}},
        {"#!/bin/sh\nA=/opt/a/run B='/opt/b/run';C=\"/opt/c/run\"\n",
         {QStringLiteral("/opt/a/run"), QStringLiteral("/opt/b/run"),
          QStringLiteral("/opt/c/run")}},
        {"#!/bin/sh\n  # exec /opt/commented\n", {}},
        {"#!/bin/sh\nLIB=/usr/lib/$NAME; $LIB/run; /opt/glob/*; /opt/brace/${X}\n", {}},
        {"#!/bin/sh\ncd \"$HERE\"/lib/app; '$X'/run; ${X}/opt/y\n", {}},
        {"#!/bin/sh\n/opt/x/../y; /opt//z; ./relative; opt/rel; http://host/path\n", {}},
        {"#!/bin/sh\nPATH=/opt/p/bin:/opt/q/bin (/opt/sub/run) `/opt/tick/run`\n",
         {QStringLiteral("/opt/p/bin"), QStringLiteral("/opt/q/bin"),
          QStringLiteral("/opt/sub/run"), QStringLiteral("/opt/tick/run")}},
        {"#!/bin/sh\n/opt/one; /opt/one >/dev/null\n",
         {QStringLiteral("/opt/one"), QStringLiteral("/dev/null")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namedPaths(c.script, 64), c.named) << c.script;
    }
    // The second argument bounds the result: the first two paths are kept in the order of the text
    // and the rest are dropped. The text needs no "#!" line for this.
    EXPECT_EQ(namedPaths("/a/1 /a/2 /a/3 /a/4", 2),
              (QStringList{QStringLiteral("/a/1"), QStringLiteral("/a/2")}));
}

} // namespace
