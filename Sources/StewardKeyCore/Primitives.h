#pragma once

#include "StewardKeyCore/SecureBytes.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace steward::keycore {

// A failure reported by the cryptographic layer. Its text is the library's
// description of what went wrong; the kind lets callers tell a rejected key
// from a failed authentication without parsing that text.
class CryptoError : public std::runtime_error {
public:
    enum class Kind { key, size, authentication, internal };

    CryptoError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

constexpr std::size_t p256PublicKeySize = 65; // 0x04, X, Y
constexpr std::size_t p256PrivateKeySize = 32;
constexpr std::size_t gcmNonceSize = 12;
constexpr std::size_t gcmTagSize = 16;
constexpr std::size_t aes256KeySize = 32;

// RFC 5869 extract-and-expand with SHA-256.
SecureBytes hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length);

// AES-256-GCM with a 12-byte nonce. Sealing returns the ciphertext followed by
// the 16-byte tag; opening takes that form and fails with an authentication
// error when any byte, the key, the nonce or the associated data differ.
Bytes aes256GcmSeal(ByteView key, ByteView nonce, ByteView plaintext, ByteView associatedData);
SecureBytes aes256GcmOpen(ByteView key, ByteView nonce, ByteView sealed, ByteView associatedData);

// P-256 keys. Public keys travel as the 65-byte uncompressed X9.63 point,
// private keys as the 32-byte big-endian scalar.
PkeyPtr p256PublicKey(ByteView x963);
PkeyPtr p256PrivateKey(ByteView scalar);
// A fresh key whose point also has a compact (x-only) form: y is the smaller
// of y and p - y.
PkeyPtr p256GenerateKey();
Bytes p256PublicKeyBytes(const EVP_PKEY* key);
SecureBytes p256PrivateKeyBytes(const EVP_PKEY* key);
// ECDH: the 32-byte x-coordinate of the shared point.
SecureBytes p256SharedSecret(EVP_PKEY* privateKey, EVP_PKEY* peerPublicKey);

SecureBytes randomBytes(std::size_t count);

} // namespace steward::keycore
