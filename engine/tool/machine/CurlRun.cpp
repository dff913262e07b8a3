#include "machine/CurlRun.h"

#include <csignal>
#include <sys/stat.h>
#include <utility>

namespace steward::engine {
namespace {

constexpr int kStartMs = 10000;
constexpr int kKilledMs = 5000;

} // namespace

CurlRun::CurlRun(const QStringList& arguments, std::optional<QByteArray> input)
    : arguments_(arguments), input_(std::move(input)) {
    if (!input_) {
        curl_.setStandardInputFile(QProcess::nullDevice());
    }
}

void CurlRun::keepPrivate() {
    curl_.setChildProcessModifier([] {
        ::umask(077);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
}

bool CurlRun::start() {
    curl_.start(QStringLiteral("curl"), arguments_);
    return curl_.waitForStarted(kStartMs);
}

pid_t CurlRun::pid() const {
    return pid_t(curl_.processId());
}

CurlRun::End CurlRun::finish(int limitMs) {
    if (input_) {
        curl_.write(*input_);
        curl_.closeWriteChannel();
    }
    if (!curl_.waitForFinished(limitMs)) {
        curl_.kill();
        curl_.waitForFinished(kKilledMs);
        return End::timedOut;
    }
    return curl_.exitStatus() == QProcess::NormalExit ? End::exited : End::crashed;
}

int CurlRun::exitCode() const {
    return curl_.exitCode();
}

QByteArray CurlRun::output() {
    return curl_.readAllStandardOutput();
}

} // namespace steward::engine
