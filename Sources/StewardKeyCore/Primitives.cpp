/*
 * Wraps OpenSSL's P-256, HKDF, AES-GCM and random calls in functions that take byte views and
 * return buffers or keys the caller owns. Library objects sit in unique_ptr with matching
 * deleters, so an exception halfway through still frees them. Most library failures pass through
 * one helper that turns the error queue into a CryptoError, while size and range checks made here
 * throw directly. Imported or generated keys feed the key agreement, whose result is meant for
 * HKDF, whose output in turn can serve as the AES key.
 */
#include "StewardKeyCore/Primitives.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <cstring>

namespace steward::keycore {

namespace {

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
// Wipes the number before freeing it, because the numbers held this way are private scalars.
struct BnClearFree {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BnCtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct GroupFree {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
struct PointFree {
    void operator()(EC_POINT* point) const { EC_POINT_clear_free(point); }
};

using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using KdfPtr = std::unique_ptr<EVP_KDF, KdfFree>;
using KdfCtxPtr = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnClearFree>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;
using GroupPtr = std::unique_ptr<EC_GROUP, GroupFree>;
using PointPtr = std::unique_ptr<EC_POINT, PointFree>;

constexpr char curveName[] = "prime256v1";

// (p - 1) / 2 for the P-256 field prime, big-endian: a point is compact when
// its y-coordinate is at most this.
constexpr std::array<unsigned char, 32> halfFieldPrime = {
    0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// The library's own description of its latest error, after our context.
// Clears the error queue so one failure is never reported twice.
[[noreturn]] void fail(CryptoError::Kind kind, const std::string& context) {
    // The code has to be read before the queue is cleared. With an empty queue, or a code that has
    // no reason text, the message is the context alone.
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    throw CryptoError(kind, reason != nullptr ? context + ": " + reason : context);
}

// The cipher calls take lengths as int, so a larger size would be cut or turn negative in the
// cast. INT_MAX itself still passes.
int intSize(std::size_t size) {
    if (size > std::size_t(INT_MAX)) {
        throw CryptoError(CryptoError::Kind::size, "input too large");
    }
    return int(size);
}

// The cipher init calls receive bare pointers without lengths and would read 32 and 12 bytes
// whatever the views hold, so both sizes are settled here first.
void checkGcmSizes(ByteView key, ByteView nonce) {
    if (key.size() != aes256KeySize) {
        throw CryptoError(CryptoError::Kind::size, "AES-256 needs a 32-byte key");
    }
    if (nonce.size() != gcmNonceSize) {
        throw CryptoError(CryptoError::Kind::size, "AES-GCM needs a 12-byte nonce");
    }
}

// A length of 0 tells the library to measure the string itself. The cast only satisfies the
// parameter type; importing a key does not write to the name.
OSSL_PARAM groupParam() {
    return OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                            const_cast<char*>(curveName), 0);
}

// Builds a key from a parameter list; selection says whether a public key or a full pair is
// expected. The parameters merely point at the callers' buffers, which therefore have to stay
// alive until this returns.
PkeyPtr keyFromData(OSSL_PARAM* params, int selection, const char* what) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params) <= 0) {
        fail(CryptoError::Kind::key, what);
    }
    return PkeyPtr(key);
}

// Skips the 0x04 byte and the 32 bytes of X to reach Y. Both numbers are big-endian and equally
// long, so memcmp orders them by value: a Y starting with 0x7e is compact, one starting with 0x80
// is not. The caller must pass the full 65 bytes.
bool isCompact(const Bytes& publicKey) {
    return std::memcmp(publicKey.data() + 1 + 32, halfFieldPrime.data(), 32) <= 0;
}

} // namespace

SecureBytes hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length) {
    KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    // A failed fetch leaves the context null too, so the one check below covers both.
    KdfCtxPtr ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx) {
        fail(CryptoError::Kind::internal, "HKDF unavailable");
    }
    // Room for digest, key, salt, info and the end marker. The pointer advances only past entries
    // that are written, so leaving out salt or info leaves no gap before the end marker.
    OSSL_PARAM params[5];
    OSSL_PARAM* p = params;
    *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0);
    *p++ = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(inputKey.data()), inputKey.size());
    // An absent salt is the RFC's default of zeros, which is what an empty one means.
    if (!salt.empty()) {
        *p++ = OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()), salt.size());
    }
    if (!info.empty()) {
        *p++ = OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_INFO, const_cast<unsigned char*>(info.data()), info.size());
    }
    *p = OSSL_PARAM_construct_end();
    // HKDF with SHA-256 can produce at most 255 * 32 = 8160 bytes; a longer request makes the
    // derivation fail.
    SecureBytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) <= 0) {
        fail(CryptoError::Kind::internal, "HKDF failed");
    }
    return out;
}

