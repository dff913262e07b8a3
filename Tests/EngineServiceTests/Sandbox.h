/*
 * Gives each test a throwaway root folder and runs real programs against it. The constructor
 * prepares the home folder and the additions file; an install call then fills the root, and only
 * after that do the paths under the state folder have something to show. Everything that is
 * started goes through run(), which sets the environment and working directory and gathers status
 * and output. The static file helpers work on any path and need no install.
 */
#pragma once

#include "StewardKit/PartnerSecret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A sandbox root in a temporary folder, with the protection service's
// scripts run for real from the staged engine folder.
class Sandbox {
public:
    // A status of -1 means that the program did not exit by itself, for example after a crash;
    // exit codes are never negative here.
    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    using Env = QMap<QString, QString>;

    static inline const QString kStateSuffix = QStringLiteral("/var/lib/steward");

    // The home folder must exist before the first run, since it is the working directory of every
    // process started.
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
        // The counter gives each call its own file, pw-1, then pw-2, so a later password doesn't
        // overwrite an earlier one.
        const QString path = home() + QStringLiteral("/pw-%1").arg(++files_);
        write(path, password);
        return path;
    }

    // Inherited STEWARD_ variables are dropped before env is added, so settings in the developer's
    // shell can't change a result. The rest, such as PATH, is passed on.
    Run run(const QString& program, const QStringList& args, const Env& env = {},
            const QByteArray& input = {}) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // keys() returns a separate list, so removing entries doesn't disturb the loop.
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
        // Closing the channel gives the program its end of input; one that reads standard input
        // would otherwise wait until the time limit below.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // install.sh from an engine folder, with STEWARD_ROOT set to the sandbox.
    Run install(Env env, const QString& engine = engineDir()) const {
        // Set last, on a copy of the caller's map, so it replaces a STEWARD_ROOT given by the
        // caller and the install lands in this sandbox.
        env.insert(QStringLiteral("STEWARD_ROOT"), root());
        return run(QStringLiteral("/bin/bash"), {engine + QStringLiteral("/install.sh")}, env);
    }
    // Not const, unlike the other installs, because making the password file advances the counter.
    Run installPartner(const QByteArray& password,
                       const QString& categories = QStringLiteral("gambling")) {
        return install({{QStringLiteral("STEWARD_PARTNER_PW_FILE"), passwordFile(password)},
                        {QStringLiteral("STEWARD_DELAY_HOURS"), QStringLiteral("48")},
                        {QStringLiteral("STEWARD_CATEGORIES"), categories},
                        {QStringLiteral("STEWARD_ADDITIONS_FILE"), additions()}});
    }
    // No password file is passed here; the partner is declared remote and the delay is zero hours.
    Run installKeeper() const {
        return install({{QStringLiteral("STEWARD_REMOTE_PARTNER"), QStringLiteral("1")},
                        {QStringLiteral("STEWARD_DELAY_HOURS"), QStringLiteral("0")},
                        {QStringLiteral("STEWARD_CATEGORIES"), QStringLiteral("adult")},
                        {QStringLiteral("STEWARD_ADDITIONS_FILE"), additions()}});
    }

    // One of the state folder's scripts, as the app runs it.
    Run script(const QString& name, const QStringList& args, const Env& env = {},
               const QByteArray& input = {}) const {
        return run(QStringLiteral("/bin/bash"), QStringList{state(name)} + args, env, input);
    }
    Run tick() const {
        return script(QStringLiteral("steward-service.sh"), {QStringLiteral("tick")});
    }

    // False also when the stored file is missing or can't be parsed, so a false result alone
    // doesn't prove that the password is wrong.
    bool verifies(const QString& password) const {
        const auto secret = steward::PartnerSecret::fromFileContents(
            QString::fromUtf8(read(state(QStringLiteral("partner.hash")))));
        return secret && secret->verify(password);
    }

    // Creates missing parent folders and replaces what the file held. The assertions are fatal
    // only inside this function: the test is marked as failed, but its next line still runs.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Doesn't create parent folders, so the file's folder must already be there.
    static void append(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that can't be opened reads as "<absent>", which keeps it apart from an empty one in
    // comparisons.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }
    // QFileInfo::exists follows links and says no for one whose target is gone; the second check
    // counts such a link as present.
    static bool exists(const QString& path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    }

private:
    // Deletes the whole root when the sandbox goes out of scope, so paths taken from it are of no
    // use afterwards.
    QTemporaryDir dir_;
    int files_ = 0;
};

// Prints a run's outcome when an expectation about it fails.
inline std::string describe(const Sandbox::Run& r) {
    return "status " + std::to_string(r.status) + ", stdout: " + r.out.toStdString() +
           ", stderr: " + r.err.toStdString();
}
