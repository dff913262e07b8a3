/*
 * Writes and reads the two text messages of the signing exchange: a request with a site name and a
 * public key, and an answer with a PEM certificate or a reason for refusal. The parsers check size
 * and leading words before decoding, and turn malformed input into an empty optional; request and
 * signedAnswer throw CertificateError when OpenSSL cannot encode. OpenSSL's error queue is cleared
 * after a failed encoding and after a decode, so later calls on the thread don't find stale
 * errors.
 */
#include "Signing.h"

#include "SiteName.h"
#include "StewardKeyCore/Base64.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace steward::blockpage::signing {
namespace {

constexpr std::string_view kHead = "steward-sign 1\n";
constexpr std::string_view kName = "name ";
constexpr std::string_view kKey = "key ";
constexpr std::string_view kSigned = "signed\n";
constexpr std::string_view kRefused = "refused ";

// The next line of `text` after `prefix`, which it must start with.
std::optional<std::string_view> line(std::string_view& text, std::string_view prefix) {
    // On success the text moves past the newline; on failure it stays as it was. With prefix "name
    // " and text "name a.example\n", the newline is at 14, so the value is the 9 characters from
    // 5. The prefixes passed in hold no newline, so the subtraction cannot go below zero.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view value = text.substr(prefix.size(), end - prefix.size());
    text.remove_prefix(end + 1);
    return value;
}

bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    std::size_t size = 0;
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &size) == 1 &&
           std::string_view(group, size) == "prime256v1";
}

} // namespace

std::string request(const std::string& site, EVP_PKEY* key) {
    // A null pointer makes i2d_PUBKEY allocate the buffer itself, which must then go back through
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) {
        ERR_clear_error();
        throw CertificateError("Couldn't write the leaf's public key");
    }
    std::string text = std::string(kHead) + std::string(kName) + site + '\n' + std::string(kKey) +
                       keycore::base64Encode({der, std::size_t(size)}) + '\n';
    OPENSSL_free(der);
    return text;
}

std::optional<Request> parseRequest(std::string_view message) {
    if (message.size() > kMaxRequest || !message.starts_with(kHead)) {
        return std::nullopt;
    }
    message.remove_prefix(kHead.size());
    const auto name = line(message, kName);
    const auto key = name ? line(message, kKey) : std::nullopt;
    // Bytes left after the key line make the whole message invalid.
    if (!key || !message.empty()) {
        return std::nullopt;
    }
    const auto site = siteName(*name);
    // The name must already be in its normal form: "Example.com." becomes "example.com", differs
    // from what was sent, and is refused.
    if (!site || *site != *name) {
        return std::nullopt;
    }
    const auto der = keycore::base64Decode(*key);
    if (!der || der->empty()) {
        return std::nullopt;
    }
    // d2i_PUBKEY moves this pointer past what it read, so comparing it with the end below rejects
    // bytes trailing the key.
    const unsigned char* bytes = der->data();
    KeyPtr publicKey(d2i_PUBKEY(nullptr, &bytes, long(der->size())));
    ERR_clear_error();
    if (!publicKey || bytes != der->data() + der->size() || !isP256(publicKey.get())) {
        return std::nullopt;
    }
    return Request{*site, std::move(publicKey)};
}

std::string signedAnswer(X509* certificate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
        ERR_clear_error();
        throw CertificateError("Couldn't write the certificate");
    }
    // The data still belongs to the BIO, so it is copied into the result before the BIO is freed
    // on return.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(kSigned) + std::string(data, std::size_t(size));
}

std::string refusedAnswer(std::string_view reason) {
    std::string text(kRefused);
    // A newline or non-ASCII byte in the reason becomes '?', which keeps the answer to one line of
    // bounded length.
    for (char c : reason.substr(0, 200)) {
        text.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return text + '\n';
}

std::optional<std::variant<X509Ptr, Refused>> parseAnswer(std::string_view message) {
    if (message.size() > kMaxAnswer) {
        return std::nullopt;
    }
    if (message.starts_with(kRefused) && message.ends_with('\n')) {
        // For "refused no\n" this takes 11 - 8 - 1 = 2 characters. The prefix ends in a space, so
        // the newline is a separate byte and the length cannot underflow.
        return Refused{
            std::string(message.substr(kRefused.size(), message.size() - kRefused.size() - 1))};
    }
    if (!message.starts_with(kSigned)) {
        return std::nullopt;
    }
    message.remove_prefix(kSigned.size());
    // The BIO reads the message in place, and the size limit above keeps the cast to int in range.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(message.data(), int(message.size())), BIO_free);
    // With no callback, the last argument serves as the passphrase, so an encrypted block cannot
    // make OpenSSL prompt on a terminal.
    X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, const_cast<char*>(""))
                            : nullptr);
    ERR_clear_error();
    if (!certificate) {
        return std::nullopt;
    }
    return std::variant<X509Ptr, Refused>(std::move(certificate));
}

} // namespace steward::blockpage::signing