Bytes aes256GcmSeal(ByteView key, ByteView nonce, ByteView plaintext, ByteView associatedData) {
    checkGcmSizes(key, nonce);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // GCM ciphertext is as long as the plaintext, and the tag follows it: 5 bytes of plaintext
    // give 21 bytes, with the tag at offset 5.
    Bytes out(plaintext.size() + gcmTagSize);
    int written = 0;
    int finalWritten = 0;
    if (!ctx ||
        EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM unavailable");
    }
    // A null output pointer marks the input as associated data, which has to be supplied before
    // any plaintext.
    if (!associatedData.empty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &written, associatedData.data(),
                          intSize(associatedData.size())) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    // The associated-data call also stores a count here. With 10 bytes of it and an empty
    // plaintext, the stale 10 would shift the final write and fail the length check below.
    written = 0;
    if (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(),
                                                intSize(plaintext.size())) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    // The tag exists only once the encryption is finalized, so the order of these conditions
    // matters.
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &finalWritten) != 1 ||
        std::size_t(written + finalWritten) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(gcmTagSize),
                            out.data() + plaintext.size()) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    return out;
}

SecureBytes aes256GcmOpen(ByteView key, ByteView nonce, ByteView sealed, ByteView associatedData) {
    checkGcmSizes(key, nonce);
    if (sealed.size() < gcmTagSize) {
        throw CryptoError(CryptoError::Kind::size, "sealed data shorter than its tag");
    }
    // The size check above keeps this subtraction from wrapping around. A 21-byte input holds 5
    // bytes of ciphertext and then the tag.
    const std::size_t length = sealed.size() - gcmTagSize;
    std::array<unsigned char, gcmTagSize> tag;
    std::memcpy(tag.data(), sealed.data() + length, gcmTagSize);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    // Decrypted bytes land here before the tag has been checked. If authentication fails, the
    // exception destroys the buffer, which wipes it, and the caller sees none of them.
    SecureBytes out(length);
    int written = 0;
    int finalWritten = 0;
    if (!ctx ||
        EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM unavailable");
    }
    if (!associatedData.empty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &written, associatedData.data(),
                          intSize(associatedData.size())) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    // Cleared for the same reason as in sealing: an empty ciphertext would otherwise leave the
    // associated-data count in place.
    written = 0;
    if (length > 0 &&
        EVP_DecryptUpdate(ctx.get(), out.data(), &written, sealed.data(), intSize(length)) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    // The expected tag must be set before finalizing, which is the step that compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(gcmTagSize), tag.data()) != 1) {
        fail(CryptoError::Kind::internal, "AES-GCM failed");
    }
    // A mismatch gets its own kind instead of the internal one that fail would be given here.
    // Clearing the queue keeps leftover entries out of a later error's text.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + written, &finalWritten) <= 0) {
        ERR_clear_error();
        throw CryptoError(CryptoError::Kind::authentication, "authentication failure");
    }
    return out;
}

PkeyPtr p256PublicKey(ByteView x963) {
    // The compressed and hybrid encodings are not part of the format, though
    // the library would accept them.
    if (x963.size() != p256PublicKeySize || x963[0] != 0x04) {
        throw CryptoError(CryptoError::Kind::key,
                          "invalid P-256 public key: expected a 65-byte uncompressed point");
    }
    OSSL_PARAM params[] = {
        groupParam(),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                          const_cast<unsigned char*>(x963.data()), x963.size()),
        OSSL_PARAM_construct_end()};
    PkeyPtr key = keyFromData(params, EVP_PKEY_PUBLIC_KEY, "invalid P-256 public key");
    // Checks the point itself: coordinates in range, on the curve and not the point at infinity.
    // Key agreement with a point off the curve could reveal information about the private key.
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
        fail(CryptoError::Kind::key, "invalid P-256 public key");
    }
    return key;
}

