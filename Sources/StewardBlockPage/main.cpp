// steward-blockpage: the page a blocked site shows, on 127.0.0.1 ports 80
// and 443.
//
//   steward-blockpage --certificate FILE --key FILE
//                     [--listen ADDRESS] [--http-port N] [--https-port N]
//
// The key is the machine's block page authority's: it signs a certificate
// for each site a browser asks for. Runs until TERM or INT.
#include "Server.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using steward::blockpage::Authority;
using steward::blockpage::CertificateError;
using steward::blockpage::Server;

namespace {

constexpr std::size_t kMaxPem = 64 * 1024;

int usage() {
    std::fputs("usage: steward-blockpage --certificate FILE --key FILE [--listen ADDRESS] "
               "[--http-port N] [--https-port N]\n",
               stderr);
    return 2;
}

// A regular file read whole, never through a link.
bool readFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= kMaxPem;
    if (ok) {
        text.resize(std::size_t(st.st_size));
        ok = ::read(fd, text.data(), text.size()) == st.st_size;
    }
    close(fd);
    return ok;
}

int listenOn(const std::string& address, int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) {
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 1024) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

bool portOf(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > 65535) {
        return false;
    }
    port = int(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string certificatePath, keyPath, address = "127.0.0.1";
    int httpPort = 80, httpsPort = 443;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++i];
        if (option == "--certificate") {
            certificatePath = value;
        } else if (option == "--key") {
            keyPath = value;
        } else if (option == "--listen") {
            address = value;
        } else if (option == "--http-port") {
            if (!portOf(value, httpPort)) {
                return usage();
            }
        } else if (option == "--https-port") {
            if (!portOf(value, httpsPort)) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    if (certificatePath.empty() || keyPath.empty()) {
        return usage();
    }
    std::string certificatePem, keyPem;
    if (!readFile(certificatePath, certificatePem) || !readFile(keyPath, keyPem)) {
        std::fprintf(stderr,
                     "steward-blockpage: the authority's certificate or key can't be read\n");
        return 1;
    }
    std::optional<Authority> authority;
    try {
        authority.emplace(Authority::fromPem(certificatePem, keyPem));
    } catch (const CertificateError& error) {
        std::fprintf(stderr, "steward-blockpage: %s\n", error.what());
        return 1;
    }
    std::fill(keyPem.begin(), keyPem.end(), '\0');

    // Signals are taken by this thread alone, so the server's threads never
    // see one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const int http = listenOn(address, httpPort);
    const int https = listenOn(address, httpsPort);
    if (http < 0 || https < 0) {
        std::fprintf(stderr, "steward-blockpage: can't listen on %s ports %d and %d: %s\n",
                     address.c_str(), httpPort, httpsPort, std::strerror(errno));
        return 1;
    }
    // Every connection holds a descriptor: as many as the system allows,
    // and the cap on connections kept below that.
    Server::Limits limits;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < limits.connections + 64) {
            limits.connections = files.rlim_cur > 128 ? std::size_t(files.rlim_cur) - 64 : 64;
        }
    }
    Server server(http, https, &*authority, limits);
    if (!server.start()) {
        std::fputs("steward-blockpage: the server couldn't start\n", stderr);
        return 1;
    }
    std::fprintf(stderr, "steward-blockpage: serving on %s ports %d and %d\n", address.c_str(),
                 httpPort, httpsPort);
    int received = 0;
    do {
        sigwait(&signals, &received);
    } while (received == SIGHUP);
    server.stop();
    return 0;
}
