/*
 * Runs a program as a forked child whose output goes to two files in a temporary folder, and
 * learns of its end by polling. The constructor prepares everything, forks and executes; log() and
 * output() reread the files on each call, and the waits check them and the exit status every 5 ms.
 * status_ is shared by all of this: once it is set the child counts as gone, either collected by
 * waitpid or never started. The methods that send signals ask reaped() first, so a collected pid
 * is not signalled again.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace steward::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's environment with `extra` over it: an entry of `extra` replaces
// the one of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its "=", so for "PATH=/usr/bin" it is "PATH=", which "PATH=/x" replaces
        // and "PATHS=/x" does not. An entry without "=" gives npos + 1 = 0, an empty name, and is
        // kept as it is.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& given : extra)
            replaced = replaced || (!name.empty() && given.starts_with(name));
        if (!replaced)
            entries.emplace_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The pointers borrow the strings' own buffers, so `texts` must stay alive and unchanged until
// execve has used them. The closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
int exitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

} // namespace

ChildProcess::ChildProcess(std::string program, std::vector<std::string> arguments,
                           std::vector<std::string> environment) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/steward-child-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        // With a status set, reaped() is true and no later call signals or waits for pid_, which
        // is still -1.
        status_ = 127;
        return;
    }
    folder_ = pattern;
    // Everything the child needs is made before it is forked: a test may run
    // threads, and between fork and exec the child may only make system calls.
    arguments.insert(arguments.begin(), program);
    std::vector<std::string> entries = environmentWith(environment);
    const std::vector<char*> argv = pointersTo(arguments);
    const std::vector<char*> envp = pointersTo(entries);
    // Close-on-exec keeps these descriptors out of other programs the test starts; the copies dup2
    // makes in the child do not carry the flag.
    const int out =
        ::open((folder_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err =
        ::open((folder_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork so the child can compare it with its own parent.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // A test that dies (a failed assertion in a thread, a crash) takes
        // its child with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; the child then
        // has another parent and leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    for (const int fd : {in, out, err}) {
        if (fd >= 0)
            ::close(fd);
    }
    // A failed fork must look like an ended program: kill() would otherwise pass -1 to ::kill,
    // which addresses every process the user may signal.
    if (pid_ < 0)
        status_ = 127;
}

// The child is ended and collected first, so it no longer writes into the folder being removed.
ChildProcess::~ChildProcess() {
    kill();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// WNOHANG makes waitpid return 0 while the child runs. The status is kept because an exited child
// can be collected only once.
bool ChildProcess::reaped() {
    if (status_)
        return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_)
        return false;
    status_ = exitStatus(raw);
    return true;
}

bool ChildProcess::running() {
    return !reaped();
}

// ready() is asked before the exit and the deadline are looked at, so it runs at least once, even
// with a zero deadline, and a condition already met counts although the program has ended.
bool ChildProcess::waitUntil(const std::function<bool()>& ready,
                             std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (ready())
            return true;
        if (reaped() || std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Searches the whole log each time, so text written before this call counts too.
bool ChildProcess::waitForLog(const std::string& text, std::chrono::milliseconds deadline) {
    return waitUntil([&] { return log().find(text) != std::string::npos; }, deadline);
}

int ChildProcess::waitExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!reaped()) {
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return *status_;
}

// There is no step up to SIGKILL here: after -1 the program may still be running, until kill() or
// the destructor ends it.
int ChildProcess::terminate(std::chrono::milliseconds deadline) {
    if (!reaped())
        ::kill(pid_, SIGTERM);
    return waitExit(deadline);
}

// An exit status already taken stays as it was. Otherwise the wait has no deadline, as SIGKILL
// cannot be caught or ignored.
void ChildProcess::kill() {
    if (reaped())
        return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) == pid_)
        status_ = exitStatus(raw);
}

std::string ChildProcess::log() const {
    return readFile(folder_ + "/stderr");
}

std::string ChildProcess::output() const {
    return readFile(folder_ + "/stdout");
}

} // namespace steward::test
