/*
 * Pins down, by exact expected output, the helpers that turn times, minute counts, addresses and
 * names into shown text. The relative-time and address tables are value-parameterised suites, so
 * each row runs as a test of its own name; the other tables are looped over inside one test, with
 * the input or a label added to a failure. Results are compared whole, so spacing, letter case and
 * combining marks count. No state passes between tests, and the current time is handed in as an
 * argument.
 */
#include "Support/PageText.h"

#include <gtest/gtest.h>

using namespace steward::pagetext;

namespace {

// Serves both as the base the offset is added to and as the "now" argument, so a result depends on
// the offset alone and not on the machine's clock or time zone.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

struct RelativeCase {
    // Becomes the end of the generated test name, so it must be unique within the table and hold
    // only letters, digits or underscores.
    const char* name;
    // Positive lies ahead of kNow ("in ..."), negative behind it ("... ago").
    qint64 offsetSeconds;
    const char* phrase;
};

class RelativePhrase : public ::testing::TestWithParam<RelativeCase> {};

// Units are cut off, not rounded: 2 h 59 min is 10740 s, or 2.98 hours, and must still read "in 2
// hours".
TEST_P(RelativePhrase, LargestWholeUnit) {
    EXPECT_EQ(relativePhrase(kNow.addSecs(GetParam().offsetSeconds), kNow),
              QString::fromUtf8(GetParam().phrase));
}

// Several rows sit at or near a unit's edge. 3599 s is 59 whole minutes with 59 s dropped, and one
// second more would make an hour. 65 days would also be 9 whole weeks, but months are the larger
// unit that fits, hence "2 months ago".
INSTANTIATE_TEST_SUITE_P(Phrases, RelativePhrase,
                         ::testing::Values(RelativeCase{"Now", 0, "now"},
                                           RelativeCase{"OneSecondAhead", 1, "in 1 second"},
                                           RelativeCase{"SecondsAgo", -42, "42 seconds ago"},
                                           RelativeCase{"OneMinute", 60, "in 1 minute"},
                                           RelativeCase{"JustUnderAnHour", 3599, "in 59 minutes"},
                                           RelativeCase{"TwoHours", 2 * 3600, "in 2 hours"},
                                           RelativeCase{"TwoHoursFiftyNine", 2 * 3600 + 59 * 60,
                                                        "in 2 hours"},
                                           RelativeCase{"HoursAgo", -5 * 3600, "5 hours ago"},
                                           RelativeCase{"OneDay", 86400, "in 1 day"},
                                           RelativeCase{"SixDays", 6 * 86400 + 3600, "in 6 days"},
                                           RelativeCase{"TwoWeeks", 14 * 86400, "in 2 weeks"},
                                           RelativeCase{"MonthsAgo", -65LL * 86400, "2 months ago"},
                                           RelativeCase{"AYear", 400LL * 86400, "in 1 year"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hour form starts at exactly 60 and keeps a zero minute part. 1500 minutes is 25 * 60, so it
// reads "25h 0m" where a split into days would give a day and an hour.
TEST(Countdown, WholeMinutesAndHoursNeverFoldedIntoDays) {
    const std::vector<std::pair<qint64, const char*>> cases{
        {0, "0m"}, {5, "5m"}, {59, "59m"}, {60, "1h 0m"}, {90, "1h 30m"}, {1500, "25h 0m"}};
    for (const auto& [minutes, text] : cases) {
        EXPECT_EQ(countdown(minutes), QString::fromUtf8(text)) << minutes;
    }
}

struct AddressCase {
    const char* name;
    const char* address;
    const char* local;
    const char* initials;
    // The result expected from nameFromAddress; the underscore keeps it apart from the test label
    // `name` above.
    const char* name_;
};

class StewardAddress : public ::testing::TestWithParam<AddressCase> {};

// initials() is fed the local part just computed, not the expected one, so a wrong local part can
// fail both checks. nameFromAddress() starts again from the whole address.
TEST_P(StewardAddress, LocalPartInitialsAndName) {
    const QString local = localPart(QString::fromUtf8(GetParam().address));
    EXPECT_EQ(local, QString::fromUtf8(GetParam().local));
    EXPECT_EQ(initials(local), QString::fromUtf8(GetParam().initials));
    EXPECT_EQ(nameFromAddress(QString::fromUtf8(GetParam().address)),
              QString::fromUtf8(GetParam().name_));
}

// A leading at sign does not end the local part: "@host@x" gives "host", and "@@", with nothing
// else to show, comes back whole. Initials come from the first two non-empty pieces, so "a.b+c"
// gives "AB" and "-_jo--ann" gives "JA"; with no piece left the result is "?". The name raises the
// first letter and lowers the rest without splitting at punctuation.
INSTANTIATE_TEST_SUITE_P(
    Addresses, StewardAddress,
    ::testing::Values(AddressCase{"Ordinary", "sam.lee@example.com", "sam.lee", "SL", "Sam.lee"},
                      AddressCase{"NoAtSign", "samlee", "samlee", "S", "Samlee"},
                      AddressCase{"LeadingAtSign", "@host@x", "host", "H", "Host"},
                      AddressCase{"OnlyAtSigns", "@@", "@@", "@", "@@"},
                      AddressCase{"OnlySeparators", "...@x.test", "...", "?", "..."},
                      AddressCase{"ThreePieces", "a.b+c@x", "a.b+c", "AB", "A.b+c"},
                      AddressCase{"EmptyPiecesDropped", "-_jo--ann@x", "-_jo--ann", "JA",
                                  "-_jo--ann"},
                      AddressCase{"ShoutedName", "JOHN.SMITH@x", "JOHN.SMITH", "JS", "John.smith"},
                      // A letter outside the basic plane is one character, never half of one.
                      AddressCase{"AstralLetter", "\xF0\x90\x90\xA8m.x@y", "\xF0\x90\x90\xA8m.x",
                                  "\xF0\x90\x90\x80X", "\xF0\x90\x90\x80m.x"},
                      // A letter with a combining mark stays whole.
                      AddressCase{"CombiningMark", "e\xCC\x81mile@y", "e\xCC\x81mile", "E\xCC\x81",
                                  "E\xCC\x81mile"}),
    [](const auto& info) { return std::string(info.param.name); });

// emailInitials() takes the whole address, unlike initials(). With nothing before the at sign it
// works on what follows, so "@x.y" splits at the dot into "XY"; an empty address gives "?".
TEST(EmailInitials, CircleAddresses) {
    struct Case {
        const char* address;
        const char* initials;
    };
    const Case cases[] = {
        {"anna.berg@example.org", "AB"},
        {"joe@example.org", "J"},
        {"mary-ann_lee@x.org", "MA"},
        {"._-+@x.org", "?"},
        {"no-at-sign", "NA"},
        {"@x.y", "XY"},
        {"", "?"},
        {"\u00e9lodie+news@x.org", "\u00c9N"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(emailInitials(QString::fromUtf8(c.address)), QString::fromUtf8(c.initials))
            << c.address;
    }
    // A letter with a combining accent is one letter.
    EXPECT_EQ(emailInitials(QStringLiteral("e\u0301mile@x.org")), QStringLiteral("E\u0301"));
}

// The accented expectation is written as two adjacent literals because a hex escape takes in every
// hex digit after it: a B directly behind \x89 would be read as part of the number.
TEST(EmailInitials, HomeMembers) {
    const struct {
        const char* email;
        const char* text;
    } cases[] = {
        {"jane@x.org", "J"},
        {"jane.doe@x.org", "JD"},
        {"a+b_c@x.org", "AB"},
        {"@x.y", "XY"},
        {"", "?"},
        {"...@x.org", "?"},
        {"noat", "N"},
        {"-_.+", "?"},
        {"\xC3\xA9lise.b@x", "\xC3\x89"
                             "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(emailInitials(QString::fromUtf8(c.email)), QString::fromUtf8(c.text));
    }
}

// The double space and the tab must survive, so words are changed in place; splitting and
// rejoining with single spaces would fail here.
TEST(CapitalizedWords, EachWhiteSpaceSeparatedWord) {
    EXPECT_EQ(capitalizedWords(QStringLiteral("aNNa  maria\tLOPEZ")),
              QStringLiteral("Anna  Maria\tLopez"));
}

// One name for a person wherever the app shows it (the Account section, the
// circle's activity): words end at white space only, so punctuation inside
// an address's local part starts no new word.
TEST(ShownName, DisplayNameElseTheNameOfTheAddress) {
    const struct {
        const char* name;
        // Absent and blank are treated alike: both fall back to the address.
        std::optional<QString> displayName;
        QString address;
        // Empty when neither the display name nor the address has anything to show.
        std::optional<QString> shown;
    } cases[] = {
        {"display name", QStringLiteral("Ana Maria"), "ana@x.org", QStringLiteral("Ana Maria")},
        {"trimmed, case kept", QStringLiteral(" \tjORDAN k "), "a@x.org",
         QStringLiteral("jORDAN k")},
        {"line break kept", QStringLiteral("\nLine"), "", QStringLiteral("\nLine")},
        {"blank name", QStringLiteral("   "), "john.smith@x.org", QStringLiteral("John.smith")},
        {"no name", std::nullopt, "JOHN.SMITH@x.org", QStringLiteral("John.smith")},
        {"word at white space", std::nullopt, "ana maria@x.org", QStringLiteral("Ana Maria")},
        {"punctuation", std::nullopt, "o'NEIL-smith_p+tag@x.org",
         QStringLiteral("O'neil-smith_p+tag")},
        {"leading at sign", std::nullopt, "@x.org", QStringLiteral("X.org")},
        {"only at signs", std::nullopt, "@@", QStringLiteral("@@")},
        {"nothing", QStringLiteral(" "), "", std::nullopt},
    };
    // A display name loses outer spaces and tabs but keeps its case and a leading line break,
    // which QString::trimmed() would have removed. Only a name taken from the address is recased,
    // as in "JOHN.SMITH" to "John.smith".
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(c.displayName, c.address), c.shown) << c.name;
    }
}

TEST(ControlCharacters, RefusedWhereverTheyAre) {
    // Covers the ends and the middle of the text. Besides the ASCII controls and DEL there are
    // U+0085 and the line separator U+2028; the latter is not in Unicode's control category, so a
    // test of that category alone would let it through.
    for (const char* bad : {"a@b\n", "a\r@b", "a@b\x01",
                            "a@\x7f"
                            "b",
                            "a@b\xC2\x85", "a@b\xE2\x80\xA8", "\ta@b"}) {
        EXPECT_TRUE(hasControlCharacters(QString::fromUtf8(bad))) << bad;
    }
    // An ordinary space and a letter outside ASCII must pass, so the check cannot simply refuse
    // white space or non-ASCII text.
    for (const char* good : {"a@b", "a b@c", "\xC3\xA9@b.test"}) {
        EXPECT_FALSE(hasControlCharacters(QString::fromUtf8(good))) << good;
    }
}

} // namespace
