// steward-key seal <public key> <request id> < partner.hash
//
// Reads the partner-password record on standard input, checks its form and the
// request identifier's, and writes the record sealed to the public key as one
// line. Every failure is one line on standard error and a status:
// 64 usage, 65 a record or identifier in the wrong form, 1 sealing failed.

#include "StewardKeyCore/KeyTransfer.h"
#include "StewardKeyCore/Primitives.h"
#include "StewardKeyCore/RecordForm.h"
#include "StewardKeyCore/SecureBytes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr int exitOk = 0;
constexpr int exitSealFailed = 1;
constexpr int exitUsage = 64;   // EX_USAGE
constexpr int exitDataErr = 65; // EX_DATAERR

constexpr std::string_view usage =
    "usage: steward-key seal <public key> <request id> < partner.hash";
constexpr std::string_view badRecord = "partner.hash isn't in the expected form";
constexpr std::string_view badRequestId = "bad request id";
constexpr std::string_view sealFailed = "could not seal: ";

// Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(std::size_t(n));
    }
    return 0;
}

int fail(int status, std::string_view message) {
    std::string line(message);
    line += '\n';
    writeAll(STDERR_FILENO, line);
    return status;
}

// A record is under 200 bytes; white space around it is allowed, but nothing
// that could make reading standard input exhaust memory.
constexpr std::size_t inputCap = 1024;

// All of standard input, up to the cap. A read error, or input past the cap,
// fails: the caller refuses the record rather than sealing part of it.
bool readAll(int fd, steward::keycore::SecureBytes& out) {
    unsigned char chunk[4096];
    for (;;) {
        const std::size_t room = inputCap + 1 - out.size();
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, room));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const bool ok = n == 0;
            OPENSSL_cleanse(chunk, sizeof chunk);
            return ok;
        }
        out.insert(out.end(), chunk, chunk + n);
        if (out.size() > inputCap) {
            OPENSSL_cleanse(chunk, sizeof chunk);
            return false;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // A reader that went away must show as a failed write, not end the run
    // silently with a signal before the status is decided.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc != 4 || std::string_view(argv[1]) != "seal") {
        return fail(exitUsage, usage);
    }
    const std::string_view publicKey = argv[2];
    const std::string_view requestId = argv[3];

    steward::keycore::SecureBytes input;
    const bool readOk = readAll(STDIN_FILENO, input);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto record = readOk ? steward::keycore::recordFromInput(text) : std::nullopt;
    if (!record) {
        return fail(exitDataErr, badRecord);
    }
    if (!steward::keycore::isRequestIdForm(requestId)) {
        return fail(exitDataErr, badRequestId);
    }

    std::string line;
    try {
        line = steward::KeyTransfer::seal(*record, publicKey, requestId);
    } catch (const std::exception& error) {
        return fail(exitSealFailed, std::string(sealFailed) + error.what());
    }
    line += '\n';
    if (const int error = writeAll(STDOUT_FILENO, line); error != 0) {
        return fail(exitSealFailed, std::string(sealFailed) + std::strerror(error));
    }
    return exitOk;
}
