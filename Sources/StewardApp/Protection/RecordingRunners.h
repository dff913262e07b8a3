#pragma once

#include "Protection/Shell.h"

#include <QList>
#include <QPointer>

#include <deque>

namespace steward {

// Runners that run nothing: they record each call and answer it when told,
// so a test sees the exact command line and can look at the world (a password
// file, `busy`) while the "program" is still running. An answer queued in
// advance is given at once, inside the call.
class RecordingAdminRunner final : public AdministratorRunner {
public:
    struct Call {
        QString command;
        std::optional<QString> reason;
    };

    void runAdmin(const QString& command, const std::optional<QString>& reason, QObject* context,
                  RunDone done) override;

    // Answers the oldest call still waiting; false when none waits.
    bool answer(const RunResult& result);
    // Answers the next calls at once, in this order.
    void queueAnswer(const RunResult& result) { queued_.push_back(result); }

    const QList<Call>& calls() const { return calls_; }
    int waiting() const { return int(waiting_.size()); }

private:
    struct Waiting {
        QPointer<QObject> context;
        bool hadContext;
        RunDone done;
    };
    QList<Call> calls_;
    std::deque<Waiting> waiting_;
    std::deque<RunResult> queued_;
};

class RecordingProgramRunner final : public ProgramRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };

    void run(const QString& program, const QStringList& arguments, QObject* context,
             RunDone done) override;

    bool answer(const RunResult& result);
    void queueAnswer(const RunResult& result) { queued_.push_back(result); }

    const QList<Call>& calls() const { return calls_; }
    int waiting() const { return int(waiting_.size()); }

private:
    struct Waiting {
        QPointer<QObject> context;
        bool hadContext;
        RunDone done;
    };
    QList<Call> calls_;
    std::deque<Waiting> waiting_;
    std::deque<RunResult> queued_;
};

} // namespace steward
