// steward-blockpage: the page a blocked site shows, on 127.0.0.1 ports 80
// and 443.
//
//   steward-blockpage --certificate FILE --signer SOCKET
//                     [--listen ADDRESS] [--http-port N] [--https-port N]
//
// The certificate is the machine's block page authority's. The page holds
// no key of the authority: for each site a browser asks for it makes a key
// of its own and has the signer (steward-signer, at SOCKET) certify it,
// which it does only for a site the filter blocks. Runs until TERM or INT.
#include "PemFile.h"
#include "Server.h"
#include "Signer.h"

#include <openssl/pem.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using steward::blockpage::CertificateError;
using steward::blockpage::readPemFile;
using steward::blockpage::Server;
using steward::blockpage::X509Ptr;

namespace {

int usage() {
    std::fputs("usage: steward-blockpage --certificate FILE --signer SOCKET [--listen ADDRESS] "
               "[--http-port N] [--https-port N]\n",
               stderr);
    return 2;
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
    std::string certificatePath, signerPath, address = "127.0.0.1";
    int httpPort = 80, httpsPort = 443;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const char* value = argv[++i];
        if (option == "--certificate") {
            certificatePath = value;
        } else if (option == "--signer") {
            signerPath = value;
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
    if (certificatePath.empty() || signerPath.empty()) {
        return usage();
    }
    std::string certificatePem;
    if (!readPemFile(certificatePath, certificatePem)) {
        std::fprintf(stderr, "steward-blockpage: the authority's certificate can't be read\n");
        return 1;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(certificatePem.data(), int(certificatePem.size())), BIO_free);
    const X509Ptr authority(
        bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, const_cast<char*>("")) : nullptr);
    if (!authority) {
        std::fprintf(stderr, "steward-blockpage: the authority's certificate can't be read\n");
        return 1;
    }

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
    Server server(http, https, steward::blockpage::signerIssue(signerPath, authority.get()),
                  limits);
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
