// What a blocked site costs the block page. Run the release build:
// build/release/bench/blockpage/blockpage_bench

#include "StewardBlockPage/Server.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace steward::blockpage;

namespace {

// Created on the first call and then shared by the benchmarks, so the pointer and references
// handed out stay valid until the program exits.
const Authority& authority() {
    static const Authority a = Authority::create("bench", SystemClock::now());
    return a;
}

void BM_SignALeafForANewSite(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        // The counter gives each iteration a name not used before in this run, and issueLeaf is
        // called without a LeafCache, so each pass pays for a new leaf.
        benchmark::DoNotOptimize(
            issueLeaf(authority(), "site" + std::to_string(n++) + ".example", SystemClock::now()));
    }
}
BENCHMARK(BM_SignALeafForANewSite);

void BM_LeafFromTheCache(benchmark::State& state) {
    LeafCache cache(authority(), 512);
    // Fills the entry before timing starts, so the loop measures lookups of a name already asked
    // for.
    cache.leafFor("adult-site.example");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.leafFor("adult-site.example"));
    }
}
BENCHMARK(BM_LeafFromTheCache);

// Port 0 from the zeroed address lets the system pick a free port, which getsockname reads back.
// Two calls can therefore run side by side without agreeing on numbers.
int listenAnywhere(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(fd, 1024);
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    port = ntohs(at.sin_port);
    return fd;
}

// A new connection, handshake and page each time, as a browser opening a
// blocked site.
void BM_PageOverANewHttpsConnection(benchmark::State& state) {
    int httpPort = 0, httpsPort = 0;
    const int http = listenAnywhere(httpPort);
    const int https = listenAnywhere(httpsPort);
    Server server(http, https, &authority(), Server::Limits{});
    server.start();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // The client trusts the bench's own authority and verifies the peer, so a leaf that does not
    // chain to it fails the handshake instead of being timed.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), authority().certificate());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const std::string request = "GET / HTTP/1.1\r\nHost: adult-site.example\r\n\r\n";
    std::size_t bytes = 0;
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(uint16_t(httpsPort));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1; // as browsers do
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // This sends the name to the server in the handshake. The call after it is separate: it
        // makes the client check that the certificate is for that name.
        SSL_set_tlsext_host_name(ssl, "adult-site.example");
        SSL_set1_host(ssl, "adult-site.example");
        if (SSL_connect(ssl) != 1) {
            state.SkipWithError("handshake failed");
            break;
        }
        SSL_write(ssl, request.data(), int(request.size()));
        char chunk[16384];
        int n;
        // Reads until the server ends the connection, so an iteration includes the close and
        // relies on the server closing after one page.
        while ((n = SSL_read(ssl, chunk, sizeof chunk)) > 0) {
            bytes += std::size_t(n);
        }
        // The read that ends the loop can leave an entry in this thread's OpenSSL error queue,
        // which could be mistaken for an error of the next connection.
        ERR_clear_error();
        // SSL_set_fd does not hand over the descriptor, so it is closed separately.
        SSL_free(ssl);
        close(fd);
    }
    state.SetBytesProcessed(int64_t(bytes));
    SSL_CTX_free(context);
    server.stop();
}
// The client spends part of each iteration waiting for the server, which its own processor time
// would leave out.
BENCHMARK(BM_PageOverANewHttpsConnection)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
