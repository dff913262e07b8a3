// steward-backend: the development backend on loopback.
//
//   steward-backend --listen 127.0.0.1:PORT --db FILE [options]
//
// See backend/README.md for the options, the keys file and the admin endpoints.
#include "Backend.h"

#include "Crypto.h"
#include "GuardedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

// Goes to stdout with status 0 for --help, and to stderr through fail() after an unknown option.
// The defaults quoted here are plain text, so a default changed in the code has to be changed here
// as well.
const char* kUsage =
    "usage: steward-backend [--listen HOST:PORT] [--db FILE] [options]\n"
    "  --listen HOST:PORT         loopback address to serve on, default 127.0.0.1:47800\n"
    "                             (port 0 picks a free one)\n"
    "  --db FILE                  SQLite database file, default :memory:\n"
    "  --publishable-key KEY      the project's publishable key (generated when absent)\n"
    "  --token-secret-file FILE   secret that signs access tokens (generated when absent)\n"
    "  --admin-secret-file FILE   secret for /admin/v1 (generated when absent)\n"
    "  --keys-file FILE           write url, keys and demo accounts here (0600), once serving\n"
    "  --seed                     create the demo circle and print its accounts\n"
    "  --seed-password PASSWORD   password of the demo accounts (generated when absent)\n"
    "  --confirm-email            new accounts must be confirmed before signing in\n"
    "  --access-ttl SECONDS       access-token lifetime (default 3600)\n"
    "  --refresh-ttl SECONDS      refresh-token lifetime (default 2592000, 30 days)\n"
    "  --password-iterations N    PBKDF2 iterations for new hashes (default 600000, min 1000)\n"
    "  --pair-code-ttl SECONDS    pairing-code lifetime, 1 to 600 (default 120)\n"
    "  --release-manifest FILE    JSON manifest served by latest-release\n"
    "  --release-archive FILE     serve this file at /releases/<its name>\n"
    "  --request-deadline SECONDS time to send a whole request, and to take its answer\n"
    "                             (default 30)\n"
    "  --max-client-connections N connections one address may hold open (default 8)\n"
    "  --quiet                    no request log\n";

// Exits with status 2. Being noreturn, it lets readSecretFile and parseNumber leave their error
// paths without a return value. std::exit skips the destructors of main's locals, so whatever must
// be undone, such as a temporary file, has to be undone before the call.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "steward-backend: %s\n", why.c_str());
    std::exit(2);
}

std::string readSecretFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = backend::trimmed(ss.str());
    // The length is taken after trimming, so what trimmed() strips does not count towards the 16.
    // It counts bytes, not characters.
    if (s.size() < 16)
        fail(path + " must hold a secret of at least 16 characters");
    return s;
}

// Accepts min and max themselves. Text that is no number, a value too large for long long and one
// outside the range all end in the same message, because each reaches the catch below as an
// exception.
int64_t parseNumber(const std::string& text, const char* option, int64_t min, int64_t max) {
    try {
        size_t used = 0;
        long long v = std::stoll(text, &used);
        // stoll stops at the first character it can't use, so the length it consumed must be the
        // whole text: "30x" parses as 30 with used at 2 of 3 and is refused.
        if (used != text.size() || v < min || v > max)
            throw std::out_of_range(option);
        return v;
    } catch (const std::exception&) {
        fail(std::string(option) + " takes a number from " + std::to_string(min) + " to " +
             std::to_string(max));
    }
}

// Takes numeric addresses only. A name such as "localhost" fails both inet_pton calls and counts
// as not loopback, so nothing is resolved here.
bool isLoopback(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Written under a temporary name and renamed, so a reader never sees half a file.
void writePrivateFile(const std::string& path, const std::string& text) {
    // The temporary name is the target's path with a suffix, so both lie in one directory and the
    // rename stays within one filesystem. The process id keeps two running backends from sharing
    // the name.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    // O_EXCL refuses a name that already exists, even as a symbolic link, so the text goes into a
    // file created here. The mode is given at creation, which leaves no moment when others could
    // open it.
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create " + tmp + ": " + std::strerror(errno));
    size_t off = 0;
    // write may take only part of the text, so each pass goes on from off.
    while (off < text.size()) {
        ssize_t n = write(fd, text.data() + off, text.size() - off);
        // The temporary file is removed before fail(), since nothing after that call runs.
        if (n <= 0) {
            close(fd);
            unlink(tmp.c_str());
            fail("cannot write " + tmp);
        }
        off += static_cast<size_t>(n);
    }
    close(fd);
    // rename replaces an existing file at path in one step. Until then the old contents stay
    // readable, and a failed run leaves them in place.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        fail("cannot write " + path + ": " + std::strerror(errno));
    }
}

} // namespace

