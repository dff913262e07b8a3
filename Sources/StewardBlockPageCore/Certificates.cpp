/*
 * Builds, signs and checks X.509 certificates with OpenSSL and keeps finished leaves in a
 * least-recently-used cache. Each certificate starts in newCertificate, is then named and
 * extended, and is signed last, because the signature covers all that was set before it. OpenSSL
 * failures while building leave through fail() as a CertificateError, while leafMatches answers
 * false instead. LeafCache guards its map and its order list with one mutex and calls its issuer
 * without holding it.
 */
#include "Certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace steward::blockpage {
namespace {

// Reports the oldest error in this thread's OpenSSL queue, or `what` alone when the queue is
// empty. The rest is cleared so that a later failure can't be blamed on leftovers from this one.
[[noreturn]] void fail(const std::string& what) {
    const unsigned long code = ERR_get_error();
    std::string text = what;
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    ERR_clear_error();
    throw CertificateError(text);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("Couldn't make a key");
    }
    return key;
}

// `name` is edited in place, and each call appends, so the order of calls is the order in the
// name. The first -1 lets OpenSSL measure the value, which therefore ends at its first NUL.
void setName(X509_NAME* name, const char* field, const std::string& value) {
    if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0) != 1) {
        fail("Couldn't name a certificate");
    }
}

// The context hands OpenSSL both certificates, from which values such as "hash" and "keyid:always"
// are worked out. The subject's public key must be set already, which newCertificate sees to.
// X509_add_ext stores a copy, so the extension is freed here on success too.
void addExtension(X509* certificate, X509* issuer, const char* name, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf(nullptr, &context, name, value);
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) {
        X509_EXTENSION_free(extension);
        fail(std::string("Couldn't add ") + name);
    }
    X509_EXTENSION_free(extension);
}

// A new certificate with a random serial, the key's public half and the
// given validity; the caller names and extends it, then signs.
X509Ptr newCertificate(EVP_PKEY* key, SystemClock::time_point from, SystemClock::time_point to) {
    X509Ptr certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1) {
        fail("Couldn't make a certificate");
    }
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        fail("No random serial");
    }
    // The top byte 0xFF becomes 0x7F and 0x00 becomes 0x40, so the serial always encodes in
    // exactly 16 bytes, 126 of its bits random.
    serial[0] &= 0x7F; // positive
    serial[0] |= 0x40; // and never shorter
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // Written straight into the certificate's own serial. The result is kept in a flag so that
    // `number` is freed before fail() can throw.
    const bool serialSet =
        number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    if (!serialSet) {
        fail("Couldn't set a serial");
    }
    if (!ASN1_TIME_set(X509_getm_notBefore(certificate.get()), SystemClock::to_time_t(from)) ||
        !ASN1_TIME_set(X509_getm_notAfter(certificate.get()), SystemClock::to_time_t(to)) ||
        X509_set_pubkey(certificate.get(), key) != 1) {
        fail("Couldn't fill a certificate");
    }
    return certificate;
}

// X509_sign returns the signature's size, so zero or less is the failure. Anything changed in the
// certificate after this would break the signature.
void sign(X509* certificate, EVP_PKEY* key) {
    if (X509_sign(certificate, key, EVP_sha256()) <= 0) {
        fail("Couldn't sign a certificate");
    }
}

std::string pemOf(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1) {
        fail("Couldn't write PEM");
    }
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed
    // on return.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, std::size_t(size));
}

// The BIO reads `text` in place without copying, so the text must outlive it. The length is passed
// along, so the view needs no closing NUL.
std::unique_ptr<BIO, decltype(&BIO_free)> readBio(std::string_view text) {
    return {BIO_new_mem_buf(text.data(), int(text.size())), BIO_free};
}

} // namespace

// Checks nothing itself: create makes a matching pair and fromPem verifies one before coming here.
Authority::Authority(X509Ptr certificate, KeyPtr key)
    : certificate_(std::move(certificate)), key_(std::move(key)) {}

