#pragma once

#include "StewardKeyCore/SecureBytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace steward::keycore {

// Standard alphabet, "=" padding, one line.
std::string base64Encode(ByteView bytes);
// The same, for a text that must be wiped when it goes.
SecureString base64EncodeSecret(ByteView bytes);

// The strict reading the sealed format needs: only the standard alphabet,
// a length that is a multiple of four, and "=" only as the last one or two
// characters. White space or a line break anywhere makes the text invalid
// (OpenSSL's own decoder skips them, hence this one).
std::optional<SecureBytes> base64Decode(std::string_view text);

} // namespace steward::keycore
