#pragma once

#include "StewardKeyCore/SecureBytes.h"

#include <string>
#include <string_view>

namespace steward::KeyTransfer::testing {

// Seals with a given ephemeral private key (32-byte scalar) and nonce instead
// of fresh ones, so tests can compare a line with one made elsewhere. Nothing
// but tests calls this: reusing a nonce or an ephemeral key breaks the format.
std::string sealWith(std::string_view text, std::string_view publicKey, std::string_view requestId,
                     keycore::ByteView ephemeralPrivateKey, keycore::ByteView nonce);

} // namespace steward::KeyTransfer::testing
