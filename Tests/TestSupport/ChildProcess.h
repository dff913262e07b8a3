// A program a test starts as its child (a daemon, a server, a command) and
// waits on by condition: something in its log, a file it makes, its exit.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace steward::test {

// The program runs with the test's environment and `environment`'s
// "NAME=value" entries over it; its standard output and error go to files of
// its own that the test reads. It never outlives the test: it is killed when
// the thread that started it ends, and at the latest when this goes.
class ChildProcess {
public:
    ChildProcess(std::string program, std::vector<std::string> arguments,
                 std::vector<std::string> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits until ready() holds: true then; false at the deadline or when the
    // program ended first.
    bool waitUntil(const std::function<bool()>& ready,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until the program wrote the text to its standard error.
    bool waitForLog(const std::string& text,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits for the program to end and gives its exit status (128 + the
    // signal when a signal ended it); -1 at the deadline.
    int waitExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Asks it to end (SIGTERM) and waits as waitExit() does.
    int terminate(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Ends it at once (SIGKILL) and waits for it.
    void kill();
    bool running();

    std::string log() const;    // what it wrote to standard error so far
    std::string output() const; // what it wrote to standard output so far

private:
    // Takes the exit status when the program has ended (without waiting).
    bool reaped();

    int pid_ = -1;
    std::string folder_;
    std::optional<int> status_;
};

} // namespace steward::test
