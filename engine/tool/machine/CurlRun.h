#pragma once

// curl run the way the service runs it for a list download and for a relay
// call: its options given whole, its standard output (the --write-out
// text) kept and its errors dropped, ten seconds to start and a time limit
// to end, past which it is killed.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace steward::engine {

class CurlRun {
public:
    enum class End {
        exited,   // with exitCode()
        crashed,  // ended by a signal
        timedOut, // past the limit, and killed
    };

    // With `input` curl reads it (a body sent with "@-") from its standard
    // input, otherwise from /dev/null.
    CurlRun(const QStringList& arguments, std::optional<QByteArray> input);

    // The files curl makes are root's alone (umask 077), and it starts with
    // no signal held back, whatever this process holds.
    void keepPrivate();

    // False when curl couldn't be started.
    bool start();
    pid_t pid() const;
    // Hands over the input and waits for curl to end, `limitMs` at the most.
    End finish(int limitMs);
    int exitCode() const;
    QByteArray output();

private:
    QStringList arguments_;
    std::optional<QByteArray> input_;
    QProcess curl_;
};

} // namespace steward::engine
