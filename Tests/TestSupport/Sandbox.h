#pragma once

#include "StewardKit/PartnerSecret.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A sandbox root in a temporary folder, with the protection service's
// installer and helper program run for real from the staged engine folder.
class Sandbox {
public:
    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    using Env = QMap<QString, QString>;

    static inline const QString kStateSuffix = QStringLiteral("/var/lib/steward");

    Sandbox() {
        QDir().mkpath(home());
        write(additions(), "# Steward blocklist\n");
    }

    QString root() const { return dir_.path(); }
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    QString additions() const { return home() + QStringLiteral("/blocklist.md"); }
    QString stateDir() const { return root() + kStateSuffix; }
    QString state(const QString& name) const { return stateDir() + QLatin1Char('/') + name; }
    QString hosts() const { return root() + QStringLiteral("/etc/hosts"); }
    // The watchdog's unit file: the machine counts as installed while it exists.
    QString unit() const {
        return root() + QStringLiteral("/etc/systemd/system/steward-watchdog.service");
    }
    static QString engineDir() { return QStringLiteral(STEWARD_TEST_ENGINE_DIR); }

    // A password file in the home folder: exactly these bytes.
    QString passwordFile(const QByteArray& password) {
        const QString path = home() + QStringLiteral("/pw-%1").arg(++files_);
        write(path, password);
        return path;
    }

