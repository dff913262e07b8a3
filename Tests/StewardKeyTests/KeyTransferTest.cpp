/*
 * Checks that a text sealed to a recipient's P-256 public key opens with the matching private key,
 * and only under the request id it was sealed for. Golden values pin the exact format: a fixed
 * ephemeral key and nonce must give one known line, and that line must open again. Small helpers
 * take a line apart, from base64 text to JSON to the base64 box inside it, or build altered lines
 * the same way in reverse. The refusal tests walk tables of bad lines and bad keys and compare the
 * kind of error, not merely that something was thrown. Tests on freshly made key pairs check sizes
 * and properties instead, since their bytes differ on each run.
 */
#include "StewardKeyCore/KeyTransfer.h"

#include "StewardKeyCore/Base64.h"
#include "StewardKeyCore/KeyTransferTesting.h"
#include "StewardKeyCore/Primitives.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace steward::KeyTransfer {
namespace {

using keycore::base64Decode;
using keycore::base64Encode;
using keycore::Bytes;
using keycore::bytesOf;
using keycore::CryptoError;
using keycore::test::fromHex;
using keycore::test::toHex;

// Made by the independent opener (keytransfer_open.py golden) from these
// fixed inputs; its base64 texts hold "/" so the escaping is covered too.
constexpr char recipientPrivateHex[] =
    "665d0698dbc8fb95afc25c3a4d9cf280d87a585b7999243ca6008fd03258975f";
constexpr char recipientPublic[] =
    "BJ/u7akD2D0B+IWdXBFx1y/5zl/yIbSApGBo2X49QN6ezYRdgSl5HCSFMpkbRirp476jVPKnrLxuDW4VeDubAvs=";
constexpr char ephemeralPrivateHex[] =
    "39ed51c6afbad20f7f301cbfb807f8ac9f2a55dd229423f6c4a12913c7936afa";
constexpr char nonceHex[] = "78377b525757b494427f8901";
// 32 digits, a colon and 64 digits make 97 bytes, which the box size of 125 checked below depends
// on.
constexpr char record[] = "00112233445566778899aabbccddeeff:"
                          "7f3fa48ca885678134842fa7456f3ece53a97f843b610185d900ac4e467c7490";
constexpr char requestId[] = "123e4567-e89b-12d3-a456-426614174000";
// A raw string, so each "\/" stays two characters, just as it stands in the JSON. Pass it through
// unescaped() before decoding it as base64.
constexpr char goldenBox[] =
    R"(eDd7UldXtJRCf4kB02RZ\/2sxSX6eRa2qiPDOAibwb5OOyHdxuTcyB6cwI\/d68x9ZgRYM5VbHYKCFY1y9PdqwMhlOwvVGXch\/Ucya4\/cAuno9DV168gqY7c15DC+ETK5\/134XwN76FZSky4AjBKe+vKgm9NfD2DcG5hatwWM=)";
constexpr char goldenEpk[] =
    R"(BL5u9535kk+dJ7zpTQ\/W8RKmZHRVrGQZHov4GW0aFBLeNKvE4AcWzPq1jrEd0qvVps9frhxY6UWJ3xqPkoNr7GE=)";
constexpr char goldenLine[] =
    "eyJib3giOiJlRGQ3VWxkWHRKUkNmNGtCMDJSWlwvMnN4U1g2ZVJhMnFpUERPQWlid2I1T095SGR4dVRjeUI2Y3dJXC9k"
    "Njh4OVpnUllNNVZiSFlLQ0ZZMXk5UGRxd01obE93dlZHWGNoXC9VY3lhNFwvY0F1bm85RFYxNjhncVk3YzE1REMrRVRL"
    "NVwvMTM0WHdONzZGWlNreTRBakJLZSt2S2dtOU5mRDJEY0c1aGF0d1dNPSIsImVwayI6IkJMNXU5NTM1a2srZEo3enBU"
    "UVwvVzhSS21aSFJWckdRWkhvdjRHVzBhRkJMZU5LdkU0QWNXelBxMWpyRWQwcXZWcHM5ZnJoeFk2VVdKM3hxUGtvTnI3"
    "R0U9IiwidiI6MX0=";

// open() takes the private key as the base64 text of its 32 raw bytes, not as hex.
std::string recipientPrivate() {
    return base64Encode(fromHex(recipientPrivateHex));
}

std::string lineOf(const std::string& json) {
    return base64Encode(bytesOf(json));
}

// Text that is not strict base64 gives an empty string here, so a malformed line shows up as a
// failed comparison and not as a crash.
std::string jsonOf(const std::string& line) {
    const auto bytes = base64Decode(line);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// JSON may write "/" as "\/", but a backslash is no base64 character, so it has to go before
// decoding. Each pass erases one backslash and keeps the slash, so the text shrinks and the loop
// ends: "a\/b" becomes "a/b".
std::string unescaped(std::string text) {
    for (std::size_t at; (at = text.find("\\/")) != std::string::npos;) {
        text.erase(at, 1);
    }
    return text;
}

// The box inside a sealed line, decoded.
Bytes boxOf(const std::string& line) {
    const std::string json = jsonOf(line);
    // The 7 is the length of the searched text "box":" with its quotes and colon. The search is
    // literal, so this works only on JSON without spaces around the colon, as sealing writes it.
    const std::size_t start = json.find("\"box\":\"") + 7;
    const auto box = base64Decode(unescaped(json.substr(start, json.find('"', start) - start)));
    return box ? Bytes(box->begin(), box->end()) : Bytes();
}

// The label is spelled out a second time here, so an edit to the constant alone fails this test.
TEST(KeyTransfer, SaltIsAFixedLabelOfTheDocumentedForm) {
    EXPECT_EQ(salt, "steward-sealed-record-v1");
}

TEST(KeyTransfer, SealsTheGoldenLineFromFixedEphemeralKeyAndNonce) {
    // sealWith() takes the ephemeral key and nonce from the caller, which makes the result
    // repeatable. Lines from seal() differ each time and could not be compared with a stored one.
    const std::string line = testing::sealWith(record, recipientPublic, requestId,
                                               fromHex(ephemeralPrivateHex), fromHex(nonceHex));
    EXPECT_EQ(line, goldenLine);
    // Comparing the JSON as well shows a difference in readable form, and it pins the member order
    // box, epk, v and the escaped slashes.
    EXPECT_EQ(jsonOf(line),
              std::string(R"({"box":")") + goldenBox + R"(","epk":")" + goldenEpk + R"(","v":1})");
    // 12 bytes of nonce, 97 of encrypted record and 16 of tag make 125.
    EXPECT_EQ(boxOf(line).size(), 125u);
}

// Opening needs only the private key, the line and the id, because the sender's ephemeral public
// key travels inside the line as epk.
TEST(KeyTransfer, OpensTheLineTheIndependentOpenerSealed) {
    EXPECT_EQ(open(recipientPrivate(), goldenLine, requestId), record);
}

TEST(KeyTransfer, OpensAnyJsonSpellingOfTheSameObject) {
    const std::string box = goldenBox, epk = goldenEpk;
    // The three spellings have plain slashes, members in another order, and extra white space with
    // an unknown member. All must open to the same record, so the reader may not depend on the
    // byte layout that sealing happens to produce.
    const std::vector<std::string> jsons = {
        R"({"box":")" + unescaped(box) + R"(","epk":")" + unescaped(epk) + R"(","v":1})",
        R"({"v":1,"epk":")" + epk + R"(","box":")" + box + R"("})",
        R"({ "box" : ")" + box + R"(", "epk": ")" + epk + "\",\n \"v\": 1, \"note\": [true] }",
    };
    for (const auto& json : jsons) {
        EXPECT_EQ(open(recipientPrivate(), lineOf(json), requestId), record) << json;
    }
}

// What opening is expected to end with: a format failure, a JSON error or a
// cryptographic error of some kind.
struct JsonFailure {
    // The variant's own comparison needs this. With no members, any two values are equal, so a
    // JSON error matches whatever its message says.
    bool operator==(const JsonFailure&) const = default;
};
using Outcome = std::variant<Failure, JsonFailure, CryptoError::Kind>;

// Turns the result of open() into a value that a table can hold: nothing if the line opened,
// otherwise which of the three error families was thrown and, for two of them, its kind. An
// exception of another type passes through and fails the test.
std::optional<Outcome> openOutcome(const std::string& privateKey, const std::string& line,
                                   const std::string& id) {
    try {
        open(privateKey, line, id);
        return std::nullopt;
    } catch (const FailureError& error) {
        return error.failure();
    } catch (const JsonError&) {
        return JsonFailure{};
    } catch (const CryptoError& error) {
        return error.kind();
    }
}

TEST(KeyTransfer, OpenRefusesEveryAlteredOrForeignLine) {
    const std::string box = goldenBox, epk = goldenEpk;
    const auto member = [](const std::string& json) { return lineOf(json); };
    Bytes flipped = boxOf(goldenLine);
    // Byte 40 lies behind the 12-byte nonce and well before the tag, so this alters ciphertext and
    // nothing else.
    flipped[40] ^= 0x04;
    Bytes offCurve = *[&] {
        auto b = base64Decode(unescaped(epk));
        return std::optional<Bytes>(Bytes(b->begin(), b->end()));
    }();
    // Changing the lowest bit of y while x stays the same leaves 65 well-formed bytes that are no
    // longer a point on the curve, so the failure has to come from the curve check and not from a
    // length check.
    offCurve.back() ^= 0x01;
    std::string lineWithBreak = goldenLine;
    // Position 76 is a multiple of four, so the break falls between two whole base64 groups. A
    // decoder that skips line breaks would read the line without trouble; this one must refuse it.
    lineWithBreak.insert(76, "\n");

    struct Case {
        const char* name;
        std::string privateKey, line, id;
        Outcome expected;
    };
    const std::string key = recipientPrivate();
    // The expected values follow the stage that fails. Text that is not strict base64, or JSON of
    // the wrong shape, is badInput; text that does not parse is a JSON error; well-formed input
    // with wrong contents ends in a cryptographic error. So a private key with a line feed is
    // badInput, while 31 bytes in correct base64 are a key error. The id is compared byte for
    // byte: the same UUID in capitals fails authentication.
    const std::vector<Case> cases = {
        {"other request id", key, goldenLine, "123e4567-e89b-12d3-a456-426614174001",
         CryptoError::Kind::authentication},
        {"id in other letter case", key, goldenLine, "123E4567-E89B-12D3-A456-426614174000",
         CryptoError::Kind::authentication},
        {"wrong private key", base64Encode(fromHex(ephemeralPrivateHex)), goldenLine, requestId,
         CryptoError::Kind::authentication},
        {"flipped box byte", key,
         member(R"({"box":")" + base64Encode(flipped) + R"(","epk":")" + epk + R"(","v":1})"),
         requestId, CryptoError::Kind::authentication},
        {"line with a line break", key, lineWithBreak, requestId, Failure::badInput},
        {"line with a space", key, std::string(" ") + goldenLine, requestId, Failure::badInput},
        {"private key not base64", key + "\n", goldenLine, requestId, Failure::badInput},
        {"v is 2", key, member(R"({"box":")" + box + R"(","epk":")" + epk + R"(","v":2})"),
         requestId, Failure::badInput},
        {"v is a string", key, member(R"({"box":")" + box + R"(","epk":")" + epk + R"(","v":"1"})"),
         requestId, Failure::badInput},
        {"v missing", key, member(R"({"box":")" + box + R"(","epk":")" + epk + R"("})"), requestId,
         Failure::badInput},
        {"epk missing", key, member(R"({"box":")" + box + R"(","v":1})"), requestId,
         Failure::badInput},
        {"epk a number", key, member(R"({"box":")" + box + R"(","epk":4,"v":1})"), requestId,
         Failure::badInput},
        {"box not base64", key, member(R"({"box":"not base64","epk":")" + epk + R"(","v":1})"),
         requestId, Failure::badInput},
        {"top level an array", key, member(R"([{"box":")" + box + R"("}])"), requestId,
         Failure::badInput},
        {"not JSON", key, member(R"({"box":)"), requestId, JsonFailure{}},
        {"box of 27 bytes", key,
         member(R"({"box":")" + base64Encode(Bytes(27)) + R"(","epk":")" + epk + R"(","v":1})"),
         requestId, CryptoError::Kind::size},
        {"epk off the curve", key,
         member(R"({"box":")" + box + R"(","epk":")" + base64Encode(offCurve) + R"(","v":1})"),
         requestId, CryptoError::Kind::key},
        {"private key of 31 bytes", base64Encode(Bytes(31, 1)), goldenLine, requestId,
         CryptoError::Kind::key},
        {"private key zero", base64Encode(Bytes(32)), goldenLine, requestId,
         CryptoError::Kind::key},
    };
    for (const auto& c : cases) {
        const auto outcome = openOutcome(c.privateKey, c.line, c.id);
        // Must stay an ASSERT, because the next line dereferences the outcome and an opened line
        // leaves it empty.
        ASSERT_TRUE(outcome) << c.name << " opened";
        EXPECT_EQ(*outcome, c.expected) << c.name;
    }
}

TEST(KeyTransfer, OpenRefusesPlaintextThatIsNotUtf8) {
    // The bytes ff fe can't occur in UTF-8, yet sealWith() takes them. The box is authentic, so
    // the refusal comes from the check of the decrypted text and is badInput, not an
    // authentication error.
    const std::string line = testing::sealWith("\xff\xfe", recipientPublic, requestId,
                                               fromHex(ephemeralPrivateHex), fromHex(nonceHex));
    EXPECT_EQ(openOutcome(recipientPrivate(), line, requestId), Outcome(Failure::badInput));
}

TEST(KeyTransfer, SealingTwiceGivesTwoLinesThatBothOpen) {
    const KeyPair pair = makeKeyPair();
    const std::string first = seal(record, pair.publicKey, requestId);
    const std::string second = seal(record, pair.publicKey, requestId);
    // The same text, key and id must still give different lines, since each sealing draws fresh
    // random values. Equal lines would mean that a key and nonce had been used twice.
    EXPECT_NE(first, second);
    EXPECT_EQ(open(pair.privateKey, first, requestId), record);
    EXPECT_EQ(open(pair.privateKey, second, requestId), record);
    EXPECT_EQ(first.find_first_of("\n\r "), std::string::npos);
    EXPECT_EQ(boxOf(first).size(), 125u);
}

// An empty text is valid input. Its box is the 12-byte nonce and the 16-byte tag, 28 bytes in all,
// which is why the 27-byte box above is refused for its size.
TEST(KeyTransfer, EmptyTextSealsToTheShortestBox) {
    const KeyPair pair = makeKeyPair();
    const std::string line = seal("", pair.publicKey, requestId);
    EXPECT_EQ(boxOf(line).size(), 28u);
    EXPECT_EQ(open(pair.privateKey, line, requestId), "");
}

TEST(KeyTransfer, KeyPairsHaveTheirTextFormsAndCompactPoints) {
    // The rule on y checked below would hold by chance for about half of all random keys, so one
    // pair would prove little. Sixteen pairs would all pass by luck only about once in 65536 runs.
    for (int i = 0; i < 16; ++i) {
        const KeyPair pair = makeKeyPair();
        // 65 bytes fill 22 base64 groups, or 88 characters, and 32 bytes fill 11 groups, or 44
        // characters.
        ASSERT_EQ(pair.publicKey.size(), 88u);
        ASSERT_EQ(pair.privateKey.size(), 44u);
        const auto point = base64Decode(pair.publicKey);
        // An uncompressed point is the byte 04, then 32 bytes of x and 32 of y, so y starts at
        // offset 33.
        ASSERT_TRUE(point && point->size() == 65 && (*point)[0] == 0x04);
        const std::string y = toHex(Bytes(point->begin() + 33, point->end()));
        // The limit is (p - 1) / 2 for the P-256 prime p. Of the two points that share an x, y and
        // p - y, the key must hold the smaller y. Both strings have 64 lower-case digits, so
        // comparing them as text gives the same order as comparing the numbers.
        EXPECT_LE(y, "7fffffff800000008000000000000000000000007fffffffffffffffffffffff");
    }
}

TEST(KeyTransfer, SealRefusesKeysThatAreNotP256Points) {
    const auto point = base64Decode(recipientPublic);
    Bytes good(point->begin(), point->end());
    Bytes offCurve = good;
    offCurve.back() ^= 0x01;
    Bytes compressed(good.begin(), good.begin() + 33);
    // Compressed and hybrid forms carry the parity of y in the lowest bit of the first byte.
    // Setting it correctly makes both of them true encodings of the good point, so they are
    // refused for their form alone.
    compressed[0] = 0x02 | (good.back() & 1);
    Bytes hybrid = good;
    hybrid[0] = 0x06 | (good.back() & 1);
    Bytes zeros(65);
    zeros[0] = 0x04;

    struct Case {
        const char* name;
        std::string key;
        bool badKey; // otherwise a key error of the library
    };
    std::string withBreak = recipientPublic;
    // 44 is a multiple of four, so again the break stands between whole groups.
    withBreak.insert(44, "\n");
    // Two stages refuse a key. Text that is not strict base64 is badKey; text that decodes but is
    // no uncompressed point on the curve is a key error from the library. The empty string belongs
    // to the second group because it decodes correctly, to zero bytes.
    const std::vector<Case> cases = {
        {"not base64", "not a key", true},
        {"line break inside", withBreak, true},
        {"trailing line feed", std::string(recipientPublic) + "\n", true},
        {"empty", "", false},
        {"64 bytes", base64Encode(Bytes(good.begin(), good.end() - 1)), false},
        {"66 bytes", base64Encode([&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }()),
         false},
        {"compressed form", base64Encode(compressed), false},
        {"hybrid form", base64Encode(hybrid), false},
        {"point off the curve", base64Encode(offCurve), false},
        {"all zeros", base64Encode(zeros), false},
    };
    for (const auto& c : cases) {
        try {
            seal(record, c.key, requestId);
            ADD_FAILURE() << c.name << " sealed";
        } catch (const FailureError& error) {
            EXPECT_TRUE(c.badKey) << c.name;
            EXPECT_EQ(error.failure(), Failure::badKey) << c.name;
            EXPECT_STREQ(error.what(), "badKey") << c.name;
        } catch (const CryptoError& error) {
            EXPECT_FALSE(c.badKey) << c.name;
            EXPECT_EQ(error.kind(), CryptoError::Kind::key) << c.name;
            EXPECT_STRNE(error.what(), "") << c.name;
        }
    }
}

} // namespace
} // namespace steward::KeyTransfer
