#include "Kept.h"
#include "Resolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace steward;
using namespace steward::apps;

namespace {

constexpr uid_t kUser = 4242;

// A real program's bytes: only programs a person starts are blocked, and
// that is told from a file's content.
QByteArray programBytes() {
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
        owner_.uid = kUser;
        owner_.dataHome = root() + QStringLiteral("/home/u/.local/share");
        owner_.folder = owner_.dataHome + QStringLiteral("/steward");
        owner_.home = root() + QStringLiteral("/home/u");
    }

    QString root() const { return dir_.path(); }

    // write PATH TEXT, under the root; the user's files become the user's.
    QString write(const QString& path, const QByteArray& text, bool executable = false) {
        const QString full = root() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        if (executable) {
            chmod(QFile::encodeName(full).constData(), 0755);
        }
        if (full.startsWith(owner_.dataHome) && geteuid() == 0) {
            EXPECT_EQ(chown(QFile::encodeName(full).constData(), kUser, kUser), 0);
        }
        return full;
    }

    QString entry(const QString& folder, const QString& name, const QByteArray& exec) {
        return write(folder + QLatin1Char('/') + name,
                     "[Desktop Entry]\nType=Application\nName=X\nExec=" + exec + "\n");
    }

    Resolved resolve(const QString& id) {
        const QList<Resolved> all = Resolver(root(), owner_).resolveAll({BlockedApp{id, id}});
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }

    static ino_t inode(const QString& path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_ino;
    }

    QTemporaryDir dir_;
    Owner owner_;
};

const QString kSystemApps = QStringLiteral("/usr/share/applications");
const QString kUserApps = QStringLiteral("/home/u/.local/share/applications");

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
    EXPECT_EQ(r.targets[0].path, QFileInfo(program).canonicalFilePath());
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
    entry(kSystemApps, QStringLiteral("a/b/c.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("a/b-c.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("x/y/z.desktop"), "/opt/game");
    entry(kSystemApps, QStringLiteral("deep/1/2/3.desktop"), "/opt/game");
    entry(QStringLiteral("/elsewhere"), QStringLiteral("game.desktop"), "/opt/game");
    ASSERT_TRUE(
        QFile::link(root() + QStringLiteral("/elsewhere"), apps + QStringLiteral("/linked")));
    entry(QStringLiteral("/usr/share"), QStringLiteral("escape.desktop"), "/opt/game");
    // Many other files cost nothing: they are never listed.
    for (int i = 0; i < 2000; ++i) {
        write(kSystemApps + QStringLiteral("/noise/n%1.desktop").arg(i), "x");
    }
    QList<BlockedApp> listed;
    for (const auto& c : cases) {
        listed.append(BlockedApp{QString::fromUtf8(c.id), QStringLiteral("X")});
    }
    QStringList folders;
    const QList<Resolved> all = Resolver(root(), owner_).resolveAll(listed, &folders);
    ASSERT_EQ(all.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString found = QString::fromUtf8(cases[i].found);
        const QString entryPath = all[i].resolution.section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(entryPath, found.isEmpty() ? QString() : apps + QLatin1Char('/') + found)
            << cases[i].id;
    }
    // The folders looked into are those a listed id may be in, up to where
    // it was found (a/b matters only once a/b-c.desktop is gone, which a/
    // tells).
    folders.sort();
    EXPECT_EQ(folders.join(QLatin1Char(' ')).toStdString(),
              QStringList({apps + QStringLiteral("/a"), apps + QStringLiteral("/deep"),
                           apps + QStringLiteral("/deep/1"), apps + QStringLiteral("/x"),
                           apps + QStringLiteral("/x/y")})
                  .join(QLatin1Char(' '))
                  .toStdString());
}

TEST_F(AppResolverTest, TheUsersOwnEntryComesFirst) {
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
    write(QStringLiteral("/opt/game"), programBytes(), true);
    // A link the user planted to an entry of root's is not read.
    const QString planted =
        entry(QStringLiteral("/etc/secret"), QStringLiteral("x.desktop"), "/opt/game");
    QDir().mkpath(root() + kUserApps);
    ASSERT_TRUE(QFile::link(planted, root() + kUserApps + QStringLiteral("/planted.desktop")));
    const Resolved r = resolve(QStringLiteral("planted.desktop"));
    EXPECT_EQ(r.status, Resolved::Status::unresolved);
    EXPECT_TRUE(r.why.contains(QStringLiteral("can't be read"))) << r.why.toStdString();
}

