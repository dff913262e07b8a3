#include "StewardProcess/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::process {
namespace {

using Clock = std::chrono::steady_clock;

// How often a run without a process descriptor looks whether its program
// has ended.
constexpr std::chrono::milliseconds kEndedTick{10};

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void closeBoth(int (&fds)[2]) {
    closeFd(fds[0]);
    closeFd(fds[1]);
}

// A pipe, both ends closed on exec and clear of the standard streams, so
// moving one end onto a standard stream in the child never meets the other.
bool makePipe(int (&fds)[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        fds[0] = fds[1] = -1;
        return false;
    }
    for (int& fd : fds) {
        if (fd <= STDERR_FILENO) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fd);
            fd = moved;
        }
    }
    if (fds[0] < 0 || fds[1] < 0) {
        const int failed = errno;
        closeBoth(fds);
        errno = failed;
        return false;
    }
    return true;
}

// `fd` as `target`, left open across the exec.
bool moveTo(int fd, int target) {
    if (fd == target) {
        return ::fcntl(fd, F_SETFD, 0) == 0;
    }
    return ::dup2(fd, target) == target;
}

// Writes what `fd` takes now. SIGPIPE is held back meanwhile and one the
// write raised is taken, so a reader gone is an error (EPIPE), never this
// process's end.
ssize_t writeSome(int fd, const char* data, std::size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    ::sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t n = ::write(fd, data, size);
    const int failed = errno;
    if (n < 0 && failed == EPIPE && !pendingBefore) {
        const timespec now{};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = failed;
    return n;
}

void writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = writeSome(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += std::size_t(n);
    }
}

// The child's streams as the caller chose them, or its standard output and
// standard error onto `out` and `err` when a run keeps them.
bool setStreams(const Child& child, int input, int out, int err) {
    int null = -1;
    const bool keep = out >= 0;
    if (child.input == Child::Input::null || (!keep && child.output == Child::Output::null)) {
        null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) {
            return false;
        }
    }
    if (!keep) {
        out = err = null;
        if (child.output == Child::Output::appendTo) {
            out = err =
                ::open(child.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (out < 0) {
                return false;
            }
        }
    }
    const int in = child.input == Child::Input::text ? input : null;
    if (in >= 0 && !moveTo(in, STDIN_FILENO)) {
        return false;
    }
    if (keep || child.output != Child::Output::inherit) {
        return moveTo(out, STDOUT_FILENO) && moveTo(err, STDERR_FILENO);
    }
    return true;
}

