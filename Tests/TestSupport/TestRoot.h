#pragma once

#include "Protection/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A sandbox root in a temporary folder: the state folder, hosts file and
// watchdog unit under it, a home folder and an engine folder of its own.
class TestRoot {
public:
    TestRoot() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("STEWARD_ROOT"), dir_.path());
        env.insert(QStringLiteral("STEWARD_ENGINE_DIR"), dir_.filePath(QStringLiteral("engine")));
        paths_ = steward::Paths::fromEnvironment(env, dir_.filePath(QStringLiteral("home")),
                                                 dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(paths_.stateDir);
        QDir().mkpath(paths_.engineDir);
        QDir().mkpath(paths_.homeDir);
    }

    const steward::Paths& paths() const { return paths_; }
    QString path() const { return dir_.path(); }
    QString state(const QString& name) const { return paths_.stateFile(name); }

    // Writes a file (creating its folder), replacing what was there.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void writeState(const QString& name, const QByteArray& bytes) const {
        write(state(name), bytes);
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
    }

    static void touch(const QString& path, const QDateTime& when) {
        if (!QFileInfo::exists(path)) {
            write(path, QByteArray());
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }

private:
    QTemporaryDir dir_;
    steward::Paths paths_;
};