    Run run(const QString& program, const QStringList& args, const Env& env = {},
            const QByteArray& input = {}) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& key : e.keys()) {
            if (key.startsWith(QLatin1String("STEWARD_"))) {
                e.remove(key);
            }
        }
        for (auto it = env.cbegin(); it != env.cend(); ++it) {
            e.insert(it.key(), it.value());
        }
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(home());
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10000)) << program.toStdString();
        if (!input.isEmpty()) {
            p.write(input);
        }
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // install.sh from an engine folder with the installation's options, and
    // STEWARD_ROOT set to the sandbox.
    Run install(const QStringList& options, Env env = {},
                const QString& engine = engineDir()) const {
        env.insert(QStringLiteral("STEWARD_ROOT"), root());
        return run(QStringLiteral("/bin/bash"),
                   QStringList{engine + QStringLiteral("/install.sh")} + options, env);
    }
    // The same, bringing the installation up to date.
    Run upgrade(const QStringList& options, const Env& env = {},
                const QString& engine = engineDir()) const {
        return install(QStringList{QStringLiteral("upgrade")} + options, env, engine);
    }
    Run installPartner(const QByteArray& password,
                       const QString& categories = QStringLiteral("gambling")) {
        return install({QStringLiteral("--password-file"), passwordFile(password),
                        QStringLiteral("--delay"), QStringLiteral("48"),
                        QStringLiteral("--categories"), categories, QStringLiteral("--additions"),
                        additions()});
    }
    // The same as writing `additions` and installing with `password`, from a
    // copy of one such installation made once for every test that asks for
    // it: every test is its own process, and an installation starts dozens.
    // The copy is made anew whenever the engine folder changes.
    void installPartnerFromCopy(const QByteArray& password, const QByteArray& additions) {
        const QString original = installedOriginal(password, additions);
        ASSERT_FALSE(original.isEmpty());
        const QString from = original + QStringLiteral("/root");
        copyTree(from, root());
        // Paths written at install name the root the original was made in.
        const QByteArray oldRoot = read(original + QStringLiteral("/installed-at"));
        const QByteArray newRoot = QFile::encodeName(root());
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = read(path);
            if (bytes.contains(oldRoot)) {
                QByteArray fixed = bytes;
                fixed.replace(oldRoot, newRoot);
                const auto mode = QFile::permissions(path);
                write(path, fixed);
                QFile::setPermissions(path, mode);
            }
        }
    }

    Run installKeeper() const {
        return install({QStringLiteral("--remote"), QStringLiteral("--delay"), QStringLiteral("0"),
                        QStringLiteral("--categories"), QStringLiteral("adult"),
                        QStringLiteral("--additions"), additions()});
    }

    // The state folder's helper program on this root, as the watchdog and
    // the administrator helper run it.
    Run tool(const QStringList& args, const Env& env = {}, const QByteArray& input = {}) const {
        return run(state(QStringLiteral("steward-engine-tool")),
                   QStringList{QStringLiteral("--root"), root()} + args, env, input);
    }
    Run tick() const { return tool({QStringLiteral("tick")}); }

    bool verifies(const QString& password) const {
        const auto secret = steward::PartnerSecret::fromFileContents(
            QString::fromUtf8(read(state(QStringLiteral("partner.hash")))));
        return secret && secret->verify(password);
    }

    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static void append(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    static bool exists(const QString& path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    }

private:
    // The original installation for these inputs, made by the first test to
    // ask and renamed into place whole, so tests running at once never see
    // half of one.
    static QString installedOriginal(const QByteArray& password, const QByteArray& additions) {
        QCryptographicHash key(QCryptographicHash::Sha256);
        key.addData(password + '\0' + additions + '\0');
        QDirIterator it(engineDir(), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                         QLatin1Char(' ') +
                         QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        key.addData(files.join(QLatin1Char('\n')).toUtf8());
        const QString cache = QStringLiteral(STEWARD_TEST_SANDBOX_CACHE);
        const QString done = cache + QLatin1Char('/') + QString::fromLatin1(key.result().toHex());
        if (QFileInfo::exists(done)) {
            return done;
        }
        QDir().mkpath(cache);
        QTemporaryDir making(cache + QStringLiteral("/making-XXXXXX"));
        making.setAutoRemove(false);
        const QString root = making.path() + QStringLiteral("/root");
        const QString home = root + QStringLiteral("/home");
        QDir().mkpath(home);
        write(home + QStringLiteral("/blocklist.md"), additions);
        write(home + QStringLiteral("/pw"), password);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& name : e.keys()) {
            if (name.startsWith(QLatin1String("STEWARD_"))) {
                e.remove(name);
            }
        }
        e.insert(QStringLiteral("STEWARD_ROOT"), root);
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(home);
        p.start(QStringLiteral("/bin/bash"),
                {engineDir() + QStringLiteral("/install.sh"), QStringLiteral("--password-file"),
                 home + QStringLiteral("/pw"), QStringLiteral("--delay"), QStringLiteral("48"),
                 QStringLiteral("--categories"), QStringLiteral("gambling"),
                 QStringLiteral("--additions"), home + QStringLiteral("/blocklist.md")});
        const bool ran = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                         p.exitCode() == 0;
        EXPECT_TRUE(ran) << p.readAllStandardError().toStdString();
        // The password file goes, as the first test's own one would be a
        // file of its home that nothing else reads.
        QFile::remove(home + QStringLiteral("/pw"));
        write(making.path() + QStringLiteral("/installed-at"), QFile::encodeName(root));
        if (!ran || !QDir().rename(making.path(), done)) {
            QDir(making.path()).removeRecursively(); // another test was first
        }
        return ran ? done : QString();
    }

    static void copyTree(const QString& from, const QString& to) {
        QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString target = to + info.filePath().mid(from.size());
            if (info.isSymLink()) {
                QFile::link(info.symLinkTarget(), target);
            } else if (info.isDir()) {
                QDir().mkpath(target);
                QFile::setPermissions(target, info.permissions());
            } else {
                QDir().mkpath(QFileInfo(target).path());
                QFile::remove(target);
                ASSERT_TRUE(QFile::copy(info.filePath(), target)) << target.toStdString();
                // The service compares file times, as an installation left them.
                QFile copied(target);
                ASSERT_TRUE(copied.open(QIODevice::ReadWrite));
                copied.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
            }
        }
    }

    QTemporaryDir dir_;
    int files_ = 0;
};

// Prints a run's outcome when an expectation about it fails.
inline std::string describe(const Sandbox::Run& r) {
    return "status " + std::to_string(r.status) + ", stdout: " + r.out.toStdString() +
           ", stderr: " + r.err.toStdString();
}