Authority Authority::create(std::string_view tag, SystemClock::time_point now) {
    KeyPtr key = newKey();
    X509Ptr certificate = newCertificate(key.get(), now - kClockSlack, now + kAuthorityLifetime);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    setName(name, "O", "Steward");
    setName(name, "CN", "Steward Local CA " + std::string(tag));
    // Subject and issuer are the same name, as this certificate is signed with its own key.
    if (X509_set_issuer_name(certificate.get(), name) != 1) {
        fail("Couldn't name the issuer");
    }
    // A path length of 0 lets this authority sign leaves but no further authority below it.
    addExtension(certificate.get(), certificate.get(), "basicConstraints",
                 "critical,CA:TRUE,pathlen:0");
    addExtension(certificate.get(), certificate.get(), "keyUsage", "critical,keyCertSign");
    // certifyLeaf's authorityKeyIdentifier points at this identifier, so leaves depend on it being
    // here.
    addExtension(certificate.get(), certificate.get(), "subjectKeyIdentifier", "hash");
    sign(certificate.get(), key.get());
    return Authority(std::move(certificate), std::move(key));
}

Authority Authority::fromPem(std::string_view certificatePem, std::string_view keyPem) {
    auto certificateBio = readBio(certificatePem);
    X509Ptr certificate(
        PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, const_cast<char*>("")));
    if (!certificate) {
        fail("The authority's certificate can't be read");
    }
    auto keyBio = readBio(keyPem);
    // With no callback, a non-null last argument is taken as the passphrase, so OpenSSL never
    // stops to prompt on a terminal.
    KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, const_cast<char*>("")));
    if (!key) {
        fail("The authority's key can't be read");
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        fail("The authority's key doesn't belong to its certificate");
    }
    // X509_check_ca gives 1 only for a certificate whose basicConstraints say CA; its other
    // non-zero answers cover older forms and are refused. Without a keyUsage extension all usage
    // bits read as set, so that test then passes.
    if (X509_check_ca(certificate.get()) != 1 ||
        !(X509_get_key_usage(certificate.get()) & KU_KEY_CERT_SIGN)) {
        fail("The authority's certificate may not sign certificates");
    }
    return Authority(std::move(certificate), std::move(key));
}

std::string Authority::certificatePem() const {
    return pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate_.get()); });
}