TEST_F(AppResolverTest, WhatTheSessionNeedsIsRefusedByWhereItLeads) {
    const QString dash = write(QStringLiteral("/usr/bin/dash"), programBytes(), true);
    ASSERT_TRUE(QFile::link(dash, root() + QStringLiteral("/usr/bin/sh")));
    ASSERT_TRUE(QFile::link(dash, root() + QStringLiteral("/usr/bin/harmless")));
    entry(kSystemApps, QStringLiteral("shell.desktop"), "/usr/bin/sh");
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
    const QString script =
        write(QStringLiteral("/usr/share/tool/tool.py"), "#!/usr/bin/python3\nprint()\n");
    entry(kSystemApps, QStringLiteral("tool.desktop"), "python3 /usr/share/tool/tool.py %f");
    const Resolved r = resolve(QStringLiteral("tool.desktop"));
    ASSERT_EQ(r.targets.size(), 1);
    EXPECT_TRUE(r.targets[0].script);
    EXPECT_EQ(r.targets[0].ino, inode(script));
}

TEST_F(AppResolverTest, AFlatpakIsItsIdItsProgramAndItsLauncher) {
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
    ASSERT_TRUE(QFile::link(QStringLiteral("x7"), root() + QStringLiteral("/snap/chat/current")));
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

    KeptResolutions kept;
    const Resolved first = resolve(id);
    EXPECT_FALSE(kept.take(first)) << "the first resolution is no change";
    EXPECT_TRUE(kept.changed());

    // The person's own entry of the same id comes first: refused, yet what
    // the app ran before stays, and the change is told once.
    const QString mine = entry(kUserApps, id, "/bin/sh");
    const Resolved shell = resolve(id);
    ASSERT_EQ(shell.status, Resolved::Status::refused);
    EXPECT_TRUE(kept.take(shell));
    EXPECT_EQ(inodes(kept.joined(shell, &Resolver::fileAt)), QList<ino_t>{inode(system)});
    EXPECT_FALSE(kept.take(resolve(id))) << "told again";

    // A new resolution adds and replaces nothing; it survives being stored.
    entry(kUserApps, id, "/opt/other");
    const Resolved moved = resolve(id);
    EXPECT_TRUE(kept.take(moved));
    const KeptResolutions stored = KeptResolutions::fromJson(kept.toJson());
    EXPECT_EQ(inodes(stored.joined(moved, &Resolver::fileAt)),
              sorted({inode(system), inode(other)}));

    // No entry at all (the app uninstalled) is no change and frees nothing;
    // the entry back as it was is a change.
    QFile::remove(mine);
    QFile::remove(root() + kSystemApps + QStringLiteral("/") + id);
    KeptResolutions again = KeptResolutions::fromJson(kept.toJson());
    const Resolved gone = resolve(id);
    EXPECT_EQ(gone.status, Resolved::Status::unresolved);
    EXPECT_FALSE(again.take(gone));
    EXPECT_EQ(inodes(again.joined(gone, &Resolver::fileAt)), sorted({inode(system), inode(other)}));
    entry(kSystemApps, id, "/opt/system");
    EXPECT_TRUE(again.take(resolve(id)));
}

TEST_F(AppResolverTest, KeptFilesThatAreGoneOrUnreadableAreSkipped) {
    const QString system = write(QStringLiteral("/opt/system"), programBytes(), true);
    entry(kSystemApps, QStringLiteral("a.desktop"), "/opt/system");
    KeptResolutions kept = KeptResolutions::fromJson("not json");
    EXPECT_FALSE(kept.take(resolve(QStringLiteral("a.desktop"))));
    QFile::remove(system);
    const Resolved gone = resolve(QStringLiteral("a.desktop"));
    EXPECT_TRUE(kept.joined(gone, &Resolver::fileAt).targets.isEmpty());
}

} // namespace
