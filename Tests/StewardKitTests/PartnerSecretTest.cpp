/*
 * Checks the stored form of a partner's password: a salt and a SHA-256 hash joined by a colon. One
 * test follows the whole path, from a random salt through make and the file text to
 * fromFileContents and verify. Others take the steps singly: what is fed to the hash, how the text
 * is split, which records verify turns down, and how strings and records compare. Fixed salts keep
 * the digest cases repeatable.
 */
#include "StewardKit/PartnerSecret.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace steward {
namespace {

TEST(PartnerSecret, MadeRecordRoundTripsAndVerifies) {
    const QString salt = PartnerSecret::randomSalt();
    // 32 lower-case hex digits stand for 16 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(salt).hasMatch());
    EXPECT_NE(salt, PartnerSecret::randomSalt());

    const PartnerSecret secret = PartnerSecret::make(QStringLiteral("correct horse"), salt);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secret.hash()).hasMatch());
    // 32 salt digits, a colon and 64 hash digits make 97, so the text ends without a line break.
    EXPECT_EQ(secret.fileContents().size(), 97);

    // A line break after the record must not become part of the hash.
    const auto read = PartnerSecret::fromFileContents(secret.fileContents() + QStringLiteral("\n"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, secret);
    EXPECT_TRUE(read->verify(QStringLiteral("correct horse")));
    // The password is compared as given: a trailing space, another case or a mere prefix each has
    // to fail.
    for (const char* wrong : {"correct horse ", "Correct horse", "", "correct"}) {
        EXPECT_FALSE(read->verify(QString::fromUtf8(wrong))) << wrong;
    }
}

// The password is the first argument but the salt is hashed first: digest("c", "ab") hashes "abc".
TEST(PartnerSecret, DigestIsSha256OfSaltTextThenPassword) {
    // sha256("abc") — the salt's characters are hashed as text, not as bytes.
    EXPECT_EQ(PartnerSecret::digest(QStringLiteral("c"), QStringLiteral("ab")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Non-ASCII passwords are hashed as UTF-8: sha256("sé").
    EXPECT_EQ(PartnerSecret::digest(QStringLiteral("\u00e9"), QStringLiteral("s")),
              QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("s\u00e9").toUtf8(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()));
}

// When salt is nullptr the row expects no record, and hash is not looked at.
struct ReadCase {
    const char* text;
    const char* salt; // nullptr: absent
    const char* hash;
};

class PartnerSecretRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PartnerSecretRead, ReadsTheTextForm) {
    const ReadCase& c = GetParam();
    const auto got = PartnerSecret::fromFileContents(QString::fromUtf8(c.text));
    if (c.salt == nullptr) {
        EXPECT_FALSE(got.has_value());
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->salt().toStdString(), c.salt);
    EXPECT_EQ(got->hash().toStdString(), c.hash);
}

// Outer white space is trimmed, then leading colons are skipped and the next colon splits the
// text. Whatever follows belongs to the hash, so "abc:de:f" gives "de:f" and "abc::def" gives
// ":def". Spaces next to the colon are kept. If either part is empty, as in ":abc" or "abc:",
// there is no record.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartnerSecretRead,
    testing::Values(ReadCase{"abc:def", "abc", "def"},
                    ReadCase{" \t abc:def\r\n\u2028", "abc", "def"},
                    ReadCase{"abc : def", "abc ", " def"}, ReadCase{"abcdef", nullptr, nullptr},
                    ReadCase{":abc", nullptr, nullptr}, ReadCase{"abc:", nullptr, nullptr},
                    ReadCase{":", nullptr, nullptr}, ReadCase{"::", nullptr, nullptr},
                    ReadCase{"", nullptr, nullptr}, ReadCase{":abc:def", "abc", "def"},
                    ReadCase{"::abc:def", "abc", "def"}, ReadCase{"abc:de:f", "abc", "de:f"},
                    ReadCase{"abc::def", "abc", ":def"}));

TEST(PartnerSecret, VerifyRefusesRecordsNotMadeByDigest) {
    const PartnerSecret made = PartnerSecret::make(QStringLiteral("pw"), QStringLiteral("00ff"));
    // verify compares against lower-case hex, so the same hash in capitals does not match.
    const PartnerSecret upper(made.salt(), made.hash().toUpper());
    EXPECT_FALSE(upper.verify(QStringLiteral("pw")));
    EXPECT_FALSE(PartnerSecret(made.salt(), QString()).verify(QStringLiteral("pw")));
    // The space before the colon is read as part of the salt. verify then hashes "00ff pw" instead
    // of "00ffpw" and gets another digest.
    const auto spaced =
        PartnerSecret::fromFileContents(made.salt() + QStringLiteral(" :") + made.hash());
    ASSERT_TRUE(spaced.has_value());
    EXPECT_FALSE(spaced->verify(QStringLiteral("pw")));
}

// Covers the result and not the timing. Different lengths are tried both ways round, and "a"
// against "aa" would catch a comparison that stops at the shorter string or repeats it.
TEST(PartnerSecret, ConstantTimeEquals) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
                 {"abc", "ab", false}, {"ab", "abc", false}, {"abc", "", false},
                 {"", "abc", false},   {"a", "aa", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(PartnerSecret::constantTimeEquals(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                  c.equal)
            << c.a << " vs " << c.b;
    }
}

// Two encodings of the same accented letter make equal records, but letter case still counts.
TEST(PartnerSecret, EqualityUsesCanonicalEquivalence) {
    EXPECT_EQ(PartnerSecret(QStringLiteral("\u00e9"), QStringLiteral("h")),
              PartnerSecret(QStringLiteral("e\u0301"), QStringLiteral("h")));
    EXPECT_FALSE(PartnerSecret(QStringLiteral("A"), QStringLiteral("h")) ==
                 PartnerSecret(QStringLiteral("a"), QStringLiteral("h")));
}

} // namespace
} // namespace steward