// The child's side, up to the exec. Returns only when something failed,
// with errno set.
void becomeProgram(const Child& child, char* const* argv, char* const* envp, int input, int out,
                   int err, int& report) {
    if (child.noSignalsHeld) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    if (child.defaultSigpipe) {
        ::signal(SIGPIPE, SIG_DFL);
    }
    if (child.umask) {
        ::umask(*child.umask);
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
    if (!setStreams(child, input, out, err)) {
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

struct Launched {
    Started started;
    // The input pipe's end for the text, when the child takes text: the
    // caller's to write and close.
    int input = -1;
};

// Starts `child`; with `out` and `err` (pipe ends) its standard output and
// standard error go there, whatever `child.output` says.
Launched launch(const Child& child, int out = -1, int err = -1) {
    if (child.argv.empty()) {
        return {{-1, EINVAL}};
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
    if ((child.input == Child::Input::text && !makePipe(input)) || !makePipe(report)) {
        const int failed = errno;
        closeBoth(input);
        return {{-1, failed}};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int failed = errno;
        closeBoth(input);
        closeBoth(report);
        return {{-1, failed}};
    }
    if (pid == 0) {
        ::close(report[0]);
        becomeProgram(child, argv.data(), child.environment ? envp.data() : environ, input[0], out,
                      err, report[1]);
        const int failed = errno;
        writeAll(report[1], reinterpret_cast<const char*>(&failed), sizeof failed);
        ::_exit(127);
    }
    if (child.newGroup) {
        ::setpgid(pid, pid); // either side may get there first
    }
    closeFd(report[1]);
    closeFd(input[0]);
    Launched launched{{pid, 0}, input[1]};
    int failed = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
    }
    closeFd(report[0]);
    if (got == ssize_t(sizeof failed)) {
        launched.started.error = failed;
    }
    return launched;
}

// ---- a run -----------------------------------------------------------------

// Reads of a pipe's buffer size that empty a pipe of the largest size a
// process may give it without privileges.
constexpr int kPipeReads = 16;

// One of a run's output pipes, read into its string as it comes.
struct Reading {
    int fd;
    std::string* into;

    // Reads what is there, `reads` pieces at the most; closes the pipe once
    // it is done with. False once nothing more is there now.
    bool take(int reads = 1) {
        char buffer[65536];
        while (fd >= 0 && reads-- > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into->append(buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) {
                ++reads;
                continue;
            }
            if (n == 0 || errno != EAGAIN) {
                closeFd(fd);
            }
            return false;
        }
        return fd >= 0;
    }
};

// A descriptor that turns readable once `pid` has ended; -1 where the
// kernel has none.
int processFd(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Whether `pid` has ended, reaping it.
bool ended(pid_t pid, int& waitStatus) {
    for (;;) {
        const pid_t got = ::waitpid(pid, &waitStatus, WNOHANG);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == ECHILD) {
            // Reaped elsewhere: ended, how is unknown, so not a success.
            waitStatus = W_EXITCODE(127, 0);
            return true;
        }
        return got == pid;
    }
}

void reap(pid_t pid, int& waitStatus) {
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
}

class RunningChild {
public:
    RunningChild(pid_t pid, int input, std::string_view text, int out, int err, Finished& finished)
        : pid_(pid), input_(input),
          text_(text), out_{out, &finished.output}, err_{err, &finished.errors},
          pidfd_(processFd(pid)) {
        if (text_.empty() || !setNonBlocking(input_)) {
            closeFd(input_);
        }
        for (int* fd : {&out_.fd, &err_.fd}) {
            if (!setNonBlocking(*fd)) {
                closeFd(*fd);
            }
        }
    }
    ~RunningChild() {
        closeFd(input_);
        closeFd(out_.fd);
        closeFd(err_.fd);
        closeFd(pidfd_);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Until the program ends or the deadline passes; false at the deadline.
    bool serve(Clock::time_point deadline, int& waitStatus) {
        while (!ended(pid_, waitStatus)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const pollfd wanted[] = {{out_.fd, POLLIN, 0},
                                     {err_.fd, POLLIN, 0},
                                     {input_, POLLOUT, 0},
                                     {pidfd_, POLLIN, 0}};
            pollfd fds[std::size(wanted)];
            nfds_t n = 0;
            for (const pollfd& one : wanted) {
                if (one.fd >= 0) {
                    fds[n++] = one;
                }
            }
            const auto wait = pidfd_ >= 0 ? left : std::min(left, kEndedTick);
            if (::poll(fds, n, int(std::min<long long>(wait.count(), 60000))) <= 0) {
                continue; // the time, or a signal: look again
            }
            for (nfds_t i = 0; i < n; ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                if (fds[i].fd == out_.fd) {
                    out_.take();
                } else if (fds[i].fd == err_.fd) {
                    err_.take();
                } else if (fds[i].fd == input_) {
                    feed();
                }
            }
        }
        // What it wrote before it ended is in the pipes (a pipe holds a
        // megabyte at most); a program it started may hold them open, and
        // isn't waited for.
        out_.take(kPipeReads);
        err_.take(kPipeReads);
        return true;
    }

private:
    void feed() {
        const ssize_t n = writeSome(input_, text_.data(), text_.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            closeFd(input_); // it stopped reading
            return;
        }
        text_.remove_prefix(std::size_t(n));
        if (text_.empty()) {
            closeFd(input_);
        }
    }

    pid_t pid_;
    int input_;
    std::string_view text_;
    Reading out_;
    Reading err_;
    int pidfd_;
};

} // namespace

Started start(const Child& child) {
    Launched launched = launch(child);
    if (launched.input >= 0) {
        if (launched.started.error == 0) {
            writeAll(launched.input, child.text.data(), child.text.size());
        }
        closeFd(launched.input);
    }
    return launched.started;
}

int waitFor(pid_t pid) {
    int status = 0;
    reap(pid, status);
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

Finished run(const Child& child, std::chrono::milliseconds limit,
             const std::function<void(pid_t)>& started) {
    const auto deadline = Clock::now() + limit;
    Finished finished;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!makePipe(out) || !makePipe(err)) {
        finished.status = errno;
        closeBoth(out);
        return finished;
    }
    Launched launched = launch(child, out[1], err[1]);
    closeFd(out[1]);
    closeFd(err[1]);
    const pid_t pid = launched.started.pid;
    if (launched.started.error != 0) {
        finished.status = launched.started.error;
        closeFd(launched.input);
        closeFd(out[0]);
        closeFd(err[0]);
        if (pid > 0) {
            waitFor(pid); // it ended without running the program
        }
        return finished;
    }
    if (started) {
        started(pid);
    }
    int waitStatus = 0;
    bool inTime = false;
    {
        RunningChild running(pid, launched.input, child.text, out[0], err[0], finished);
        inTime = running.serve(deadline, waitStatus);
    }
    if (!inTime) {
        ::kill(child.newGroup ? -pid : pid, SIGKILL);
        reap(pid, waitStatus);
        finished.end = Finished::End::timedOut;
    } else if (WIFSIGNALED(waitStatus)) {
        finished.end = Finished::End::signalled;
        finished.status = WTERMSIG(waitStatus);
    } else {
        finished.end = Finished::End::exited;
        finished.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 0;
    }
    return finished;
}

} // namespace steward::process
