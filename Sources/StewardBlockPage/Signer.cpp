/*
 * Issues certificates for blocked sites over a local packet socket, and holds the asking side as
 * well. serve() takes one request per connection and answer() signs or refuses it by the current
 * policy, while a second thread keeps the lists up to date. signerIssue() makes the key itself,
 * sends a request for it and checks the certificate that returns before handing out a leaf. stop()
 * sets a flag under the lock that both loops check.
 */
#include "Signer.h"

#include "StewardBlockPageCore/Signing.h"
#include "StewardDNSCore/FilterPolicy.h"

#include <openssl/asn1.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace steward::blockpage {
namespace {

constexpr auto kListCheck = std::chrono::seconds(1);
constexpr int kExchangeMs = 3000;

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path needs room for a closing zero, which the cleared structure supplies: where sun_path
    // has 108 bytes, 107 fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The limit applies to each send or receive, not to the exchange as a whole. 3000 becomes 3
// seconds and 0 microseconds.
void setTimeouts(int fd, int milliseconds) {
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A missing or unreadable time becomes the epoch, which counts as long past. timegm is used
// because the parts are in UTC.
SystemClock::time_point timeOf(const ASN1_TIME* time) {
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) {
        return SystemClock::time_point{};
    }
    return SystemClock::from_time_t(timegm(&parts));
}

} // namespace

Signer::Signer(const Authority& authority, std::string lists, Now now)
    : authority_(authority), now_(std::move(now)),
      policy_(std::make_shared<const dns::FilterPolicy>()), loader_(std::move(lists), policy_) {
    // The first load is attempted before the constructor returns, so requests aren't answered
    // ahead of it.
    loader_.reloadIfNeeded();
    watcher_ = std::thread([this] { watchLists(); });
}

Signer::~Signer() {
    stop();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void Signer::stop() {
    std::lock_guard guard(lock_);
    stopping_ = true;
    wake_.notify_all();
}

// The lists are read again once a second when they changed (or a pause
// began or ended), away from the answering, which never waits on a rebuild.
void Signer::watchLists() {
    std::unique_lock guard(lock_);
    while (!wake_.wait_for(guard, kListCheck, [this] { return stopping_; })) {
        // The lock is released during a reload so that stop() and the check in serve() don't have
        // to wait for it.
        guard.unlock();
        loader_.reloadIfNeeded();
        guard.lock();
    }
}

std::string Signer::answer(std::string_view message) {
    const auto request = signing::parseRequest(message);
    if (!request) {
        return signing::refusedAnswer("not a request for a site's certificate");
    }
    // Taken once, so the decision rests on one policy even if a reload replaces it meanwhile.
    const dns::PolicyHandle policy = policy_.get();
    if (policy->decide(request->site).kind != dns::Decision::Kind::content) {
        return signing::refusedAnswer(request->site + " isn't blocked");
    }
    try {
        const X509Ptr certificate =
            certifyLeaf(authority_, request->site, request->key.get(), now_());
        return signing::signedAnswer(certificate.get());
    } catch (const CertificateError& error) {
        return signing::refusedAnswer(error.what());
    }
}

void Signer::serve(int listening) {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) {
                return;
            }
        }
        pollfd ready{listening, POLLIN, 0};
        // Wakes at least every 200 ms, so a stop is noticed even when nobody connects.
        if (poll(&ready, 1, 200) <= 0) {
            continue;
        }
        const int client = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        setTimeouts(client, kExchangeMs);
        char buffer[signing::kMaxRequest + 1];
        // With MSG_TRUNC the result is the packet's full length even when the buffer cut it short.
        // The length must therefore be tested before the buffer is viewed with it.
        const ssize_t got = recv(client, buffer, sizeof buffer, MSG_TRUNC);
        if (got > 0) {
            const std::string reply = std::size_t(got) > signing::kMaxRequest
                                          ? signing::refusedAnswer("the request is too long")
                                          : answer(std::string_view(buffer, std::size_t(got)));
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        close(client);
    }
}

int listenForSigning(const std::string& path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat st {};
    // lstat doesn't follow links, so a link counts as something else and is left alone. An old
    // socket is removed because bind fails on an existing path.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // Who may connect is settled by the folder: the socket itself is open.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0666) != 0 || listen(fd, 64) != 0) {
        // Saved because close may overwrite the error the caller is to see.
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        errno = error;
        return -1;
    }
    return fd;
}

// The certificate is kept as a bare pointer and must outlive the returned function.
LeafCache::Issue signerIssue(std::string socketPath, X509* authorityCertificate) {
    return [socketPath = std::move(socketPath), authorityCertificate](const std::string& host,
                                                                      SystemClock::time_point now) {
        Leaf leaf;
        leaf.host = host;
        leaf.key = newLeafKey();
        const std::string request = signing::request(host, leaf.key.get());
        sockaddr_un address;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            throw CertificateError("The signer can't be reached");
        }
        setTimeouts(fd, kExchangeMs);
        std::string answer(signing::kMaxAnswer + 1, '\0');
        ssize_t got = -1;
        // If any step fails, the rest are skipped and got stays -1, which is reported below as no
        // answer.
        if (socketAddress(socketPath, address) &&
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            got = recv(fd, answer.data(), answer.size(), MSG_TRUNC);
        }
        close(fd);
        if (got <= 0 || std::size_t(got) > signing::kMaxAnswer) {
            throw CertificateError("The signer didn't answer");
        }
        answer.resize(std::size_t(got));
        auto parsed = signing::parseAnswer(answer);
        if (!parsed) {
            throw CertificateError("The signer's answer can't be read");
        }
        if (const auto* refused = std::get_if<signing::Refused>(&*parsed)) {
            throw CertificateError("The signer refused: " + refused->reason);
        }
        leaf.certificate = std::move(std::get<X509Ptr>(*parsed));
        // The certificate must fit the host, the key just made, the authority and the time before
        // the leaf is returned.
        if (!leafMatches(leaf.certificate.get(), authorityCertificate, host, leaf.key.get(), now)) {
            throw CertificateError("The signer's certificate isn't the one asked for");
        }
        leaf.notAfter = timeOf(X509_get0_notAfter(leaf.certificate.get()));
        return leaf;
    };
}

} // namespace steward::blockpage
