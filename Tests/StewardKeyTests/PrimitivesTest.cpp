/*
 * Checks the key derivation, authenticated encryption and base64 functions that the sealed format
 * is built on. HKDF-SHA256 and AES-256-GCM are compared with published test vectors, kept as hex
 * and turned into bytes just before each call. The GCM cases are shared by three tests: one seals
 * them, one opens them, and one spoils the last case in several ways and expects an authentication
 * error each time. The base64 tests fix which texts the strict decoder takes and check that
 * encoding and decoding agree for a run of lengths.
 */
#include "StewardKeyCore/Primitives.h"
#include "StewardKeyCore/Base64.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace steward::keycore {
namespace {

using test::fromHex;
using test::toHex;

// The strings are hex, two digits to a byte, while length counts bytes: a length of 42 goes with
// 84 digits of okm.
struct HkdfCase {
    const char* name;
    std::string ikm, salt, info;
    std::size_t length;
    std::string okm;
};

// Gives the bytes from "from" up to but not including "to". The bounds are int so that 0x100 can
// be passed as the end: range(0xb0, 0x100) is 80 bytes and its last is 0xff.
Bytes range(int from, int to) {
    Bytes out;
    for (int i = from; i < to; ++i) {
        out.push_back(static_cast<unsigned char>(i));
    }
    return out;
}

TEST(Hkdf, Rfc5869Sha256Vectors) {
    // SHA-256 yields 32 bytes a round, so 42 bytes need two rounds with the second cut to 10, and
    // 82 need three with the last cut to 18. The third case requires that an empty salt and info
    // are accepted.
    const std::vector<HkdfCase> cases = {
        {"basic", toHex(Bytes(22, 0x0b)), toHex(range(0x00, 0x0d)), toHex(range(0xf0, 0xfa)), 42,
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"long inputs", toHex(range(0x00, 0x50)), toHex(range(0x60, 0xb0)),
         toHex(range(0xb0, 0x100)), 82,
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41"
         "c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"empty salt and info", toHex(Bytes(22, 0x0b)), "", "", 42,
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        const SecureBytes okm =
            hkdfSha256(fromHex(c.ikm), fromHex(c.salt), fromHex(c.info), c.length);
        EXPECT_EQ(toHex(okm), c.okm) << c.name;
    }
}

// Hex throughout. The key has 64 digits and the nonce 24, for 32 and 12 bytes.
struct GcmCase {
    const char* name;
    std::string key, nonce, plaintext, aad, sealed; // sealed: ciphertext then tag
};

// The AES-256 cases (13 to 16) of the GCM definition's test vectors.
const std::vector<GcmCase>& gcmCases() {
    static const std::string key =
        "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
    static const std::string plaintext =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
        "49a6b525b16aedf5aa0de657ba637b391aafd255";
    static const std::string ciphertext =
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
        "56828838c5f61e6393ba7a0abcc9f662898015ad";
    // The first 120 of 128 digits are 60 bytes, three full blocks and 12 bytes more, so the last
    // case exercises an incomplete block. Keep it at index 3: RejectsEveryAlteration picks it by
    // that number.
    static const std::vector<GcmCase> cases = {
        {"empty", std::string(64, '0'), std::string(24, '0'), "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"one zero block", std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "",
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        {"four blocks", key, "cafebabefacedbaddecaf888", plaintext, "",
         ciphertext + "b094dac5d93471bdec1a502270e3cc6c"},
        {"partial block with associated data", key, "cafebabefacedbaddecaf888",
         plaintext.substr(0, 120), "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         ciphertext.substr(0, 120) + "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    return cases;
}

TEST(AesGcm, SealsKnownAnswers) {
    for (const auto& c : gcmCases()) {
        const Bytes sealed =
            aes256GcmSeal(fromHex(c.key), fromHex(c.nonce), fromHex(c.plaintext), fromHex(c.aad));
        EXPECT_EQ(toHex(sealed), c.sealed) << c.name;
    }
}

// Failure is reported by an exception, so the empty plaintext of the first case is a normal result
// and not a sign of error.
TEST(AesGcm, OpensKnownAnswers) {
    for (const auto& c : gcmCases()) {
        const SecureBytes plain =
            aes256GcmOpen(fromHex(c.key), fromHex(c.nonce), fromHex(c.sealed), fromHex(c.aad));
        EXPECT_EQ(toHex(plain), c.plaintext) << c.name;
    }
}

TEST(AesGcm, RejectsEveryAlteration) {
    // Each change works in place on copies of the four inputs and leaves out the names of those it
    // does not touch.
    struct Alteration {
        const char* name;
        std::function<void(Bytes& key, Bytes& nonce, Bytes& sealed, Bytes& aad)> apply;
    };
    // Dropping the last byte leaves 75 of 76 bytes, still more than a tag, so this too fails as
    // authentication and not as a wrong size. The extra zero byte of associated data shows that
    // its length counts as well as its contents.
    const std::vector<Alteration> alterations = {
        {"truncated tag", [](Bytes&, Bytes&, Bytes& s, Bytes&) { s.pop_back(); }},
        {"flipped ciphertext byte", [](Bytes&, Bytes&, Bytes& s, Bytes&) { s[0] ^= 0x01; }},
        {"flipped tag byte", [](Bytes&, Bytes&, Bytes& s, Bytes&) { s.back() ^= 0x80; }},
        {"wrong key", [](Bytes& k, Bytes&, Bytes&, Bytes&) { k[31] ^= 0x01; }},
        {"wrong nonce", [](Bytes&, Bytes& n, Bytes&, Bytes&) { n[0] ^= 0x01; }},
        {"other associated data", [](Bytes&, Bytes&, Bytes&, Bytes& a) { a.push_back(0); }},
    };
    // This case has both ciphertext and associated data, which the alterations need: s[0] has to
    // be a ciphertext byte, not a tag byte.
    const GcmCase& base = gcmCases()[3];
    for (const auto& alteration : alterations) {
        // Fresh copies for each round keep one alteration from carrying over into the next.
        Bytes key = fromHex(base.key), nonce = fromHex(base.nonce), sealed = fromHex(base.sealed),
              aad = fromHex(base.aad);
        alteration.apply(key, nonce, sealed, aad);
        try {
            aes256GcmOpen(key, nonce, sealed, aad);
            ADD_FAILURE() << alteration.name << " opened";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.kind(), CryptoError::Kind::authentication) << alteration.name;
        }
    }
}

TEST(AesGcm, RejectsWrongSizes) {
    const Bytes key(32), nonce(12);
    // 16 bytes would be a proper AES-128 key, but this function takes 32 only. The nonce likewise
    // has to be exactly 12 bytes.
    EXPECT_THROW(aes256GcmSeal(Bytes(16), nonce, {}, {}), CryptoError);
    EXPECT_THROW(aes256GcmSeal(key, Bytes(16), {}, {}), CryptoError);
    try {
        // The tag alone is 16 bytes, so 15 can't be split into ciphertext and tag. That must be
        // reported as a size error, apart from a failed authentication.
        aes256GcmOpen(key, nonce, Bytes(15), {});
        ADD_FAILURE() << "a box shorter than its tag opened";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::size);
    }
}

struct Base64Case {
    std::string text;
    std::optional<std::string> bytesHex; // absent: not valid
};

TEST(Base64, DecodesOnlyTheStrictForm) {
    // Strict means the standard alphabet, full padding and no white space. It does not mean one
    // spelling for each value: "Zm9vYmF=" has a stray bit set beyond its last byte and still
    // decodes, though encoding those bytes gives "Zm9vYmE=". The non-ASCII text is written as two
    // literals because "\xa9F" would be read as one longer escape. The text with a NUL needs its
    // length of 8 given, or the string would end at "Zm9v", which is valid.
    const std::vector<Base64Case> cases = {
        {"", ""},
        {"AA==", "00"},
        {"AAA=", "0000"},
        {"AAAA", "000000"},
        {"+/+/", "fbffbf"},
        {"Zm9vYmFy", "666f6f626172"},
        {"Zm9vYg==", "666f6f62"},
        {"Zm9vYg", std::nullopt},     // padding missing
        {"Zm9vY", std::nullopt},      // length not a multiple of four
        {"Zm9v\nYmFy", std::nullopt}, // line break inside
        {"Zm9vYmFy\n", std::nullopt}, // line break after
        {"Zm9v YmFy", std::nullopt},  // space inside
        {" Zm9vYmFy", std::nullopt},  // space before
        {"Zm9vYmF=", "666f6f6261"},
        {"Zm9vY===", std::nullopt}, // three pads
        {"====", std::nullopt},
        {"Zg==Zg==", std::nullopt}, // padding in the middle
        {"Zm9v-_Fy", std::nullopt}, // URL-safe alphabet
        {"Zm9v\xc3\xa9"
         "Fy",
         std::nullopt}, // non-ASCII
        {std::string("Zm9v\0mFy", 8), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = base64Decode(c.text);
        if (!c.bytesHex) {
            EXPECT_FALSE(decoded) << "'" << c.text << "'";
            continue;
        }
        ASSERT_TRUE(decoded) << "'" << c.text << "'";
        EXPECT_EQ(toHex(*decoded), *c.bytesHex) << "'" << c.text << "'";
    }
}

// The bytes grow by one each round after the checks, so lengths 0 to 69 are tested and each amount
// of padding comes up many times.
TEST(Base64, EncodesAndReadsBackEveryLength) {
    Bytes bytes;
    for (int length = 0; length < 70; ++length) {
        const std::string text = base64Encode(bytes);
        // Integer division rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, so 8
        // characters.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        const auto back = base64Decode(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(Bytes(back->begin(), back->end()), bytes);
        // The variant for secrets must give the same characters, only held in a SecureString.
        EXPECT_EQ(base64EncodeSecret(bytes), SecureString(text.begin(), text.end()));
        // The cast keeps the low eight bits, so the values jump about: the first byte is 250, the
        // second 287 - 256 = 31.
        bytes.push_back(static_cast<unsigned char>(length * 37 + 250));
    }
    EXPECT_EQ(base64Encode(fromHex("666f6f626172")), "Zm9vYmFy");
}

} // namespace
} // namespace steward::keycore
