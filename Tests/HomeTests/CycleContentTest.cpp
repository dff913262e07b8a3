/*
 * Pins the sizes of the fixed tables the exercise draws on, and checks which texts count as a
 * mention of self-harm. The second test runs a table of phrases through one static function, so
 * its cases don't depend on each other.
 */
#include "Home/CycleContent.h"

#include <gtest/gtest.h>

using namespace steward;

namespace {

TEST(CycleContent, TablesHaveTheirSizes) {
    EXPECT_EQ(CycleContent::feelings().size(), 6);
    EXPECT_EQ(CycleContent::verses().size(), 8);
    EXPECT_EQ(CycleContent::lies().size(), 7);
    EXPECT_EQ(CycleContent::moves().size(), 4);
    EXPECT_EQ(CycleContent::stepNames(), (QStringList{"Name it", "Truth", "Move", "Reach out"}));
}

// Matching ignores case, takes a run of white space as one space and works inside words: "spend it
// all" contains "end it all" and counts. Punctuation within a phrase breaks it, so "end it. all"
// does not.
TEST(CycleContent, MentionsSelfHarm) {
    const struct {
        const char* name;
        const char* text;
        bool mentions;
    } cases[] = {
        {"PhraseAfterOtherWords", "i just want to end it all", true},
        {"PhraseInsideLongerWords", "I could spend it all", true},
        {"Capitals", "KILL MYSELF", true},
        {"LineBreakAndSpaces", "kill\n  myself", true},
        {"TabsAndNoBreakSpace", "want\tto\u00A0die", true},
        {"RightQuoteApostrophe", "I don\u2019t want to live", true},
        {"LeftQuoteApostrophe", "I don\u2018t want to live", true},
        {"SelfHarmWithSpace", "self harm", true},
        {"SelfHarmWithHyphen", "self-harm", true},
        {"SelfHarmJoined", "selfharm", true},
        {"InsideWord", "I overdosed once", true},
        {"LastPhrase", "I'd rather not be here anymore", true},
        {"Feeling", "Angry", false},
        {"PrefilledMessage",
         "Rough moment right now. I\u2019m holding on and not acting on it. Can you check on me "
         "in a bit?",
         false},
        {"Empty", "", false},
        {"WhiteSpaceOnly", "   \n\t ", false},
        {"SplitPhrase", "end it. all", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CycleContent::mentionsSelfHarm(QString::fromUtf8(c.text)), c.mentions);
    }
}

} // namespace
