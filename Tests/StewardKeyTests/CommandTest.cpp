// steward-key run as a program: its arguments, standard input, output,
// messages and exit statuses.

#include "StewardKeyCore/KeyTransfer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::keycore {
namespace {

using test::repeat;

// These messages are compared with the whole of standard error, so the line feed at the end is
// part of what is tested.
constexpr char usageMessage[] =
    "usage: steward-key seal <public key> <request id> < partner.hash\n";
constexpr char recordMessage[] = "partner.hash isn't in the expected form\n";
constexpr char requestIdMessage[] = "bad request id\n";

// Where the program's standard output goes: a pipe the test reads, /dev/full, where writes fail
// with ENOSPC, or a pipe that has lost its reader.
enum class Output { pipe, fullDisk, closedPipe };

struct ProgramRun {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool inputUntouched = false; // every byte of standard input still unread
};

// Reads to end of file, which comes only once every writing end is closed, so runKey closes its
// own copies first. An interrupted read is retried; another error ends the loop and keeps the text
// so far.
std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(chunk, std::size_t(n));
        }
    }
    return text;
}

// Runs the program with `input` waiting in a pipe on standard input. The
// input stays in the pipe if the program never reads it, which the run
// reports. Output is small, so the pipes never fill before the program ends.
// With `inputFile` set, standard input is that file instead of the pipe.
ProgramRun runKey(const std::vector<std::string>& args, const std::string& input,
                  Output output = Output::pipe, const char* inputFile = nullptr) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The input is written before the child exists, so nothing drains the pipe yet and a write
    // beyond its capacity would block forever.
    if (input.size() > 60000 ||
        ::write(in[1], input.data(), input.size()) != ssize_t(input.size())) {
        throw std::runtime_error("input does not fit the pipe");
    }
    ::close(in[1]);
    // The output is settled before the fork. For closedPipe the reading end must be gone by then,
    // or the child would inherit a copy and its writes would not fail.
    int outFd = out[1];
    if (output == Output::fullDisk) {
        outFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    } else if (output == Output::closedPipe) {
        ::close(out[0]);
        out[0] = -1;
    }

    // The argument pointers refer into program and copies, so both must stay alive and unchanged
    // until execv.
    std::vector<char*> argv;
    std::string program = STEWARD_KEY_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    // The child leaves only through execv or _exit, so it never returns into the test runner.
    // Status 127 means the program could not be started.
    if (pid == 0) {
        ::dup2(inputFile ? ::open(inputFile, O_RDONLY) : in[0], STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // An ignored signal stays ignored across execv, so a setting inherited from the test
        // runner could otherwise hide a program that dies of SIGPIPE.
        std::signal(SIGPIPE, SIG_DFL); // as a shell would start it
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Except for /dev/full, outFd is out[1] itself, which is already closed.
    if (outFd != out[1]) {
        ::close(outFd);
    }
    ProgramRun run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by SIGPIPE, signal 13, would show as 141, a status none of these tests expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Counts what is left in the pipe, which works because the parent still holds the reading end.
    // A 97-character record with its line feed must leave 98 bytes. Starting at -1 keeps a failed
    // ioctl from matching an empty input.
    int unread = -1;
    ::ioctl(in[0], FIONREAD, &unread);
    run.inputUntouched = unread == int(input.size());
    if (out[0] >= 0) {
        run.out = readAll(out[0]);
        ::close(out[0]);
    }
    run.err = readAll(err[0]);
    ::close(err[0]);
    ::close(in[0]);
    return run;
}

const std::string salt32 = "00112233445566778899aabbccddeeff";
const std::string hash64 = repeat("0123456789abcdef", 4);
const std::string record = salt32 + ":" + hash64;
const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";

// One key pair is made for the whole suite and the tests only read it, so what one test seals
// doesn't affect another.
class KeyCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pair_ = new KeyTransfer::KeyPair(KeyTransfer::makeKeyPair()); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    static const std::string& key() { return pair_->publicKey; }
    // Opens a line sealed with key(); callers pass the id it was sealed under and strip the line
    // feed first.
    static std::string openLine(const std::string& line, const std::string& id) {
        return std::string(KeyTransfer::open(pair_->privateKey, line, id));
    }

    static KeyTransfer::KeyPair* pair_;
};

