// The wizard's and the sign-in form's rules over what was typed.
#include "Onboarding/OnboardingRules.h"

#include <gtest/gtest.h>

using namespace steward::onboarding;

namespace {

// One case for canSubmit. The busy flag sits beside the typed texts, so a refusal because a
// request is under way goes through the same table as the rules on address and password.
struct SubmitRow {
    // Becomes the last part of the test's name, so it has to be unique within its table and hold
    // only letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    QString email;
    QString password;
    bool busy;
    bool expected;
};

class CanSubmit : public ::testing::TestWithParam<SubmitRow> {};

TEST_P(CanSubmit, Rule) {
    const SubmitRow& row = GetParam();
    EXPECT_EQ(canSubmit(row.email, row.password, row.busy), row.expected);
}

// The password limit is eight characters as a reader sees them, not QString's UTF-16 units: seven
// accented letters fail at 14 units, eight pass at 16. The address needs only an at sign here,
// while emailLooksReal asks for more. Spaces count: "  pw pw " is 2 + 2 + 1 + 2 + 1 = 8 and would
// be 5 if trimmed. The accented strings are split after \x81 because a hex escape takes in the hex
// digits that follow it, and "e" is one.
INSTANTIATE_TEST_SUITE_P(
    SignInForm, CanSubmit,
    ::testing::Values(SubmitRow{"Ordinary", "ana@example.org", "12345678", false, true},
                      SubmitRow{"AtSignAlonePasses", "@", "12345678", false, true},
                      SubmitRow{"NoAtSign", "ana.example.org", "a very long password", false,
                                false},
                      SubmitRow{"SevenCharacters", "a@b.c", "1234567", false, false},
                      SubmitRow{"EightCharacters", "a@b.c", "12345678", false, true},
                      // Seven letters, each an "e" with a combining acute: 14 code units.
                      SubmitRow{"SevenCombinedLetters", "a@b.c",
                                QString::fromUtf8("e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"),
                                false, false},
                      SubmitRow{"EightCombinedLetters", "a@b.c",
                                QString::fromUtf8("e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"
                                                  "e\xCC\x81"),
                                false, true},
                      // Four emoji are eight code units but four characters.
                      SubmitRow{"EmojiCountOnce", "a@b.c",
                                QString::fromUtf8("\xF0\x9F\x94\x92\xF0\x9F\x94\x92\xF0\x9F\x94\x92"
                                                  "\xF0\x9F\x94\x92"),
                                false, false},
                      SubmitRow{"SpacesCount", "a@b.c", "  pw pw ", false, true},
                      SubmitRow{"Busy", "a@b.c", "12345678", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EmailRow {
    const char* name;
    QString email;
    bool expected;
};

class EmailLooksReal : public ::testing::TestWithParam<EmailRow> {};

TEST_P(EmailLooksReal, Rule) {
    EXPECT_EQ(emailLooksReal(GetParam().email), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Onboarding, EmailLooksReal,
    ::testing::Values(EmailRow{"Ordinary", "sam@example.org", true},
                      EmailRow{"SpacesAndTabsAround", " \tsam@example.org \t", true},
                      EmailRow{"StartsWithAt", "@example.org", false},
                      EmailRow{"SpaceThenAt", "  @example.org", false},
                      EmailRow{"NoAt", "sam.example.org", false},
                      EmailRow{"DomainWithoutDot", "sam@example", false},
                      EmailRow{"DomainStartsWithDot", "sam@.example", false},
                      EmailRow{"SecondAtAfterDot", "a@b@c.d", true},
                      EmailRow{"TrailingLineBreakKept", "sam@example.org\n", true},
                      EmailRow{"LeadingLineBreakIsAName", "\nsam@example.org", true},
                      EmailRow{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ready and mismatch are separate answers because both can be false: while confirm is still empty,
// the pair is neither usable nor worth a warning. No row expects both to be true.
struct PasswordRow {
    const char* name;
    QString password;
    QString confirm;
    bool ready;
    bool mismatch;
};

class PartnerPassword : public ::testing::TestWithParam<PasswordRow> {};

TEST_P(PartnerPassword, ReadyAndMismatch) {
    const PasswordRow& row = GetParam();
    EXPECT_EQ(partnerPasswordReady(row.password, row.confirm), row.ready);
    EXPECT_EQ(showsMismatch(row.password, row.confirm), row.mismatch);
}

// An empty confirm gives no mismatch, but an empty password with a typed confirm does. "x" typed
// twice is ready, so the eight-character limit of canSubmit doesn't apply here. Letter case and
// trailing spaces count. The comparison follows canonical equivalence: U+00E9 equals "e" plus
// U+0301, whereas the ligature U+FB01 doesn't equal "fi", as it would under compatibility
// normalization.
INSTANTIATE_TEST_SUITE_P(
    Onboarding, PartnerPassword,
    ::testing::Values(PasswordRow{"BothEmpty", "", "", false, false},
                      PasswordRow{"OnlyPasswordTyped", "secret", "", false, false},
                      PasswordRow{"OnlyConfirmTyped", "", "secret", false, true},
                      PasswordRow{"EqualShort", "x", "x", true, false},
                      PasswordRow{"OneCharacterDiffers", "secret1", "secret2", false, true},
                      PasswordRow{"LetterCaseDiffers", "Secret", "secret", false, true},
                      PasswordRow{"TrailingSpaceDiffers", "secret ", "secret", false, true},
                      // The same letters typed precomposed and decomposed are one password.
                      PasswordRow{"ComposedAndDecomposed", QString::fromUtf8("caf\xC3\xA9"),
                                  QString::fromUtf8("cafe\xCC\x81"), true, false},
                      PasswordRow{"CompatibilityFormsDiffer", QString::fromUtf8("\xEF\xAC\x81"),
                                  "fi", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Onboarding, WaitingSentence) {
    // Starts with a space because it is joined straight onto "hour" or "hours".
    const QString tail =
        QStringLiteral(" between them asking to turn protection off and being able to");
    // 1 takes the singular and the larger counts the plural. The number stays in hours, so 168
    // isn't turned into 7 days.
    EXPECT_EQ(waitingSentence(1), QStringLiteral("1 hour") + tail);
    EXPECT_EQ(waitingSentence(2), QStringLiteral("2 hours") + tail);
    EXPECT_EQ(waitingSentence(48), QStringLiteral("48 hours") + tail);
    EXPECT_EQ(waitingSentence(168), QStringLiteral("168 hours") + tail);
}

} // namespace
