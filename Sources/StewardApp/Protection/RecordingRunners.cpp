/*
 * Stands in for real runners by noting each call and pairing its callback with an answer,
 * whichever of the two comes first, in order of arrival.
 */
#include "Protection/RecordingRunners.h"

namespace steward {

void RecordedAnswers::deliver(Waiting waiting, const RunResult& result) {
    if (waiting.hadContext && !waiting.context) {
        return;
    }
    if (waiting.done) {
        waiting.done(result);
    }
}

void RecordedAnswers::receive(QObject* context, RunDone done) {
    Waiting waiting{context, context != nullptr, std::move(done)};
    if (!queued_.empty()) {
        // Taken off the queue before delivery, since the callback may make another call that needs
        // the next answer.
        const RunResult result = queued_.front();
        queued_.pop_front();
        deliver(std::move(waiting), result);
        return;
    }
    waiting_.push_back(std::move(waiting));
}

bool RecordedAnswers::answer(const RunResult& result) {
    if (waiting_.empty()) {
        return false;
    }
    Waiting waiting = std::move(waiting_.front());
    waiting_.pop_front();
    // A call whose context is gone still uses up this answer, and true is returned.
    deliver(std::move(waiting), result);
    return true;
}

void RecordingAdminRunner::runAdmin(const AdminCall& call, const std::optional<QString>& reason,
                                    QObject* context, RunDone done) {
    // Recorded before receive(), which may run the callback at once; the callback then already
    // finds its call in calls().
    calls_.append(Call{call, reason});
    receive(context, std::move(done));
}

void RecordingProgramRunner::run(const QString& program, const QStringList& arguments,
                                 QObject* context, RunDone done) {
    calls_.append(Call{program, arguments});
    receive(context, std::move(done));
}

} // namespace steward
