#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace steward::blockpage {

using SystemClock = std::chrono::system_clock;

struct FreeX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, FreeX509>;
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;

struct CertificateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How long what this program signs stays valid.
inline constexpr auto kAuthorityLifetime = std::chrono::hours(24 * 365 * 3);
inline constexpr auto kLeafLifetime = std::chrono::hours(24 * 4);
// A leaf with less than this left is made again.
inline constexpr auto kLeafRenewal = std::chrono::hours(24);
// Browsers and this machine's clock may disagree a little.
inline constexpr auto kClockSlack = std::chrono::hours(1);

// The machine's own certificate authority for the block page: a certificate
// that may sign server certificates and nothing else, and its key.
class Authority {
public:
    // A new authority whose name carries `tag` (a few characters that make
    // it this machine's own), valid from a little before `now`.
    static Authority create(std::string_view tag, SystemClock::time_point now);
    // Reads an authority back from PEM text; throws CertificateError when
    // the two don't belong together or the certificate is no authority.
    static Authority fromPem(std::string_view certificatePem, std::string_view keyPem);

    std::string certificatePem() const;
    std::string keyPem() const;
    X509* certificate() const { return certificate_.get(); }

private:
    Authority(X509Ptr certificate, KeyPtr key);
    friend X509Ptr certifyLeaf(const Authority&, const std::string&, EVP_PKEY*,
                               SystemClock::time_point);
    X509Ptr certificate_;
    KeyPtr key_;
};

// A server certificate for one host, with its own key.
struct Leaf {
    std::string host;
    X509Ptr certificate;
    KeyPtr key;
    SystemClock::time_point notAfter;
};

// Signs a certificate for `publicKey` naming exactly `host` (already checked
// with siteName) and nothing else, a server's and no authority, valid for
// kLeafLifetime from `now`. Nothing else of the certificate comes from the
// one who asks.
X509Ptr certifyLeaf(const Authority& authority, const std::string& host, EVP_PKEY* publicKey,
                    SystemClock::time_point now);

// A new key for a leaf.
KeyPtr newLeafKey();

// A leaf with a key of its own, signed by `authority` (certifyLeaf).
Leaf issueLeaf(const Authority& authority, const std::string& host, SystemClock::time_point now);

// Whether `certificate` is a leaf `issuer` signed for exactly `host`, valid
// at `now`, for `key`'s public half: what a signer's answer must be.
bool leafMatches(X509* certificate, X509* issuer, const std::string& host, EVP_PKEY* key,
                 SystemClock::time_point now);

// A certificate for nothing useful: self-signed, for a reserved name, given
// to handshakes that name no site so they have something to fail on.
Leaf placeholderLeaf(SystemClock::time_point now);

// The leaves made so far, a fixed number of names at most: the least
// recently asked for goes first, and a leaf near its end is made again.
// Safe to share between threads.
class LeafCache {
public:
    using Now = std::function<SystemClock::time_point()>;
    // Makes the leaf for a host at a time; throws CertificateError when it
    // can't (a signer that refuses the name, say).
    using Issue = std::function<Leaf(const std::string& host, SystemClock::time_point now)>;

    LeafCache(Issue issue, std::size_t capacity, Now now = SystemClock::now);
    // Leaves signed here with `authority`'s key.
    LeafCache(const Authority& authority, std::size_t capacity, Now now = SystemClock::now);

    std::shared_ptr<const Leaf> leafFor(const std::string& host);
    std::size_t size() const;
    // Leaves signed since the start: a repeat visit signs nothing.
    std::size_t signedCount() const;

private:
    const Issue issue_;
    const std::size_t capacity_;
    const Now now_;
    mutable std::mutex lock_;
    std::list<std::string> order_; // most recent first
    struct Entry {
        std::shared_ptr<const Leaf> leaf;
        std::list<std::string>::iterator place;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::size_t signed_ = 0;
};

} // namespace steward::blockpage
