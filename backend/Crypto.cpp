/*
 * Wraps OpenSSL's random source, digests and key derivation in functions that take and return
 * strings, and adds the text encodings around them. Random tokens, identifiers and password salts
 * all draw on randomBytes. Digests come back as raw bytes, which hex or base64url turns into text.
 * A password hash is one self-describing string that verifyPassword takes apart and recomputes. An
 * OpenSSL failure throws, while malformed text to decode or verify gives nothing or false.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace backend::crypto {

namespace {
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int urlValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}
} // namespace

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the system's random source failed");
    return out;
}

std::string randomToken(size_t byteCount) {
    return base64url(randomBytes(byteCount));
}

// Draws uniformly from the alphabet by rejection, since a plain remainder would favour its first
// symbols. With 10 symbols the limit is 250: bytes 250 to 255 are dropped, and each symbol keeps
// exactly 25 byte values.
std::string randomFrom(std::string_view alphabet, size_t count) {
    if (alphabet.empty() || alphabet.size() > 256)
        throw std::invalid_argument("an alphabet has 1 to 256 symbols");
    const size_t limit = 256 - 256 % alphabet.size();
    std::string out;
    // Twice the needed bytes are drawn per round because some are rejected; another round follows
    // if too few remain.
    while (out.size() < count) {
        for (unsigned char b : randomBytes(count * 2)) {
            if (b < limit && out.size() < count)
                out += alphabet[b % alphabet.size()];
        }
    }
    return out;
}

std::string newUuid() {
    std::string b = randomBytes(16);
    // These two bytes carry the version (4, random) and the variant, leaving 122 random bits.
    b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
    std::string h = hex(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
           "-" + h.substr(20);
}

// Writes no "=" padding: a last group of one byte becomes two characters, and one of two bytes
// becomes three.
std::string base64url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kUrlAlphabet[(v >> 18) & 63];
        out += kUrlAlphabet[(v >> 12) & 63];
        out += kUrlAlphabet[(v >> 6) & 63];
        out += kUrlAlphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = byte(i) << 16;
        out += kUrlAlphabet[(v >> 18) & 63];
        out += kUrlAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kUrlAlphabet[(v >> 18) & 63];
        out += kUrlAlphabet[(v >> 12) & 63];
        out += kUrlAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64urlDecode(std::string_view text) {
    // A single leftover character holds six bits, too few for a byte, so no encoding has this
    // length.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = urlValue(c);
        if (v < 0)
            return std::nullopt;
        // Older bits shift out of the top harmlessly, as at most the low 12 are still needed.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // Leftover bits must be zero, or two texts would decode to the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    // The digest may contain zero bytes, so the string is built from the length, not up to a
    // terminator.
    return std::string(reinterpret_cast<char*>(md.data()), len);
}

std::string sha256Hex(std::string_view data) {
    return hex(sha256(data));
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), md.data(), &len))
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<char*>(md.data()), len);
}

// The time taken does not reveal where the first difference lies, though unequal lengths return at
// once.
bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
std::string pbkdf2(std::string_view password, std::string_view salt, int iterations) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}
} // namespace

// The fresh salt gives equal passwords different hashes. Storing the iteration count lets older
// hashes still verify after the configured count changes.
std::string hashPassword(std::string_view password, int iterations) {
    std::string salt = randomBytes(16);
    std::string hash = pbkdf2(password, salt, iterations);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + base64url(salt) + "$" +
           base64url(hash);
}

// Splits on "$", which base64url never produces, and repeats the derivation with the stored salt
// and count.
bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t pos = stored.find('$', start);
        parts.push_back(stored.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos)
            break;
        start = pos + 1;
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    int iterations = 0;
    for (char c : parts[1]) {
        // Checking before the multiplication keeps the count within int: at most 100000000 passes,
        // giving 1000000009 at the largest.
        if (c < '0' || c > '9' || iterations > 100000000)
            return false;
        iterations = iterations * 10 + (c - '0');
    }
    auto salt = base64urlDecode(parts[2]);
    auto hash = base64urlDecode(parts[3]);
    // An empty count field leaves zero iterations and is refused here. The hash must have the 32
    // bytes pbkdf2 produces.
    if (iterations < 1 || !salt || !hash || hash->size() != 32)
        return false;
    return constantTimeEqual(pbkdf2(password, *salt, iterations), *hash);
}

} // namespace backend::crypto
