#include "Protection/RecordingRunners.h"

namespace steward {
namespace {

template <typename Waiting> void deliver(Waiting waiting, const RunResult& result) {
    if (waiting.hadContext && !waiting.context) {
        return;
    }
    if (waiting.done) {
        waiting.done(result);
    }
}

template <typename Waiting> bool answerOldest(std::deque<Waiting>& queue, const RunResult& result) {
    if (queue.empty()) {
        return false;
    }
    Waiting waiting = std::move(queue.front());
    queue.pop_front();
    deliver(std::move(waiting), result);
    return true;
}

} // namespace

void RecordingAdminRunner::runAdmin(const QString& command, const std::optional<QString>& reason,
                                    QObject* context, RunDone done) {
    calls_.append(Call{command, reason});
    Waiting waiting{context, context != nullptr, std::move(done)};
    if (!queued_.empty()) {
        const RunResult result = queued_.front();
        queued_.pop_front();
        deliver(std::move(waiting), result);
        return;
    }
    waiting_.push_back(std::move(waiting));
}

bool RecordingAdminRunner::answer(const RunResult& result) {
    return answerOldest(waiting_, result);
}

void RecordingProgramRunner::run(const QString& program, const QStringList& arguments,
                                 QObject* context, RunDone done) {
    calls_.append(Call{program, arguments});
    Waiting waiting{context, context != nullptr, std::move(done)};
    if (!queued_.empty()) {
        const RunResult result = queued_.front();
        queued_.pop_front();
        deliver(std::move(waiting), result);
        return;
    }
    waiting_.push_back(std::move(waiting));
}

bool RecordingProgramRunner::answer(const RunResult& result) {
    return answerOldest(waiting_, result);
}

} // namespace steward