KeyTransfer::KeyPair* KeyCommand::pair_ = nullptr;

TEST_F(KeyCommand, UsageErrorsLeaveStandardInputUnread) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"seal"},
        {"seal", key()},
        {"seal", key(), uuid, "extra"},
        {"SEAL", key(), uuid},
        {"Seal", key(), uuid},
        {"open", key(), uuid},
        {"seal ", key(), uuid},
    };
    for (const auto& args : cases) {
        // The waiting record is valid, so finding it unread shows that the arguments are judged
        // before any input is taken.
        const ProgramRun run = runKey(args, record + "\n");
        // Names a case by its first word and the number of words after it, such as "seal +1",
        // which keeps the long key out of the output.
        const std::string label =
            args.empty() ? "(none)" : args[0] + " +" + std::to_string(args.size() - 1);
        // Across these tests 64 stands for wrong arguments, 65 for a bad record or id, and 1 for a
        // failure to seal or write.
        EXPECT_EQ(run.status, 64) << label;
        EXPECT_EQ(run.err, usageMessage) << label;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_TRUE(run.inputUntouched) << label;
    }
}

TEST_F(KeyCommand, InputAndIdentifierErrors) {
    struct Case {
        const char* name;
        std::string input, id;
        const char* message;
    };
    // When record and id are both bad, the record's message is expected, so the order of the two
    // checks matters. The ids of 7 and 65 characters lie just outside the lengths 8 and 64 that
    // the sealing test accepts.
    const std::vector<Case> cases = {
        {"empty input", "", uuid, recordMessage},
        {"input not UTF-8", "\xff\xfe" + record, uuid, recordMessage},
        {"upper-case hexadecimal", salt32 + ":" + repeat("0123456789ABCDEF", 4), uuid,
         recordMessage},
        {"salt of 15 digits", repeat("a", 15) + ":" + hash64, uuid, recordMessage},
        {"salt of 129 digits", repeat("a", 129) + ":" + hash64, uuid, recordMessage},
        {"hash of 63 digits", salt32 + ":" + hash64.substr(1), uuid, recordMessage},
        {"hash of 65 digits", salt32 + ":" + hash64 + "a", uuid, recordMessage},
        {"two records on two lines", record + "\n" + record + "\n", uuid, recordMessage},
        {"record and id both bad", "", "bad_id", recordMessage},
        {"id of 7 characters", record, "abcdef0", requestIdMessage},
        {"id of 65 characters", record, repeat("a", 65), requestIdMessage},
        {"id with an underscore", record, "abcd_ef01", requestIdMessage},
        {"id with a line feed", record, "abcdef01\n", requestIdMessage},
        {"empty id", record, "", requestIdMessage},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runKey({"seal", key(), c.id}, c.input);
        EXPECT_EQ(run.status, 65) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(KeyCommand, KeysThatCannotSeal) {
    std::string withBreak = key();
    // A decoder that skips line breaks would accept this key, but it has to be refused.
    withBreak.insert(40, "\n");
    std::string offCurve = key();
    // Swapping one letter keeps the length and alphabet of base64 intact, so the fault lies in the
    // decoded key. Picking B where an A already stands makes sure the text really changes.
    offCurve[80] = offCurve[80] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string key;
        const char* exactMessage; // null: any description after the prefix
    };
    const std::vector<Case> cases = {
        {"not base64", "not a key", "could not seal: badKey\n"},
        {"line break inside", withBreak, "could not seal: badKey\n"},
        {"empty", "", nullptr},
        {"point off the curve", offCurve, nullptr},
        {"33-byte compressed point", "Ak/u7akD2D0B+IWdXBFx1y/5zl/yIbSApGBo2X49QN6e", nullptr},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runKey({"seal", c.key, uuid}, record);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        if (c.exactMessage) {
            EXPECT_EQ(run.err, c.exactMessage) << c.name;
        } else {
            // Searching backwards from position 0 can only match at the start, so this tests the
            // prefix. The next two checks require some text after it and a single line feed, at
            // the very end.
            EXPECT_EQ(run.err.rfind("could not seal: ", 0), 0u) << c.name << ": " << run.err;
            EXPECT_GT(run.err.size(), std::strlen("could not seal: \n")) << c.name;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": one line";
        }
    }
}

TEST_F(KeyCommand, SealsAcceptedRecordsToOneLine) {
    struct Case {
        const char* name;
        std::string input, id, sealed;
    };
    // The last field is what opening must return: spaces and line breaks around the record are
    // gone, while an odd salt length such as 17 passes unchanged.
    const std::vector<Case> cases = {
        {"record and line feed", record + "\n", uuid, record},
        {"record between spaces", "  " + record + "  ", uuid, record},
        {"record between CRLFs", "\r\n" + record + "\r\n", uuid, record},
        {"salt of 17 digits", repeat("b", 17) + ":" + hash64, uuid, repeat("b", 17) + ":" + hash64},
        {"upper-case UUID", record, "123E4567-E89B-12D3-A456-426614174000", record},
        {"eight hyphens", record, "--------", record},
        {"id of 64 characters", record, repeat("aB3-", 16), record},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runKey({"seal", key(), c.id}, c.input);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        ASSERT_FALSE(run.out.empty()) << c.name;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << c.name;
        // Sealing is randomized, so the line can't be compared with a fixed text and is opened
        // instead.
        EXPECT_EQ(openLine(run.out.substr(0, run.out.size() - 1), c.id), c.sealed) << c.name;
    }
}

TEST_F(KeyCommand, InputIsReadOnlyUpToItsCap) {
    // /dev/zero never ends, so this run finishes only if the program stops reading by itself.
    const ProgramRun endless = runKey({"seal", key(), uuid}, "", Output::pipe, "/dev/zero");
    EXPECT_EQ(endless.status, 65);
    EXPECT_EQ(endless.err, recordMessage);
    EXPECT_EQ(endless.out, "");

    // The cap applies before trimming: 2,000 spaces and 97 characters are refused although a valid
    // record would remain, while the 798 bytes of the next run are accepted.
    const ProgramRun padded = runKey({"seal", key(), uuid}, repeat(" ", 2000) + record);
    EXPECT_EQ(padded.status, 65);
    EXPECT_EQ(padded.err, recordMessage);

    const ProgramRun roomy = runKey({"seal", key(), uuid}, repeat(" ", 700) + record + "\n");
    ASSERT_EQ(roomy.status, 0) << roomy.err;
    EXPECT_EQ(openLine(roomy.out.substr(0, roomy.out.size() - 1), uuid), record);
}

TEST_F(KeyCommand, SealingTwiceGivesTwoLines) {
    const ProgramRun first = runKey({"seal", key(), uuid}, record);
    const ProgramRun second = runKey({"seal", key(), uuid}, record);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    EXPECT_NE(first.out, second.out);
}

TEST_F(KeyCommand, AFailedWriteIsAFailure) {
    const ProgramRun full = runKey({"seal", key(), uuid}, record, Output::fullDisk);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, std::string("could not seal: ") + std::strerror(ENOSPC) + "\n");

    // runKey restores the default SIGPIPE action, so the program itself must keep the signal from
    // ending it before it can report EPIPE.
    const ProgramRun closed = runKey({"seal", key(), uuid}, record, Output::closedPipe);
    EXPECT_EQ(closed.status, 1) << "not ended by SIGPIPE either";
    EXPECT_EQ(closed.err, std::string("could not seal: ") + std::strerror(EPIPE) + "\n");
}

} // namespace
} // namespace steward::keycore
