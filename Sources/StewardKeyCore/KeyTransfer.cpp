/*
 * Seals a text to a P-256 public key and opens it again. Sealing parses the recipient key, takes a
 * one-time key pair and a nonce, derives an AES key, encrypts, and wraps the result in JSON and
 * base64; the testing entry joins the same path with values it is given. Opening undoes these
 * layers in reverse and checks each one before using it. Both directions share one key derivation,
 * so a change to the layout or to the derivation has to be made for both or neither.
 */
#include "StewardKeyCore/KeyTransfer.h"

#include "StewardKeyCore/Base64.h"
#include "StewardKeyCore/KeyTransferTesting.h"
#include "StewardKeyCore/Primitives.h"
#include "StewardKeyCore/RecordForm.h"

#include <nlohmann/json.hpp>

namespace steward::KeyTransfer {

using namespace keycore;

namespace {

// Each side combines its own private key with the other's public key and reaches the same shared
// secret, so sealing passes (ephemeral, recipient) and opening passes (recipient, ephemeral). The
// request identifier is the HKDF info: another identifier gives another key, which open notices
// only as an authentication failure.
SecureBytes deriveKey(EVP_PKEY* privateKey, EVP_PKEY* peerPublicKey, std::string_view requestId) {
    const SecureBytes shared = p256SharedSecret(privateKey, peerPublicKey);
    return hkdfSha256(shared, bytesOf(salt), bytesOf(requestId), aes256KeySize);
}

// The only character of the base64 alphabet a JSON writer escapes.
std::string jsonString(const std::string& base64) {
    std::string out;
    out.reserve(base64.size() + 8);
    for (const char c : base64) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

PkeyPtr recipientKey(std::string_view publicKey) {
    const auto bytes = base64Decode(publicKey);
    if (!bytes) {
        throw FailureError(Failure::badKey);
    }
    return p256PublicKey(*bytes);
}

std::string sealWithKey(std::string_view text, EVP_PKEY* recipient, std::string_view requestId,
                        EVP_PKEY* ephemeral, ByteView nonce) {
    const SecureBytes key = deriveKey(ephemeral, recipient, requestId);

    // The nonce goes first because open cuts the box at that fixed offset. A 3-byte text gives 12
    // + 3 + 16 = 31 bytes.
    Bytes box(nonce.begin(), nonce.end());
    const Bytes sealed = aes256GcmSeal(key, nonce, bytesOf(text), {});
    box.insert(box.end(), sealed.begin(), sealed.end());

    const std::string json = "{\"box\":\"" + jsonString(base64Encode(box)) + "\",\"epk\":\"" +
                             jsonString(base64Encode(p256PublicKeyBytes(ephemeral))) +
                             "\",\"v\":" + std::to_string(formatVersion) + "}";
    return base64Encode(bytesOf(json));
}

SecureBytes decodedMember(const nlohmann::json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string()) {
        throw FailureError(Failure::badInput);
    }
    auto bytes = base64Decode(member->get_ref<const std::string&>());
    if (!bytes) {
        throw FailureError(Failure::badInput);
    }
    // The optional is not what is returned, so without the move its buffer would be copied.
    return std::move(*bytes);
}

} // namespace

std::string_view failureName(Failure failure) {
    switch (failure) {
    case Failure::badKey:
        return "badKey";
    case Failure::badInput:
        return "badInput";
    }
    return "unknown";
}

// Returning data() works because failureName yields views of whole string literals, which end in a
// null character and live as long as the program.
const char* FailureError::what() const noexcept {
    return failureName(failure_).data();
}

std::string seal(std::string_view text, std::string_view publicKey, std::string_view requestId) {
    PkeyPtr recipient = recipientKey(publicKey);
    PkeyPtr ephemeral = p256GenerateKey();
    const SecureBytes nonce = randomBytes(gcmNonceSize);
    return sealWithKey(text, recipient.get(), requestId, ephemeral.get(), nonce);
}

SecureString open(std::string_view privateKey, std::string_view sealed,
                  std::string_view requestId) {
    const auto scalar = base64Decode(privateKey);
    if (!scalar) {
        throw FailureError(Failure::badInput);
    }
    const auto jsonBytes = base64Decode(sealed);
    if (!jsonBytes) {
        throw FailureError(Failure::badInput);
    }
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(jsonBytes->begin(), jsonBytes->end());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(error.what());
    }
    if (!object.is_object()) {
        throw FailureError(Failure::badInput);
    }
    // The type test must come before get, which would throw the JSON library's own exception
    // outside the try block above. Both "1" and 1.0 are refused; only the integer 1 passes.
    const auto version = object.find("v");
    if (version == object.end() || !version->is_number_integer() ||
        version->get<long long>() != formatVersion) {
        throw FailureError(Failure::badInput);
    }
    const SecureBytes ephemeralBytes = decodedMember(object, "epk");
    const SecureBytes box = decodedMember(object, "box");

    PkeyPtr recipient = p256PrivateKey(*scalar);
    PkeyPtr ephemeral = p256PublicKey(ephemeralBytes);
    const SecureBytes key = deriveKey(recipient.get(), ephemeral.get(), requestId);

    // Must precede first and subspan, which require the view to be long enough. Exactly 28 bytes
    // is accepted and opens to an empty text.
    if (box.size() < gcmNonceSize + gcmTagSize) {
        throw CryptoError(CryptoError::Kind::size, "sealed box shorter than nonce and tag");
    }
    const ByteView boxView(box);
    const SecureBytes plain =
        aes256GcmOpen(key, boxView.first(gcmNonceSize), boxView.subspan(gcmNonceSize), {});
    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (!isValidUtf8(text)) {
        throw FailureError(Failure::badInput);
    }
    return SecureString(text);
}

KeyPair makeKeyPair() {
    PkeyPtr key = p256GenerateKey();
    const SecureBytes scalar = p256PrivateKeyBytes(key.get());
    return KeyPair{base64Encode(p256PublicKeyBytes(key.get())), base64EncodeSecret(scalar)};
}

namespace testing {

std::string sealWith(std::string_view text, std::string_view publicKey, std::string_view requestId,
                     ByteView ephemeralPrivateKey, ByteView nonce) {
    PkeyPtr recipient = recipientKey(publicKey);
    PkeyPtr ephemeral = p256PrivateKey(ephemeralPrivateKey);
    return sealWithKey(text, recipient.get(), requestId, ephemeral.get(), nonce);
}

} // namespace testing

} // namespace steward::KeyTransfer
