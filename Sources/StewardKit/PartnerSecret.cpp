/*
 * Keeps a partner password as a salt and a salted SHA-256 digest, stored as "salt:hash". make
 * builds a pair, fileContents and fromFileContents write and read it, and verify hashes a
 * candidate with the stored salt and compares the digests.
 */
#include "StewardKit/PartnerSecret.h"

#include "StewardKit/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace steward {

// Splits at the first colon after any leading ones, and later colons stay in the hash:
// "::ab:cd:ef" gives salt "ab" and hash "cd:ef". Without a separator or a hash, as in "ab" or
// "ab:", there is no secret.
std::optional<PartnerSecret> PartnerSecret::fromFileContents(const QString& contents) {
    QString text = trimmedWhitespaceAndNewlines(contents);
    qsizetype start = 0;
    while (start < text.size() && text[start] == QLatin1Char(':')) {
        ++start; // leading colons make empty pieces, which are dropped
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
    if (colon < 0) {
        return std::nullopt;
    }
    QString salt = text.mid(start, colon - start);
    QString hash = text.mid(colon + 1);
    if (salt.isEmpty() || hash.isEmpty()) {
        return std::nullopt;
    }
    return PartnerSecret(std::move(salt), std::move(hash));
}

// Turns 16 random bytes into 32 hex digits, which can never contain the colon that separates the
// stored parts.
QString PartnerSecret::randomSalt() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("the system's secure random source failed");
    }
    const QString salt =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
    OPENSSL_cleanse(bytes, sizeof bytes);
    return salt;
}

// The salt goes before the password, and the result is 64 lower-case hex digits. Changing either
// would make existing stored hashes stop matching.
QString PartnerSecret::digest(const QString& password, const QString& salt) {
    QByteArray input = (salt + password).toUtf8();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_Digest(input.constData(), size_t(input.size()), md, &length, EVP_sha256(),
                               nullptr) == 1;
    // Wiped before the result is checked, so the buffer is also cleared when hashing fails.
    OPENSSL_cleanse(input.data(), size_t(input.size()));
    if (!ok) {
        throw std::runtime_error("SHA-256 failed");
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(length)).toHex());
}

PartnerSecret PartnerSecret::make(const QString& password, const QString& salt) {
    return PartnerSecret(salt, digest(password, salt));
}

// The length difference is folded in first and the loop has no early exit, so for a non-empty `b`
// the number of rounds depends on the length of `a` alone.
bool PartnerSecret::constantTimeEquals(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const size_t lx = size_t(x.size());
    const size_t ly = size_t(y.size());
    volatile size_t difference = lx ^ ly;
    if (ly == 0) {
        return difference == 0; // nothing of b may be read
    }
    for (size_t i = 0; i < lx; ++i) {
        // Past the end of `b` its first byte stands in, to stay within bounds. For "abc" and "ab"
        // the lengths already give 3 ^ 2 = 1, so the answer is false whatever the bytes are.
        const unsigned char other = i < ly ? uchar(y[qsizetype(i)]) : uchar(y[0]);
        difference = difference | (uchar(x[qsizetype(i)]) ^ other);
    }
    return difference == 0;
}

QString PartnerSecret::fileContents() const {
    return salt_ + QLatin1Char(':') + hash_;
}

// The fresh digest is passed first, so it sets the number of rounds, not the stored text.
bool PartnerSecret::verify(const QString& password) const {
    return constantTimeEquals(digest(password, salt_), hash_);
}

bool operator==(const PartnerSecret& a, const PartnerSecret& b) {
    return textEquals(a.salt_, b.salt_) && textEquals(a.hash_, b.hash_);
}

} // namespace steward
