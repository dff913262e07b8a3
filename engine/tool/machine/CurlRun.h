#pragma once

// curl run the way the service runs it for a list download and for a relay
// call: its options given whole, its standard output (the --write-out
// text) kept and its errors dropped, no signal held back, and a time limit
// to end, past which it is killed.

#include "StewardProcess/ChildProcess.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace steward::engine {

struct CurlRun {
    // Read by curl (a body sent with "@-") from its standard input;
    // otherwise its input is /dev/null.
    std::optional<QByteArray> input;
    // The files curl makes are root's alone (umask 077).
    bool privateFiles = false;
    // Hears curl's process as soon as it runs.
    std::function<void(pid_t)> started;
};

// curl with `arguments`, for `limit` at the most. Without curl on the
// system's path, it can't start (ENOENT).
process::Finished runCurl(const QStringList& arguments, std::chrono::milliseconds limit,
                          const CurlRun& how = {});

} // namespace steward::engine