int main(int argc, char** argv) {
    umask(077); // the database and the keys file hold secrets
    // Without this, writing to a connection the client has already closed would end the whole
    // process. Ignored, the signal becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);

    backend::Config cfg;
    backend::ConnectionLimits limits;
    std::string listen = "127.0.0.1:47800", dbPath = ":memory:", keysFile, seedPassword;
    bool seed = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns the argument after the option and moves i past it, so the loop does not read the
        // value as an option. The value is not examined: "--db --seed" names the database "--seed"
        // and seeds nothing.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--listen")
            listen = next();
        else if (a == "--db")
            dbPath = next();
        else if (a == "--publishable-key")
            cfg.publishableKey = next();
        else if (a == "--token-secret-file")
            cfg.tokenSecret = readSecretFile(next());
        else if (a == "--admin-secret-file")
            cfg.adminSecret = readSecretFile(next());
        else if (a == "--keys-file")
            keysFile = next();
        else if (a == "--seed")
            seed = true;
        else if (a == "--seed-password")
            seedPassword = next();
        else if (a == "--confirm-email")
            cfg.confirmEmail = true;
        else if (a == "--access-ttl")
            cfg.accessTtl = parseNumber(next(), "--access-ttl", 1, 30LL * 24 * 3600);
        else if (a == "--refresh-ttl")
            cfg.refreshTtl = parseNumber(next(), "--refresh-ttl", 60, 365LL * 24 * 3600);
        else if (a == "--password-iterations")
            cfg.passwordIterations =
                static_cast<int>(parseNumber(next(), "--password-iterations", 1000, 10000000));
        else if (a == "--pair-code-ttl")
            cfg.pairCodeTtl = parseNumber(next(), "--pair-code-ttl", 1, backend::kMaxPairCodeTtl);
        else if (a == "--release-manifest") {
            std::ifstream in(next());
            // With exceptions turned off, a file that can't be read or parsed gives a discarded
            // value. That is not an object either, so the one check below covers all three cases.
            auto manifest = backend::Json::parse(in, nullptr, false);
            if (!manifest.is_object())
                fail("the release manifest is not a JSON object");
            cfg.releaseManifest = manifest;
        } else if (a == "--release-archive") {
            const std::string path = next();
            std::ifstream in(path, std::ios::binary);
            if (!in)
                fail("cannot read " + path);
            std::stringstream ss;
            ss << in.rdbuf();
            // The archive is read whole at startup and held behind a shared pointer, so copying
            // the Config does not copy its bytes. A file changed on disk later is not picked up.
            cfg.releaseArchive = std::make_shared<const std::string>(ss.str());
            // Keeps what follows the last slash: "dist/app.tar.gz" gives "app.tar.gz". Without a
            // slash find_last_of returns npos, npos + 1 wraps to 0 and the whole path is the name.
            cfg.releaseArchiveName = path.substr(path.find_last_of('/') + 1);
        } else if (a == "--request-deadline")
            limits.requestDeadlineMs =
                static_cast<int>(parseNumber(next(), "--request-deadline", 1, 3600)) * 1000;
        else if (a == "--max-client-connections")
            limits.maxConnectionsPerClient =
                static_cast<int>(parseNumber(next(), "--max-client-connections", 1, 1000));
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--help" || a == "-h") {
            // Options are handled in order, so a bad one before --help still fails first.
            std::fputs(kUsage, stdout);
            return 0;
        } else
            fail("unknown option " + a + "\n" + kUsage);
    }
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:47800"
    // splits into "[::1]" and "47800".
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        fail("--listen takes HOST:PORT");
    std::string host = listen.substr(0, colon);
    // inet_pton takes an IPv6 address without brackets, so they come off here and go back on when
    // the url is built.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    int port = static_cast<int>(parseNumber(listen.substr(colon + 1), "--listen port", 0, 65535));
    // Tokens and passwords travel in the clear here, so only loopback is served.
    if (!isLoopback(host))
        fail("--listen must be a loopback address (127.0.0.0/8 or ::1)");
    // An empty password means none was given, and one is generated when seeding. The check applies
    // even without --seed.
    if (!seedPassword.empty() && seedPassword.size() < 8)
        fail("--seed-password must have at least 8 characters");

    if (cfg.publishableKey.empty())
        cfg.publishableKey = "sb_publishable_" + backend::crypto::randomToken(18);
    // A generated secret lasts for this run only. Access tokens signed with it do not verify after
    // a restart, unless --token-secret-file supplies a fixed one.
    if (cfg.tokenSecret.empty())
        cfg.tokenSecret = backend::crypto::randomBytes(32);
    // A generated admin secret is not among the lines printed below. It is written out only
    // through --keys-file.
    if (cfg.adminSecret.empty())
        cfg.adminSecret = backend::crypto::randomToken(24);

    // Signals are taken by one thread, so the server stops cleanly on SIGTERM.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Threads inherit the mask of the thread that starts them, so this has to come before the
    // first one is created. A thread with SIGTERM unblocked could take it with the default action
    // and end the process at once.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<backend::Backend> app;
    try {
        // Built inside the try so that a constructor error ends as a one-line message, and held by
        // pointer so that it outlives the block.
        app = std::make_unique<backend::Backend>(cfg, dbPath);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    backend::SeedResult seeded;
    if (seed) {
        if (seedPassword.empty())
            seedPassword = "demo-" + backend::crypto::randomToken(9);
        seeded = app->seed(seedPassword);
    }

    // Never more than half the threads for one address, so one client can't
    // hold every thread while it stays under its cap.
    limits.threads = std::max(32, 2 * limits.maxConnectionsPerClient);
    // A single read may not wait longer than the whole request is allowed: "--request-deadline 5"
    // gives 5000 ms and lowers a longer read timeout to that. It comes after the option loop, when
    // the deadline is final.
    limits.readTimeoutMs = std::min(limits.readTimeoutMs, limits.requestDeadlineMs);
    // Declared after app and so destroyed before it, which keeps what app installs in the server
    // from outliving app.
    backend::GuardedServer server(limits);
    app->install(server);
    if (!quiet)
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // Method, path and status only: headers, queries and bodies can hold secrets.
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    // With port 0 the assignment inside the condition stores the port the system picked, so the
    // url and the keys below carry the real number. A failed bind gives a value that is not
    // positive.
    bool bound =
        port == 0 ? (port = server.bind_to_any_port(host)) > 0 : server.bind_to_port(host, port);
    if (!bound)
        fail("cannot listen on " + listen);
    server.widenBacklog();

    std::string url = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                      ":" + std::to_string(port);
    backend::Json keys = {{"url", url},
                          {"port", port},
                          {"publishable_key", cfg.publishableKey},
                          {"admin_secret", cfg.adminSecret}};
    std::printf("steward-backend serving %s\npublishable key: %s\n", url.c_str(),
                cfg.publishableKey.c_str());
    if (seed) {
        backend::Json accounts = backend::Json::object();
        std::printf("demo accounts (for this development backend only):\n");
        for (const auto& a : seeded.accounts) {
            std::printf("  %-8s %s  password: %s\n", a.role.c_str(), a.email.c_str(),
                        a.password.c_str());
            // Accounts are keyed by role, so a second account with the same role would replace the
            // first in the keys file, though both would be printed.
            accounts[a.role] = {{"email", a.email}, {"password", a.password}, {"id", a.userId}};
        }
        keys["seed"] = {{"accounts", accounts}, {"devices", seeded.devices}};
    }
    // Output to a pipe or file is buffered, and the server call below blocks. Without the flush, a
    // parent process waiting for these lines would not see them.
    std::fflush(stdout);
    if (!keysFile.empty())
        writePrivateFile(keysFile, keys.dump(2) + "\n");

    // sigwait takes the blocked signal on an ordinary thread, so stop() is free of the limits of a
    // signal handler. The set is copied, but server is captured by reference and must outlive this
    // thread.
    std::thread waiter([&server, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        server.stop();
    });
    // Blocks until the waiter calls stop() or the server ends by itself.
    server.listen_after_bind();
    // Wake the waiter if the server ended on its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Needed before main returns: the thread uses server, and destroying a thread that is still
    // joinable would terminate the process.
    waiter.join();
    return 0;
}
