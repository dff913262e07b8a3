#pragma once

// A program started as a child process: fork and exec, with what the child
// keeps and where its standard streams go said by the caller. Everything is
// prepared before the fork; the child calls only what is safe between fork
// and exec in a process with threads. The caller learns, before start()
// returns, whether the program runs: a pipe closed on exec tells it.
// run() starts a program the same way and waits for it within a limit,
// keeping what it writes.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace steward::process {

struct Child {
    // argv[0] is the program's path, run as it is (no search of PATH).
    std::vector<std::string> argv;
    // "NAME=value" each; without it the child has this process's environment.
    std::optional<std::vector<std::string>> environment;

    enum class Input {
        inherit, // this process's standard input
        null,    // /dev/null
        text,    // `text`, through a pipe closed once it is written
    };
    Input input = Input::inherit;
    std::string text;

    // Standard output and standard error, both (run() keeps them instead).
    enum class Output {
        inherit,  // this process's
        null,     // /dev/null
        appendTo, // appended to `outputFile`, made (0600) when missing
    };
    Output output = Output::inherit;
    std::string outputFile;

    // Every descriptor above standard error closed, not only those marked
    // close-on-exec.
    bool closeOtherFds = false;
    // A session of its own: no terminal, no group shared with this process.
    bool newSession = false;
    // A process group of its own, so a signal to the group reaches what the
    // program starts too.
    bool newGroup = false;
    // No signal held back, whatever this process holds.
    bool noSignalsHeld = false;
    // SIGPIPE's default action, whatever this process does with it.
    bool defaultSigpipe = false;
    // The mask the program's files are made with; without it, this
    // process's.
    std::optional<mode_t> umask;
    // Written to the child's standard error (as redirected) when the
    // program can't be started.
    std::string cantStartMessage;
};

struct Started {
    // The child; -1 when none could be made.
    pid_t pid = -1;
    // 0 once the program runs. Otherwise the errno of what failed: making
    // the child, or in the child its streams or the exec; such a child has
    // ended with 127 and is the caller's to reap.
    int error = 0;
};

Started start(const Child& child);

// Waits for `pid` to end, through any signal meanwhile: its exit code, or
// 128 and the number of the signal that ended it.
int waitFor(pid_t pid);

// How a program run() waited for ended, and what it wrote.
struct Finished {
    enum class End {
        exited,    // with `status` as its exit code
        signalled, // by the signal `status`
        timedOut,  // still running at the limit: killed, its group with it
                   // when it has one of its own, and reaped
        cantStart, // `status` is the errno of what failed
    };
    End end = End::cantStart;
    int status = 0;
    std::string output; // its standard output
    std::string errors; // its standard error

    bool succeeded() const { return end == End::exited && status == 0; }
};

// Starts `child` and waits for it to end, `limit` at the most, through any
// signal meanwhile. Its standard output and standard error each go through
// a pipe of their own and are kept whole, read as they come, while the
// input text is written as the program takes it, so no amount of either
// stalls the two sides. Once the program has ended, what it wrote is read
// and the run returns, even while a program it started still holds its
// streams. `started` hears the program's process as soon as it runs.
Finished run(const Child& child, std::chrono::milliseconds limit,
             const std::function<void(pid_t)>& started = {});

} // namespace steward::process
