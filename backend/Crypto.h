// Small wrappers over OpenSSL for the backend: randomness, digests, MACs,
// password hashing and the text encodings tokens travel in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend::crypto {

std::string randomBytes(size_t count);
// Random bytes in base64url without padding: bearer secrets and refresh tokens.
std::string randomToken(size_t byteCount);
std::string newUuid();
// count symbols drawn uniformly from alphabet (at most 256 symbols): bytes
// that would favour the first symbols are thrown away, never folded in.
std::string randomFrom(std::string_view alphabet, size_t count);

std::string base64url(std::string_view bytes);
std::optional<std::string> base64urlDecode(std::string_view text);
std::string hex(std::string_view bytes);

std::string sha256(std::string_view data);
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
bool constantTimeEqual(std::string_view a, std::string_view b);

// Salted PBKDF2-HMAC-SHA256 in the self-describing form
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in base64url),
// so a change of the iteration setting keeps old hashes verifiable.
std::string hashPassword(std::string_view password, int iterations);
bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace backend::crypto
