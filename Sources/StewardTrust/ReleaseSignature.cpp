/*
 * Checks Ed25519 signatures through OpenSSL, decoding key and signature anew on each call and
 * answering false for any failure.
 */
#include "StewardTrust/ReleaseSignature.h"

#include "StewardKeyCore/Base64.h"

#include <openssl/evp.h>

#include <memory>

namespace steward::trust {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

} // namespace

// Tests only the decoded length, 32 bytes or 44 base64 characters.
bool releaseKeyReadable(std::string_view publicKeyBase64) {
    const auto key = keycore::base64Decode(publicKeyBase64);
    return key && key->size() == kKeyBytes;
}

bool releaseSignatureValid(std::string_view publicKeyBase64, std::string_view signatureBase64,
                           std::string_view data) {
    const auto key = keycore::base64Decode(publicKeyBase64);
    const auto signature = keycore::base64Decode(signatureBase64);
    if (!key || !signature || key->size() != kKeyBytes || signature->size() != kSignatureBytes) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest argument has to be null; naming one makes the
    // call fail.
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    // The result is 1 for a match, 0 for a mismatch and may be negative on an error, so only 1
    // counts.
    return EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

} // namespace steward::trust
