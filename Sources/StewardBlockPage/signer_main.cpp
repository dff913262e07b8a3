// steward-signer: signs the block page's certificates, and nothing else.
//
//   steward-signer --certificate FILE --key FILE --lists FOLDER --socket PATH
//
// Holds the block page authority's key; answers on the Unix socket at PATH
// (whose folder decides who may connect: the block page's account alone)
// and signs a leaf only for a site the DNS filter blocks by the lists in
// FOLDER at that moment. It needs no network and should be given none.
// Runs until TERM or INT.
#include "PemFile.h"
#include "Signer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

using steward::blockpage::Authority;
using steward::blockpage::CertificateError;
using steward::blockpage::readPemFile;
using steward::blockpage::Signer;

namespace {

int usage() {
    std::fputs("usage: steward-signer --certificate FILE --key FILE --lists FOLDER --socket PATH\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string certificatePath, keyPath, lists, socketPath;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[i + 1];
        if (option == "--certificate") {
            certificatePath = value;
        } else if (option == "--key") {
            keyPath = value;
        } else if (option == "--lists") {
            lists = value;
        } else if (option == "--socket") {
            socketPath = value;
        } else {
            return usage();
        }
    }
    if (certificatePath.empty() || keyPath.empty() || lists.empty() || socketPath.empty()) {
        return usage();
    }
    std::string certificatePem, keyPem;
    if (!readPemFile(certificatePath, certificatePem) || !readPemFile(keyPath, keyPem)) {
        std::fprintf(stderr, "steward-signer: the authority's certificate or key can't be read\n");
        return 1;
    }
    std::optional<Authority> authority;
    try {
        authority.emplace(Authority::fromPem(certificatePem, keyPem));
    } catch (const CertificateError& error) {
        std::fprintf(stderr, "steward-signer: %s\n", error.what());
        return 1;
    }
    std::fill(keyPem.begin(), keyPem.end(), '\0');

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Signer signer(*authority, lists);
    const int listening = steward::blockpage::listenForSigning(socketPath);
    if (listening < 0) {
        std::fprintf(stderr, "steward-signer: can't listen on %s: %s\n", socketPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::thread serving([&] { signer.serve(listening); });
    std::fprintf(stderr, "steward-signer: signing on %s\n", socketPath.c_str());
    int received = 0;
    do {
        sigwait(&signals, &received);
    } while (received == SIGHUP);
    signer.stop();
    serving.join();
    return 0;
}