PkeyPtr p256PrivateKey(ByteView scalar) {
    if (scalar.size() != p256PrivateKeySize) {
        throw CryptoError(CryptoError::Kind::key,
                          "invalid P-256 private key: expected a 32-byte scalar");
    }
    GroupPtr group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    BnCtxPtr bnCtx(BN_CTX_new());
    BnPtr d(BN_secure_new());
    if (!group || !bnCtx || !d || !BN_bin2bn(scalar.data(), int(scalar.size()), d.get())) {
        fail(CryptoError::Kind::internal, "P-256 unavailable");
    }
    // Valid scalars run from 1 to the group order minus 1. Zero has no usable public point, and
    // order + 1 would give the same point as 1.
    if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group.get())) >= 0) {
        throw CryptoError(CryptoError::Kind::key, "invalid P-256 private key: scalar out of range");
    }
    // The library does not derive the public point on import; the format
    // needs it to send the ephemeral key.
    PointPtr point(EC_POINT_new(group.get()));
    Bytes publicKey(p256PublicKeySize);
    if (!point ||
        EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, bnCtx.get()) != 1 ||
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                           publicKey.data(), publicKey.size(), bnCtx.get()) != publicKey.size()) {
        fail(CryptoError::Kind::internal, "P-256 point multiplication failed");
    }
    // The parameter interface takes integers in the machine's byte order, while the scalar arrives
    // big-endian. On a little-endian machine the scalar 1 becomes 01 followed by 31 zero bytes;
    // passing the input bytes directly would import a different number.
    SecureBytes native(p256PrivateKeySize);
    if (BN_bn2nativepad(d.get(), native.data(), int(native.size())) < 0) {
        fail(CryptoError::Kind::internal, "P-256 unavailable");
    }
    OSSL_PARAM params[] = {
        groupParam(),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, publicKey.data(),
                                          publicKey.size()),
        OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, native.data(), native.size()),
        OSSL_PARAM_construct_end()};
    return keyFromData(params, EVP_PKEY_KEYPAIR, "invalid P-256 private key");
}

PkeyPtr p256GenerateKey() {
    // Half of all keys are compact; drawing again keeps the key uniformly
    // distributed among those.
    for (;;) {
        // Two draws are needed on average. A rejected key is freed at the end of its round.
        PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        if (!key) {
            fail(CryptoError::Kind::internal, "P-256 key generation failed");
        }
        if (isCompact(p256PublicKeyBytes(key.get()))) {
            return key;
        }
    }
}

Bytes p256PublicKeyBytes(const EVP_PKEY* key) {
    Bytes out(p256PublicKeySize);
    std::size_t length = 0;
    // The size and first-byte tests hold the result to the uncompressed layout, which isCompact
    // relies on when it indexes into Y.
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(),
                                        &length) != 1 ||
        length != p256PublicKeySize || out[0] != 0x04) {
        fail(CryptoError::Kind::key, "P-256 public key unavailable");
    }
    return out;
}

SecureBytes p256PrivateKeyBytes(const EVP_PKEY* key) {
    // Starting from null makes the library allocate the number, and the caller then has to free
    // it; BnPtr takes that over below.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) {
        fail(CryptoError::Kind::key, "P-256 private key unavailable");
    }
    BnPtr d(raw);
    SecureBytes out(p256PrivateKeySize);
    // Pads on the left to the full 32 bytes. Without padding, a scalar with leading zero bytes
    // would come out shorter and p256PrivateKey would refuse it.
    if (BN_bn2binpad(d.get(), out.data(), int(out.size())) < 0) {
        fail(CryptoError::Kind::key, "P-256 private key unavailable");
    }
    return out;
}

SecureBytes p256SharedSecret(EVP_PKEY* privateKey, EVP_PKEY* peerPublicKey) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, privateKey, nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) {
        fail(CryptoError::Kind::internal, "ECDH unavailable");
    }
    if (EVP_PKEY_derive_set_peer(ctx.get(), peerPublicKey) != 1) {
        fail(CryptoError::Kind::key, "invalid P-256 peer key");
    }
    // The first call, without a buffer, only asks for the size. The second takes length as the
    // buffer's capacity and replaces it with the number of bytes written, hence the second
    // comparison.
    std::size_t length = 0;
    if (EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1 || length != 32) {
        fail(CryptoError::Kind::internal, "ECDH failed");
    }
    SecureBytes out(length);
    if (EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
        fail(CryptoError::Kind::internal, "ECDH failed");
    }
    return out;
}

SecureBytes randomBytes(std::size_t count) {
    SecureBytes out(count);
    // The result must be checked: the buffer starts out as zeros, and an ignored failure could
    // pass those on as random bytes. A count of zero returns an empty buffer without asking the
    // library.
    if (count > 0 && RAND_bytes(out.data(), intSize(count)) != 1) {
        fail(CryptoError::Kind::internal, "the secure random source failed");
    }
    return out;
}

} // namespace steward::keycore
