#pragma once

// The release key's signature, as the app's updates and the engine folders
// root installs carry it: Ed25519 over the signed bytes, the raw 32-byte
// public key and the 64-byte signature each written in standard base64 with
// its padding and nothing else (no line break, no space).

#include <string_view>

namespace steward::trust {

// Whether `publicKeyBase64` holds a key a signature can be checked with.
bool releaseKeyReadable(std::string_view publicKeyBase64);

// Whether `signatureBase64` is the key's signature of `data`; false for a
// text that does not decode, a key that cannot be made, or a signature that
// fails.
bool releaseSignatureValid(std::string_view publicKeyBase64, std::string_view signatureBase64,
                           std::string_view data);

} // namespace steward::trust
