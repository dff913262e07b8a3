// steward-bench-exec COUNT PROGRAM [ARG...]: starts PROGRAM COUNT times, one
// after the other, and prints the total time in microseconds and how many
// starts failed (a refused start fails).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: steward-bench-exec COUNT PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    long failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
            ++failed;
            continue;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("%lld %ld\n", static_cast<long long>(elapsed.count()), failed);
    return 0;
}