// The null cipher means the key is written unencrypted.
std::string Authority::keyPem() const {
    return pemOf([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

KeyPtr newLeafKey() {
    return newKey();
}

X509Ptr certifyLeaf(const Authority& authority, const std::string& host, EVP_PKEY* publicKey,
                    SystemClock::time_point now) {
    X509Ptr leaf = newCertificate(publicKey, now - kClockSlack, now + kLeafLifetime);
    X509* certificate = leaf.get();
    setName(X509_get_subject_name(certificate), "CN", host);
    if (X509_set_issuer_name(certificate, X509_get_subject_name(authority.certificate())) != 1) {
        fail("Couldn't name the issuer");
    }
    addExtension(certificate, authority.certificate(), "basicConstraints", "critical,CA:FALSE");
    addExtension(certificate, authority.certificate(), "keyUsage", "critical,digitalSignature");
    addExtension(certificate, authority.certificate(), "extendedKeyUsage", "serverAuth");
    // The host is pasted into OpenSSL's extension syntax, where a comma would begin another entry,
    // which is why it must have been checked beforehand.
    addExtension(certificate, authority.certificate(), "subjectAltName", ("DNS:" + host).c_str());
    // "always" makes this fail when the authority has no key identifier, rather than leave the
    // extension out.
    addExtension(certificate, authority.certificate(), "authorityKeyIdentifier", "keyid:always");
    sign(certificate, authority.key_.get());
    return leaf;
}

Leaf issueLeaf(const Authority& authority, const std::string& host, SystemClock::time_point now) {
    Leaf leaf;
    leaf.host = host;
    leaf.key = newKey();
    // certifyLeaf gets the same `now`, so this agrees with the certificate's own end date, and
    // leafFor needn't parse it.
    leaf.notAfter = now + kLeafLifetime;
    leaf.certificate = certifyLeaf(authority, host, leaf.key.get(), now);
    return leaf;
}

bool leafMatches(X509* certificate, X509* issuer, const std::string& host, EVP_PKEY* key,
                 SystemClock::time_point now) {
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    time_t at = SystemClock::to_time_t(now);
    // The null checks come first because the later calls need both values. X509_verify can return
    // a negative error, hence the comparison with 1, and X509_cmp_time returns 0 for an unreadable
    // time, which neither strict comparison accepts.
    const bool matches = certificate && issuerKey && X509_verify(certificate, issuerKey) == 1 &&
                         X509_check_issued(issuer, certificate) == X509_V_OK &&
                         X509_check_ca(certificate) == 0 &&
                         X509_check_host(certificate, host.data(), host.size(),
                                         X509_CHECK_FLAG_NO_WILDCARDS, nullptr) == 1 &&
                         EVP_PKEY_eq(X509_get0_pubkey(certificate), key) == 1 &&
                         X509_cmp_time(X509_get0_notBefore(certificate), &at) < 0 &&
                         X509_cmp_time(X509_get0_notAfter(certificate), &at) > 0;
    // Failed checks may leave errors queued, which the next fail() would otherwise report as its
    // own.
    ERR_clear_error();
    return matches;
}

Leaf placeholderLeaf(SystemClock::time_point now) {
    Leaf leaf;
    leaf.host = "no-site.invalid";
    leaf.key = newKey();
    leaf.notAfter = now + kLeafLifetime;
    leaf.certificate = newCertificate(leaf.key.get(), now - kClockSlack, leaf.notAfter);
    X509_NAME* name = X509_get_subject_name(leaf.certificate.get());
    setName(name, "CN", leaf.host);
    if (X509_set_issuer_name(leaf.certificate.get(), name) != 1) {
        fail("Couldn't name the issuer");
    }
    addExtension(leaf.certificate.get(), leaf.certificate.get(), "basicConstraints",
                 "critical,CA:FALSE");
    // Signed with its own key, so no authority is needed and none vouches for it.
    sign(leaf.certificate.get(), leaf.key.get());
    return leaf;
}

// A capacity of 0 becomes 1, since the eviction loop in leafFor would otherwise go on past an
// empty list.
LeafCache::LeafCache(Issue issue, std::size_t capacity, Now now)
    : issue_(std::move(issue)), capacity_(capacity == 0 ? 1 : capacity), now_(std::move(now)) {}

// The lambda keeps a reference, so `authority` must outlive the cache.
LeafCache::LeafCache(const Authority& authority, std::size_t capacity, Now now)
    : LeafCache([&authority](const std::string& host,
                             SystemClock::time_point at) { return issueLeaf(authority, host, at); },
                capacity, std::move(now)) {}

// The shared pointer keeps a leaf usable after it is evicted. If the issuer throws, nothing is
// stored and the next call tries again.
std::shared_ptr<const Leaf> LeafCache::leafFor(const std::string& host) {
    const SystemClock::time_point now = now_();
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(host);
        if (found != entries_.end()) {
            // A leaf made for 96 hours is reused while more than 24 remain, so for its first 72;
            // at exactly 24 it is made again.
            if (found->second.leaf->notAfter - now > kLeafRenewal) {
                // Splicing moves the list node without invalidating the iterator kept in the
                // entry.
                order_.splice(order_.begin(), order_, found->second.place);
                return found->second.leaf;
            }
            order_.erase(found->second.place);
            entries_.erase(found);
        }
    }
    // Signed outside the lock: one slow signature holds up no other name.
    auto leaf = std::make_shared<const Leaf>(issue_(host, now));
    std::lock_guard guard(lock_);
    // Counted before the second lookup, so a leaf dropped because another thread was faster counts
    // too.
    ++signed_;
    const auto found = entries_.find(host);
    if (found != entries_.end()) {
        return found->second.leaf; // another thread made it meanwhile
    }
    // With capacity 2 and order b, a, adding c drops a. The map entry goes first, while the list
    // still holds its name.
    while (entries_.size() >= capacity_) {
        entries_.erase(order_.back());
        order_.pop_back();
    }
    // Pushed before the entry is made, because the entry stores this position.
    order_.push_front(host);
    entries_.emplace(host, Entry{leaf, order_.begin()});
    return leaf;
}

std::size_t LeafCache::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::size_t LeafCache::signedCount() const {
    std::lock_guard guard(lock_);
    return signed_;
}

} // namespace steward::blockpage
