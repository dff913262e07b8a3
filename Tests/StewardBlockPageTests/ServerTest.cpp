// The block page server on loopback, spoken to by real clients: plain
// sockets for HTTP, OpenSSL for TLS with the authority as the only trust.
#include "StewardBlockPage/Server.h"
#include "StewardBlockPageCore/Page.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace steward::blockpage {
namespace {

using namespace std::chrono_literals;

// The port in `at` stays zero, so the kernel picks a free one; getsockname then reads it back into
// `port`, in host byte order. The long backlog asks for room for the 500 connections that the
// slow-client test opens on each port.
int listenAnywhere(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 1024) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ADD_FAILURE() << "can't listen on loopback";
    }
    port = ntohs(at.sin_port);
    return fd;
}

// Returns a connected descriptor that the caller must close, or -1 when the connection is refused
// or can't be made.
int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    // After 20 seconds of silence recv gives up with -1, so a server that neither answers nor
    // closes makes a test fail instead of hanging it.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a connection
// the server has closed into an error return; without it SIGPIPE would end the whole test process.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// Reads until the server closes, resets or stays silent for the time limit, and returns what came
// before that in each case. A reply is complete only because the server closes after it; a
// connection kept open would hold each caller up for the full limit.
std::string readAll(int fd) {
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return out;
        }
        out.append(chunk, std::size_t(n));
    }
}

// One request over plain HTTP; the whole reply.
std::string ask(int port, std::string_view request) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return {};
    }
    sendAll(fd, request);
    std::string reply = readAll(fd);
    close(fd);
    return reply;
}

// `verified` keeps its -1 when the handshake fails. That is not X509_V_OK, so a test can check for
// "no good certificate" without asking how far the handshake got.
struct TlsReply {
    bool handshake = false;
    long verified = -1; // X509_V_OK when the chain and name checked out
    std::string reply;
};

// One request over TLS, naming `sni` (none when empty) and checking the
// certificate against `trusted` for that name.
TlsReply askTls(int port, const std::string& sni, X509* trusted, std::string_view request) {
    TlsReply result;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context), trusted);
    // With SSL_VERIFY_NONE the client completes the handshake even under a bad certificate.
    // OpenSSL still runs the check and keeps its outcome, which is read below as `verified`.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    SSL* ssl = SSL_new(context);
    const int fd = connectTo(port);
    SSL_set_fd(ssl, fd);
    if (!sni.empty()) {
        // The first call sends the name to the server, the second makes the name part of the
        // certificate check. With an empty `sni` neither happens, so only the chain would be
        // judged.
        SSL_set_tlsext_host_name(ssl, sni.c_str());
        SSL_set1_host(ssl, sni.c_str());
    }
    if (SSL_connect(ssl) == 1) {
        result.handshake = true;
        result.verified = SSL_get_verify_result(ssl);
        SSL_write(ssl, request.data(), int(request.size()));
        char chunk[4096];
        int n;
        while ((n = SSL_read(ssl, chunk, sizeof chunk)) > 0) {
            result.reply.append(chunk, std::size_t(n));
        }
    }
    // OpenSSL's error queue belongs to the thread. Errors left by a refused handshake would
    // otherwise still be there for the next TLS call this thread makes.
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(context);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free doesn't close it.
    close(fd);
    return result;
}

// rfind with position 0 matches at the very start only, so it is a prefix test on the status line.
bool answeredWithPage(const std::string& reply) {
    return reply.rfind("HTTP/1.1 200", 0) == 0 &&
           reply.find("<title>" + std::string(kPageTitle) + "</title>") != std::string::npos;
}

// Gives the value of the first header with this exact spelling, or an empty string when there is
// none. The leading line break in the search keeps a name from matching the tail of a longer one.
std::string headerOf(const std::string& reply, const std::string& name) {
    const std::size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    // The 4 covers the line break before the name and the colon and space after it: for
    // "Cache-Control", 13 letters long, the value starts 17 past `at`.
    const std::size_t start = at + name.size() + 4;
    return reply.substr(start, reply.find("\r\n", start) - start);
}

