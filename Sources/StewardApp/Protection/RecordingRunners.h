#pragma once

#include "Protection/ProgramRunners.h"

#include <QList>
#include <QPointer>

#include <deque>

namespace steward {

// The answering half of the recording runners: a call is answered at once
// from answers queued in advance, otherwise it waits until a test answers it.
// An answer never reaches a caller whose context object is gone.
class RecordedAnswers {
public:
    // Answers the oldest call still waiting; false when none waits.
    bool answer(const RunResult& result);
    // Answers the next calls at once, in this order.
    void queueAnswer(const RunResult& result) { queued_.push_back(result); }
    int waiting() const { return int(waiting_.size()); }

protected:
    void receive(QObject* context, RunDone done);

private:
    struct Waiting {
        QPointer<QObject> context;
        bool hadContext;
        RunDone done;
    };
    static void deliver(Waiting waiting, const RunResult& result);

    std::deque<Waiting> waiting_;
    std::deque<RunResult> queued_;
};

// Runners that run nothing: they record each call and answer it when told,
// so a test sees the exact call and can look at the world (a password file,
// `busy`) while the "program" is still running.
class RecordingAdminRunner final : public AdministratorRunner, public RecordedAnswers {
public:
    struct Call {
        AdminCall call;
        std::optional<QString> reason;
    };

    void runAdmin(const AdminCall& call, const std::optional<QString>& reason, QObject* context,
                  RunDone done) override;

    const QList<Call>& calls() const { return calls_; }

private:
    QList<Call> calls_;
};

class RecordingProgramRunner final : public ProgramRunner, public RecordedAnswers {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };

    void run(const QString& program, const QStringList& arguments, QObject* context,
             RunDone done) override;

    const QList<Call>& calls() const { return calls_; }

private:
    QList<Call> calls_;
};

} // namespace steward
