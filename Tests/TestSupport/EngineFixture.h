#pragma once

#include "Protection/Engine.h"
#include "Protection/RecordingRunners.h"
#include "TestRoot.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

// An engine over a sandbox root, on virtual time, with recording runners and
// a private folder for password files.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", secrets_.path().toLocal8Bit());
    }
    ~EngineTest() override {
        engine_.reset();
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }

    steward::Engine& engine() {
        if (!engine_) {
            engine_ = std::make_unique<steward::Engine>(paths_, scheduler_, programs_, admin_);
        }
        return *engine_;
    }
    void destroyEngine() { engine_.reset(); }

    // Paths as the root gives them, changeable before the engine is made.
    steward::Paths& paths() { return paths_; }
    const TestRoot& root() const { return root_; }
    QString secretDir() const { return secrets_.path(); }
    QStringList secretFiles() const {
        return QDir(secrets_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The password files a recorded command line names, in order.
    // The password files a call names: the value after --password-file, or
    // the arguments of the verbs that take only password files.
    static QStringList passwordFiles(const steward::AdminCall& call) {
        if (call.verb == QLatin1String("passwd") || call.verb == QLatin1String("unlock")) {
            return call.arguments;
        }
        const qsizetype at = call.arguments.indexOf(QStringLiteral("--password-file"));
        return at < 0 ? QStringList() : QStringList{call.arguments.value(at + 1)};
    }

    TestRoot root_;
    steward::Paths paths_ = root_.paths();
    steward::VirtualScheduler scheduler_;
    steward::RecordingProgramRunner programs_;
    steward::RecordingAdminRunner admin_;

private:
    QTemporaryDir secrets_;
    QByteArray savedRuntime_;
    std::unique_ptr<steward::Engine> engine_;
};