// Every test gets a fresh authority and a fresh server on ports of its own, so counts of signed
// leaves start over each time. A test that needs other limits calls start again, which replaces
// the server and both port numbers.
class BlockPageServerTest : public testing::Test {
protected:
    void SetUp() override { start(Server::Limits{}); }

    void start(Server::Limits limits) {
        server.reset();
        const int http = listenAnywhere(httpPort);
        const int https = listenAnywhere(httpsPort);
        server = std::make_unique<Server>(http, https, &authority, limits);
        ASSERT_TRUE(server->start());
    }

    // Declared before `server`, and so destroyed after it: the server is given a pointer to this
    // authority.
    Authority authority = Authority::create("test", SystemClock::now());
    std::unique_ptr<Server> server;
    int httpPort = 0;
    int httpsPort = 0;
};

// The Host header carries capitals and a port on purpose. The page must show the name in lower
// case, and the search for it is case-sensitive.
TEST_F(BlockPageServerTest, AnyPathAndMethodGetsThePageNamingTheSite) {
    for (const std::string method : {"GET", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        const std::string reply =
            ask(httpPort, method + " /some/path?q=1 HTTP/1.1\r\nHost: Adult-Site.example:80\r\n"
                                   "Content-Length: 0\r\n\r\n");
        EXPECT_TRUE(answeredWithPage(reply)) << method << ": " << reply.substr(0, 200);
        EXPECT_NE(reply.find("adult-site.example"), std::string::npos) << method;
        EXPECT_EQ(headerOf(reply, "Cache-Control"), "no-store") << method;
        EXPECT_EQ(headerOf(reply, "Content-Security-Policy"), contentSecurityPolicy()) << method;
    }
    // A reply to HEAD carries no body, so only its status line is checked.
    const std::string head = ask(httpPort, "HEAD / HTTP/1.1\r\nHost: a.example\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
}

// The request still gets the page, with "this site" in place of a name. The page has no script of
// its own, so any "<script" found could only have come from the Host header.
TEST_F(BlockPageServerTest, AHostThatIsNoNameIsNotEchoed) {
    const std::string reply = ask(httpPort, "GET / HTTP/1.1\r\nHost: <script>x</script>\r\n\r\n");
    EXPECT_TRUE(answeredWithPage(reply)) << reply.substr(0, 200);
    EXPECT_EQ(reply.find("<script"), std::string::npos);
    EXPECT_NE(reply.find("this site"), std::string::npos);
}

TEST_F(BlockPageServerTest, HttpsShowsThePageUnderACertificateForExactlyTheNamedSite) {
    const TlsReply reply = askTls(httpsPort, "adult-site.example", authority.certificate(),
                                  "GET / HTTP/1.1\r\nHost: adult-site.example\r\n\r\n");
    ASSERT_TRUE(reply.handshake);
    EXPECT_EQ(reply.verified, X509_V_OK) << X509_verify_cert_error_string(reply.verified);
    EXPECT_TRUE(answeredWithPage(reply.reply)) << reply.reply.substr(0, 200);
    EXPECT_NE(reply.reply.find("adult-site.example"), std::string::npos);

    // The same site again is served from the cache.
    askTls(httpsPort, "adult-site.example", authority.certificate(),
           "GET / HTTP/1.1\r\nHost: adult-site.example\r\n\r\n");
    // Two handshakes for one name and a single signature: the second one signed nothing.
    EXPECT_EQ(server->leaves()->signedCount(), 1u);
}

// `label` becomes part of the test's name, so it may hold only letters, digits and underscores. An
// empty `sni` means the client names no site at all.
struct HandshakeCase {
    const char* label;
    std::string sni;
};

class NoSiteHandshake : public BlockPageServerTest,
                        public testing::WithParamInterface<HandshakeCase> {};

TEST_P(NoSiteHandshake, GetsNothingSignedAndNoPage) {
    const TlsReply reply = askTls(httpsPort, GetParam().sni, authority.certificate(),
                                  "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n");
    EXPECT_NE(reply.verified, X509_V_OK);
    EXPECT_EQ(reply.reply, "");
    EXPECT_EQ(server->leaves()->signedCount(), 0u);
    // Others are still answered.
    EXPECT_EQ(askTls(httpsPort, "b.example", authority.certificate(),
                     "GET / HTTP/1.1\r\nHost: b.example\r\n\r\n")
                  .verified,
              X509_V_OK);
}

// The non-ASCII name is split into two literals because a hex escape takes in every hex digit that
// follows, and the "c" of "cher" is one.
INSTANTIATE_TEST_SUITE_P(Forms, NoSiteHandshake,
                         testing::Values(HandshakeCase{"None", ""},
                                         HandshakeCase{"IPLiteral", "127.0.0.1"},
                                         HandshakeCase{"Wildcard", "*.example.com"},
                                         HandshakeCase{"NonAscii", "b\xc3\xbc"
                                                                   "cher.example"}),
                         [](const testing::TestParamInfo<HandshakeCase>& info) {
                             return std::string(info.param.label);
                         });

// A ClientHello naming a 64 KiB site, in as many records as it takes.
std::string helloWithHugeName() {
    // Sixteen bytes short of 64 KiB so that the nested 16-bit lengths still fit: 65520 for the
    // name, 65523 for its entry, 65525 for the list and 65529 for all extensions, under the limit
    // of 65535.
    const std::string name(64 * 1024 - 16, 'a');
    std::string sni;
    // Writes the high byte first, as TLS does. Values above 65535 would lose their upper bits.
    const auto u16 = [](std::string& out, std::size_t v) {
        out += char(v >> 8);
        out += char(v & 0xFF);
    };
    std::string entry;
    entry += '\0';
    u16(entry, name.size());
    entry += name;
    std::string list;
    u16(list, entry.size());
    list += entry;
    std::string extensions;
    u16(extensions, 0); // server_name
    u16(extensions, list.size());
    extensions += list;
    std::string body;
    body += "\x03\x03";
    body += std::string(32, '\x11'); // random
    body += '\0';                    // no session id
    u16(body, 2);
    body += "\x13\x01"; // TLS_AES_128_GCM_SHA256
    body += "\x01\x00"; // no compression
    u16(body, extensions.size());
    body += extensions;
    std::string message;
    message += '\x01';
    // A handshake message has a three-byte length. All three count here, since the body is longer
    // than 65535 bytes.
    message += char(body.size() >> 16);
    message += char((body.size() >> 8) & 0xFF);
    message += char(body.size() & 0xFF);
    message += body;
    std::string records;
    // One TLS record holds at most 16384 bytes of plaintext, so this hello goes out as five
    // records, four full ones and a short last one.
    for (std::size_t at = 0; at < message.size(); at += 16384) {
        const std::string part = message.substr(at, 16384);
        records += "\x16\x03\x01";
        u16(records, part.size());
        records += part;
    }
    return records;
}

TEST_F(BlockPageServerTest, AHelloWithA64KiBNameIsRefusedAndOthersAnswered) {
    const int fd = connectTo(httpsPort);
    sendAll(fd, helloWithHugeName());
    const std::string reply = readAll(fd); // an alert at most, then the close
    close(fd);
    EXPECT_LT(reply.size(), 64u);
    EXPECT_EQ(server->leaves()->signedCount(), 0u);
    EXPECT_EQ(askTls(httpsPort, "b.example", authority.certificate(),
                     "GET / HTTP/1.1\r\nHost: b.example\r\n\r\n")
                  .verified,
              X509_V_OK);
}

// The header promises 100 MiB and only 64 KiB follow, so a server that waited for the whole body
// would never answer. The 413 has to come from the declared length.
TEST_F(BlockPageServerTest, AHugeBodyIsRefusedUnread) {
    const int fd = connectTo(httpPort);
    sendAll(fd, "POST /upload HTTP/1.1\r\nHost: a.example\r\nContent-Length: 104857600\r\n\r\n");
    sendAll(fd, std::string(64 * 1024, 'x'));
    const std::string reply = readAll(fd);
    close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
    EXPECT_TRUE(answeredWithPage(ask(httpPort, "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n")));
}

// The headers add up to about 179 kB, so either a limit on their number or one on their size may
// refuse them; the test accepts both.
TEST_F(BlockPageServerTest, TenThousandHeadersAreRefused) {
    std::string request = "GET / HTTP/1.1\r\nHost: a.example\r\n";
    for (int i = 0; i < 10000; ++i) {
        request += "X-Filler-" + std::to_string(i) + ": x\r\n";
    }
    request += "\r\n";
    const int fd = connectTo(httpPort);
    sendAll(fd, request); // may fail part-way once the server has refused
    const std::string reply = readAll(fd);
    close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 431", 0), 0u) << reply.substr(0, 200);
}

// Even turns go to HTTPS and odd ones to HTTP, 500 each. The four hello bytes stop one short of a
// TLS record header, which has five. The client ends alone take a thousand of this process's
// descriptors, and they stay open until the other clients have been answered.
TEST_F(BlockPageServerTest, AThousandSlowClientsLeaveThePageAnsweringOthers) {
    std::vector<int> slow;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectTo(i % 2 ? httpPort : httpsPort);
        ASSERT_GE(fd, 0) << i;
        // Half stop in the middle of a head, half in the middle of a hello.
        sendAll(fd, i % 2 ? "GET / HTTP/1.1\r\nHost: slow.exa" : "\x16\x03\x01\x02");
        slow.push_back(fd);
    }
    EXPECT_TRUE(answeredWithPage(ask(httpPort, "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n")));
    EXPECT_TRUE(answeredWithPage(askTls(httpsPort, "b.example", authority.certificate(),
                                        "GET / HTTP/1.1\r\nHost: b.example\r\n\r\n")
                                     .reply));
    for (const int fd : slow) {
        close(fd);
    }
}

// Sixty unfinished heads compete for 20 places, and the finished request after them must still get
// in.
TEST_F(BlockPageServerTest, AtTheConnectionCapTheOldestUnfinishedMakesRoom) {
    Server::Limits limits;
    limits.connections = 20;
    start(limits);
    std::vector<int> slow;
    for (int i = 0; i < 60; ++i) {
        const int fd = connectTo(httpPort);
        sendAll(fd, "GET / HTTP/1.1\r\n");
        slow.push_back(fd);
    }
    EXPECT_TRUE(answeredWithPage(ask(httpPort, "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n")));
    // The first connections were closed to make room.
    pollfd p{slow.front(), POLLIN, 0};
    // The server closes in its own time, so the test waits up to ten seconds. poll reports a close
    // or a reset as well as data, and the recv below tells them apart.
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char byte;
    EXPECT_LE(recv(slow.front(), &byte, 1, 0), 0); // a close, or a reset of what it sent
    EXPECT_LE(server->openConnections(), 20u);
    for (const int fd : slow) {
        close(fd);
    }
}

// The request line arrives but never the blank line that ends a head, so only the deadline, cut to
// 300 ms to keep the test short, applies.
TEST_F(BlockPageServerTest, AnUnfinishedHeadIsClosedAtItsDeadline) {
    Server::Limits limits;
    limits.headDeadline = 300ms;
    start(limits);
    const int fd = connectTo(httpPort);
    sendAll(fd, "GET / HTTP/1.1\r\n");
    EXPECT_EQ(readAll(fd), ""); // closed, not answered
    close(fd);
}

} // namespace
} // namespace steward::blockpage
