#pragma once

#include "StewardKeyCore/SecureBytes.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// Seals a short text to one recipient's P-256 public key, bound to one request
// identifier, as a single line of base64 that only the holder of the private
// key can open, and only with the same identifier.
//
// The line is base64 of the compact JSON {"box":"…","epk":"…","v":1} (keys
// sorted, "/" written as "\/"). "epk" is the sender's ephemeral public key as
// a 65-byte uncompressed point; "box" is nonce (12) ‖ ciphertext ‖ tag (16) of
// AES-256-GCM without associated data, under the key HKDF-SHA256(ECDH x-coordinate,
// salt, request identifier) of 32 bytes.
namespace steward::KeyTransfer {

// The HKDF salt: a fixed, public label that separates this format's keys
// from any other use of the same key pair. A key holder needs it to open.
inline constexpr std::string_view salt = "steward-sealed-record-v1";
static_assert(salt.size() == 24);

inline constexpr int formatVersion = 1;

// The format's own failures; every other one is a keycore::CryptoError (key
// bytes, box size, authentication) or a JsonError.
enum class Failure { badKey, badInput };

// Its textual form is the case name.
std::string_view failureName(Failure failure);

class FailureError : public std::exception {
public:
    explicit FailureError(Failure failure) : failure_(failure) {}
    Failure failure() const { return failure_; }
    const char* what() const noexcept override;

private:
    Failure failure_;
};

// The JSON inside a sealed line could not be read; the text is the reader's.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeyPair {
    std::string publicKey;            // base64 of the 65-byte point, 88 characters
    keycore::SecureString privateKey; // base64 of the 32-byte scalar, 44 characters
};

// Throws FailureError(badKey) when publicKey is not strict base64, and
// CryptoError when its bytes are no P-256 point.
std::string seal(std::string_view text, std::string_view publicKey, std::string_view requestId);

// The key holder's side. Throws FailureError(badInput), JsonError or CryptoError.
keycore::SecureString open(std::string_view privateKey, std::string_view sealed,
                           std::string_view requestId);

KeyPair makeKeyPair();

} // namespace steward::KeyTransfer
