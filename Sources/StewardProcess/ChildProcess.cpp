#include "StewardProcess/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::process {
namespace {

void closeBoth(const int (&fds)[2]) {
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// `fd` as `target`, left open across the exec.
bool moveTo(int fd, int target) {
    if (fd == target) {
        return ::fcntl(fd, F_SETFD, 0) == 0;
    }
    return ::dup2(fd, target) == target;
}

void writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += std::size_t(n);
    }
}

// The child's side, up to the exec. Returns only when something failed,
// with errno set.
void becomeProgram(const Child& child, char* const* argv, char* const* envp, int input,
                   int& report) {
    if (child.noSignalsHeld) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    if (child.defaultSigpipe) {
        ::signal(SIGPIPE, SIG_DFL);
    }
    if (child.newSession) {
        ::setsid();
    }
    if (child.newGroup) {
        ::setpgid(0, 0);
    }
    // The report pipe keeps clear of the standard streams about to be set.
    if (report <= STDERR_FILENO) {
        const int moved = ::fcntl(report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            return;
        }
        report = moved;
    }
    int null = -1;
    if (child.input == Child::Input::null || child.output == Child::Output::null) {
        null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) {
            return;
        }
    }
    int out = null;
    if (child.output == Child::Output::appendTo) {
        out = ::open(child.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0) {
            return;
        }
    }
    const int in = child.input == Child::Input::text ? input : null;
    if (in >= 0 && !moveTo(in, STDIN_FILENO)) {
        return;
    }
    if (child.output != Child::Output::inherit &&
        (!moveTo(out, STDOUT_FILENO) || !moveTo(out, STDERR_FILENO))) {
        return;
    }
    if (child.closeOtherFds) {
        ::close_range(STDERR_FILENO + 1, unsigned(report) - 1, 0);
        ::close_range(unsigned(report) + 1, ~0U, 0);
    }
    ::execve(argv[0], argv, envp);
    const int failed = errno;
    writeAll(STDERR_FILENO, child.cantStartMessage.data(), child.cantStartMessage.size());
    errno = failed;
}

} // namespace

Started start(const Child& child) {
    if (child.argv.empty()) {
        return {-1, EINVAL};
    }
    std::vector<char*> argv;
    for (const std::string& a : child.argv) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (child.environment) {
        for (const std::string& e : *child.environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
    }
    int input[2] = {-1, -1};
    int report[2] = {-1, -1};
    if ((child.input == Child::Input::text && ::pipe2(input, O_CLOEXEC) != 0) ||
        ::pipe2(report, O_CLOEXEC) != 0) {
        const int failed = errno;
        closeBoth(input);
        return {-1, failed};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int failed = errno;
        closeBoth(input);
        closeBoth(report);
        return {-1, failed};
    }
    if (pid == 0) {
        ::close(report[0]);
        becomeProgram(child, argv.data(), child.environment ? envp.data() : environ, input[0],
                      report[1]);
        const int failed = errno;
        writeAll(report[1], reinterpret_cast<const char*>(&failed), sizeof failed);
        ::_exit(127);
    }
    if (child.newGroup) {
        ::setpgid(pid, pid); // either side may get there first
    }
    ::close(report[1]);
    Started started{pid, 0};
    int failed = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == ssize_t(sizeof failed)) {
        started.error = failed;
    }
    if (child.input == Child::Input::text) {
        ::close(input[0]);
        if (started.error == 0) {
            writeAll(input[1], child.text.data(), child.text.size());
        }
        ::close(input[1]);
    }
    return started;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace steward::process
