/*
 * Drives the presenters behind the steps of the exercise directly, without a view, and checks
 * their state, their texts and the signals they send. Steps that need time or the network get a
 * HomeRig, whose clock moves only when a test advances it and whose requests wait until the test
 * replies. The first part looks at results, such as the crisis card, the breathing phases, the
 * typed verse and the message to the circle. The last part replays sequences of actions and
 * compares the signals each one sent. Layout sizes and positions are checked in between with plain
 * numbers.
 */
#include "HomeRig.h"

#include "Desktop/SchemeHandlers.h"
#include "Home/BreatheGuidePresenter.h"
#include "Home/CycleFlowPresenter.h"
#include "Home/FlowLayout.h"
#include "Home/MoveStepPresenter.h"
#include "Home/NameAndBreathePresenter.h"
#include "Home/ReachOutPresenter.h"
#include "Home/TruthStepPresenter.h"
#include "QmlTexts.h"
#include "SignalLog.h"

#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace steward;
using steward::test::expectTexts;

namespace {

TEST(CycleTexts, EachStepReadsItsOwnTexts) {
    CycleFlowPresenter flow;
    NameAndBreathePresenter name;
    TruthStepPresenter truth;
    MoveStepPresenter move;
    ReachOutPresenter reach;
    expectTexts(flow, {{"done", "Done"}}, "text");
    expectTexts(name, {{"title", "What are you feeling?"}, {"next", "Next: breathe"}}, "text");
    expectTexts(truth,
                {{"cardTitle", "Trade the lie for the truth"}, {"continueLabel", "Continue"}},
                "text");
    expectTexts(move, {{"title", "Move your body"}, {"done", "I did it"}}, "text");
    expectTexts(reach, {{"title", "Reach one person"}, {"again", "Go round again"}}, "text");
}

TEST(CycleCrisis, ShownOnceAndStaysDismissed) {
    CycleFlowPresenter flow;
    flow.testWords(QStringLiteral("Angry"));
    EXPECT_EQ(flow.crisis(), CycleFlowPresenter::Crisis::Hidden);
    // The message offered by default passes through the same test as typed words, so it must not
    // bring up the crisis card by itself.
    flow.testWords(ReachOutPresenter::prefilled());
    EXPECT_EQ(flow.crisis(), CycleFlowPresenter::Crisis::Hidden);
    // One letter short of a phrase that counts. The next call adds that letter, so the card
    // appears at the keystroke that completes the phrase.
    flow.testWords(QStringLiteral("I want to end it al"));
    EXPECT_FALSE(flow.crisisShown());
    flow.testWords(QStringLiteral("I want to end it all"));
    EXPECT_TRUE(flow.crisisShown());
    flow.testWords(QStringLiteral("suicidal"));
    EXPECT_TRUE(flow.crisisShown());
    // Dismissed is a state of its own, apart from Hidden: from Hidden a matching text shows the
    // card, from Dismissed the same text changes nothing.
    flow.dismissCrisis();
    EXPECT_EQ(flow.crisis(), CycleFlowPresenter::Crisis::Dismissed);
    flow.testWords(QStringLiteral("suicidal"));
    EXPECT_EQ(flow.crisis(), CycleFlowPresenter::Crisis::Dismissed);
    // A new exercise starts hidden again.
    CycleFlowPresenter next;
    next.testWords(QStringLiteral("suicidal"));
    EXPECT_TRUE(next.crisisShown());
}

// A phone link the desktop refused is said plainly; one it took may still
// have opened nothing, so the card hedges. Both give the number.
TEST(CycleCrisis, ATriedLinkLeavesTheNumberToUseFromAPhone) {
    using Link = CycleFlowPresenter::Link;
    CycleFlowPresenter flow;
    // One presenter serves the four rows, and each row's note differs from the one before, which
    // makes four changes. The fifth call repeats the last row and must add none.
    QSignalSpy changes(&flow, &CycleFlowPresenter::linkNoteChanged);
    EXPECT_EQ(flow.linkNote(), QString());
    const struct {
        Link link;
        bool opened;
        const char* note;
    } rows[] = {
        {Link::Call, false, "Nothing on this computer can make calls. Call 988 from your phone."},
        {Link::Text, false, "Nothing on this computer can send texts. Text 988 from your phone."},
        {Link::Call, true, "If nothing opened to make the call, call 988 from your phone."},
        {Link::Text, true, "If nothing opened to send the text, text 988 from your phone."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        flow.linkTried(row.link, row.opened);
        EXPECT_EQ(flow.linkNote(), QString::fromUtf8(row.note));
    }
    EXPECT_EQ(changes.count(), 4);
    flow.linkTried(Link::Text, true); // the same note again tells nothing new
    EXPECT_EQ(changes.count(), 4);
    expectTexts(flow, {{"number", "988"}, {"numberName", "The Lifeline\u2019s number, 988"}},
                "text");
}

// The desktop is asked before a phone link goes to it: with no app for the
// scheme nothing is handed over (the desktop would open the web browser) and
// the card says so; with one, the link goes and the note comes once the
// desktop took it.
TEST(CycleCrisis, ALinkGoesOnlyToADesktopThatHandlesIt) {
    using Link = CycleFlowPresenter::Link;
    // One situation: the link wanted, the scheme the desktop handles, the address that should be
    // opened and the note that should stand afterwards. OnlyTexts has an app for sms, but a call
    // asks for tel, so nothing is opened.
    struct Row {
        const char* name;
        Link link;
        const char* handled; // the scheme the stand-in desktop has an app for
        const char* open;
        const char* note;
    };
    const Row rows[] = {
        {"NoPhoneApp", Link::Call, "", "",
         "Nothing on this computer can make calls. Call 988 from your phone."},
        {"NoTextApp", Link::Text, "", "",
         "Nothing on this computer can send texts. Text 988 from your phone."},
        {"OnlyTexts", Link::Call, "sms", "",
         "Nothing on this computer can make calls. Call 988 from your phone."},
        {"APhoneApp", Link::Call, "tel", "tel:988", ""},
        {"ATextApp", Link::Text, "sms", "sms:988", ""},
    };
    QStringList asked;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        asked.clear();
        // The query is shared by the whole program and refers to this test's local variables. It
        // is replaced for each row.
        SchemeHandlers::setQuery([&](const QString& scheme) {
            asked.append(scheme);
            return scheme == QString::fromUtf8(row.handled);
        });
        // A fresh presenter starts without a note. In the rows where a link goes out the note must
        // therefore still be empty, since linkTried() has not been called yet.
        CycleFlowPresenter flow;
        EXPECT_EQ(flow.linkToOpen(row.link), QString::fromUtf8(row.open));
        EXPECT_EQ(flow.linkNote(), QString::fromUtf8(row.note));
        // Exactly one question, for the scheme of the wanted link. A second question or one for
        // the other scheme would make the lists differ.
        EXPECT_EQ(asked, QStringList{row.link == Link::Call ? QStringLiteral("tel")
                                                            : QStringLiteral("sms")});
    }
    // Takes the query out again before the list it writes to goes out of scope; a later test that
    // asked through it would use dead references.
    SchemeHandlers::setQuery({});
}

TEST(CycleWin, CountLine) {
    const QString tail =
        QStringLiteral(" Steward counts that you came through, never what you wrote.");
    // With no finished round the line is empty altogether, the closing sentence included. One has
    // its own wording, and from the larger number on the count itself is written.
    EXPECT_EQ(CycleFlowPresenter::winLine(0), QString());
    EXPECT_EQ(CycleFlowPresenter::winLine(1), QStringLiteral("Your first time through.") + tail);
    EXPECT_EQ(CycleFlowPresenter::winLine(12),
              QString::fromUtf8("12 times you\u2019ve come through.") + tail);
}

// A listed feeling is enough by itself, while "Something else" needs own words. Only spaces and
// tabs are ignored there, so two line breaks count as words. An unknown label leaves the choice as
// it was, here none.
TEST(CycleNameIt, NextNeedsAFeelingOrOwnWords) {
    const struct {
        const char* name;
        const char* feeling;
        const char* own;
        bool enabled;
    } cases[] = {
        {"NothingChosen", nullptr, "", false},
        {"Angry", "Angry", "", true},
        {"SomethingElseEmpty", "Something else", "", false},
        {"SomethingElseSpacesAndTabs", "Something else", " \t ", false},
        {"SomethingElseLineBreaks", "Something else", "\n\n", true},
        {"SomethingElseWords", "Something else", "restless", true},
        {"UnknownLabelIgnored", "Sleepy", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NameAndBreathePresenter p;
        // A null feeling stands for a user who picked nothing, so choose() is not called at all in
        // that row.
        if (c.feeling) {
            p.choose(QString::fromUtf8(c.feeling));
        }
        p.setOwn(QString::fromUtf8(c.own));
        EXPECT_EQ(p.nextEnabled(), c.enabled);
    }
}

// Choosing a listed feeling hides the field for own words but does not clear it. What was typed
// has to go out once more when breathing starts.
TEST(CycleNameIt, HiddenOwnWordsStillReachTheCrisisTest) {
    NameAndBreathePresenter p;
    QSignalSpy words(&p, &NameAndBreathePresenter::words);
    p.choose(QStringLiteral("Something else"));
    EXPECT_TRUE(p.ownVisible());
    p.setOwn(QStringLiteral("numb"));
    p.choose(QStringLiteral("Lonely"));
    EXPECT_FALSE(p.ownVisible());
    p.choose(QStringLiteral("Lonely")); // clicked again: still chosen
    EXPECT_EQ(p.feeling(), QStringLiteral("Lonely"));
    p.startBreathing();
    EXPECT_TRUE(p.breathing());
    // One signal came from setOwn() and one from startBreathing(); the choices sent none. The
    // count is asserted first because last() needs an entry to read.
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words.last().at(0).toString(), QStringLiteral("numb"));
}

// A breath takes 14 seconds: 4 in, 4 held and 6 out. The second therefore starts at 14 and the
// fourth at 3 * 14 = 42, and its breath out runs from 50 until the end at 56. The mark at 55 is
// the last second before that end.
TEST(CycleBreathe, FourBreathsOnTheClock) {
    HomeRig rig;
    auto guide = std::make_unique<BreatheGuidePresenter>();
    guide->setHome(rig.home.get());
    guide->run();
    const struct {
        int at; // seconds since the start
        const char* phase;
        const char* line;
        bool full;
    } marks[] = {
        {0, "Breathe in", "Breath 1 of 4", true},   {4, "Hold", "Breath 1 of 4", true},
        {8, "Breathe out", "Breath 1 of 4", false}, {14, "Breathe in", "Breath 2 of 4", true},
        {42, "Breathe in", "Breath 4 of 4", true},  {55, "Breathe out", "Breath 4 of 4", false},
    };
    int now = 0;
    for (const auto& m : marks) {
        SCOPED_TRACE(m.at);
        // The marks count from the start while the clock moves by steps, so only the difference is
        // advanced: from 14 to 42 that is 28000 ms.
        rig.advance((m.at - now) * 1000);
        now = m.at;
        EXPECT_EQ(guide->phase(), QString::fromUtf8(m.phase));
        EXPECT_EQ(guide->line(), QString::fromUtf8(m.line));
        EXPECT_EQ(guide->full(), m.full);
        EXPECT_FALSE(guide->done());
        EXPECT_EQ(guide->buttonTitle(), QStringLiteral("Skip ahead"));
    }
    rig.advance(1000);
    EXPECT_TRUE(guide->done());
    EXPECT_EQ(guide->count(), 4);
    EXPECT_EQ(guide->line(), QStringLiteral("Four slow breaths."));
    EXPECT_EQ(guide->circleText(), QStringLiteral("Well done"));
    EXPECT_EQ(guide->buttonTitle(), QStringLiteral("Continue"));
    // Nothing may be left on the clock after the last breath; a step still waiting would start a
    // fifth.
    EXPECT_EQ(rig.accounts.clock.pending(), 0);
}

TEST(CycleBreathe, ReduceMotionKeepsTheCircleSmallAndTheTiming) {
    HomeRig rig;
    BreatheGuidePresenter guide;
    guide.setHome(rig.home.get());
    guide.setReduceMotion(true);
    guide.run();
    // Without reduced motion the circle is full from the first moment, as the test above shows at
    // second 0. Here it stays small, yet the hold still begins after 4 seconds.
    EXPECT_FALSE(guide.full());
    rig.advance(4000);
    EXPECT_EQ(guide.phase(), QStringLiteral("Hold"));
}

TEST(CycleBreathe, GoingAwayStopsTheLoop) {
    HomeRig rig;
    auto guide = std::make_unique<BreatheGuidePresenter>();
    guide->setHome(rig.home.get());
    guide->run();
    rig.advance(10'000); // breathing out; the next breath is waiting on the clock
    // At 10 seconds the guide is within the breath out, which lasts from 8 to 14. The one waiting
    // step falls due 4 seconds from here, just where the clock is moved next.
    ASSERT_EQ(rig.accounts.clock.pending(), 1);
    guide.reset();
    // The waiting step falls due and finds its guide gone: it neither runs nor
    // schedules the next breath.
    rig.advance(4'000);
    EXPECT_EQ(rig.accounts.clock.pending(), 0);
    rig.advance(60'000);
    EXPECT_EQ(rig.accounts.clock.pending(), 0);
}

TEST(CycleTruth, LettersAndProgress) {
    const QString psalm = CycleContent::verses().at(1).text;
    // Spaces and punctuation are not counted, which leaves 50 letters in this verse. The fractions
    // in the table rest on that number.
    ASSERT_EQ(TruthStepPresenter::letters(psalm).size(), 50);
    const struct {
        const char* name;
        const char* typed;
        double progress;
        bool written;
    } cases[] = {
        {"Nothing", "", 0.0, false},
        {"PlainWordsNoPunctuation", "god is our refuge and strength a very present help in trouble",
         1.0, true},
        {"WrongLetterHolds", "God is our refuje and", 12.0 / 50.0, false},
        {"ExtraLettersAddNothing",
         "God is our refuge and strength, a very present help in trouble. Amen", 1.0, true},
        {"CaseAndSpacingIgnored", "GODISOURREFUGE", 14.0 / 50.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress is the share of the verse's letters matched from the start up to the first
        // wrong one. In "God is our refuje and" twelve letters match before the j, giving 12 / 50,
        // and the correct letters after it add nothing.
        EXPECT_DOUBLE_EQ(TruthStepPresenter::progress(QString::fromUtf8(c.typed), psalm),
                         c.progress);
        EXPECT_EQ(TruthStepPresenter::written(QString::fromUtf8(c.typed), psalm), c.written);
    }
}

// Of 100 letters, 96 are not enough and 97 are. An empty verse has no share to work out, so it
// counts as not written and its progress is 0 instead of a division by zero.
TEST(CycleTruth, NinetySevenPercentBoundary) {
    const QString verse = QString(100, QLatin1Char('a'));
    EXPECT_FALSE(TruthStepPresenter::written(QString(96, QLatin1Char('a')), verse));
    EXPECT_TRUE(TruthStepPresenter::written(QString(97, QLatin1Char('a')), verse));
    EXPECT_FALSE(TruthStepPresenter::written(QString(), QString()));
    EXPECT_EQ(TruthStepPresenter::progress(QStringLiteral("x"), QString()), 0.0);
}

TEST(CycleTruth, CardFlipsAndWraps) {
    // Starts on the last of the seven lies, index 6, with the verse at index 1. One step further
    // must wrap to index 0.
    TruthStepPresenter p(6, 1);
    EXPECT_EQ(
        p.cardAccessibleName(),
        QString::fromUtf8("Lie: There\u2019s no way out but through it.. Click to see the truth."));
    p.startTyping(); // not before the card is turned
    EXPECT_FALSE(p.typing());
    p.flip();
    EXPECT_EQ(p.cardAccessibleName(),
              QString::fromUtf8("Truth: There is a way out, and you\u2019re taking it right now."));
    // Moving on also turns the new card lie side up, which closes the way to typing until it is
    // flipped again.
    p.anotherLie();
    EXPECT_EQ(p.card(), 0);
    EXPECT_FALSE(p.flipped());
    // Two flips bring the lie side back, so a third is needed before startTyping() takes effect.
    p.flip();
    p.flip();
    EXPECT_FALSE(p.flipped());
    p.flip();
    p.startTyping();
    EXPECT_TRUE(p.typing());
    EXPECT_EQ(p.verseReference(), QString::fromUtf8("Psalm 46:1 \u00B7 World English Bible"));
}

TEST(CycleMove, OneChoiceEnablesDone) {
    MoveStepPresenter p;
    EXPECT_FALSE(p.doneEnabled());
    // A text that is not one of the listed moves is ignored, so it can't enable the button. A
    // later valid choice replaces the earlier one.
    p.choose(QStringLiteral("Not a move"));
    EXPECT_FALSE(p.doneEnabled());
    p.choose(CycleContent::moves().at(2));
    EXPECT_TRUE(p.doneEnabled());
    p.choose(CycleContent::moves().at(0));
    EXPECT_EQ(p.choice(), CycleContent::moves().at(0));
}

TEST(CycleReachOut, RatingBoundaries) {
    const struct {
        int rating;
        bool strong;
    } cases[] = {{0, false}, {1, false}, {3, false}, {4, true}, {5, true}, {6, true}};
    ReachOutPresenter p;
    // One presenter takes the ratings in turn, so a refused one shows the state left by its
    // predecessor: 0 leaves it unrated, and 6 leaves the 5, which is still strong. Strong begins
    // at 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rating);
        p.rate(c.rating); // 0 and 6 are refused: the rating stays
        EXPECT_EQ(p.strong(), c.strong);
    }
    EXPECT_EQ(p.rating(), 5);
}

// No home is set here, so there is no circle to write to and copying becomes the main action. Each
// outcome replaces the one before: the text for holding alone gives way to the one for copying.
TEST(CycleReachOut, OutcomesWithoutACircle) {
    ReachOutPresenter p;
    EXPECT_EQ(p.message(), ReachOutPresenter::prefilled());
    EXPECT_FALSE(p.canMessageCircle());
    EXPECT_TRUE(p.copyPrimary());
    EXPECT_FALSE(p.hasReached());
    p.holdAlone();
    EXPECT_EQ(p.reached(), QString::fromUtf8("That\u2019s okay."));
    p.setMessage(QString());
    EXPECT_FALSE(p.sendEnabled());
    // The spy is attached after setMessage(), so the one signal it counts comes from copied().
    QSignalSpy words(&p, &ReachOutPresenter::words);
    p.copied();
    EXPECT_EQ(p.reached(), QStringLiteral("Copied. Paste it to someone you trust."));
    EXPECT_EQ(words.size(), 1);
    // Line breaks count as blank here, unlike in the own words of the first step, where two of
    // them enable the button.
    p.setMessage(QStringLiteral(" \n "));
    EXPECT_FALSE(p.sendEnabled());
}

TEST(CycleReachOut, SendingToTheCircle) {
    HomeRig rig;
    rig.root.writeState(
        QStringLiteral("relay.state"),
        R"({"enrolled":true,"partners":["ana@x.org"],"members":[],"verificationSentTo":[]})");
    // The state file has to be written before the refresh that reads it, and the device loaded
    // before the presenter gets its home, so that the circle can be reached from the first check
    // on.
    rig.engine->refresh();
    rig.loadOwnDevice();
    ReachOutPresenter p;
    p.setHome(rig.home.get());
    ASSERT_TRUE(p.canMessageCircle());
    EXPECT_FALSE(p.copyPrimary());
    QSignalSpy words(&p, &ReachOutPresenter::words);

    p.send();
    // The step turns to sending at once, before a request exists: the request goes out only when
    // the clock runs what is due. The button is off meanwhile, which keeps a second send from
    // starting.
    EXPECT_EQ(words.size(), 1);
    EXPECT_TRUE(p.sending());
    EXPECT_EQ(p.sendTitle(), QString::fromUtf8("Sending\u2026"));
    EXPECT_FALSE(p.sendEnabled());
    rig.accounts.clock.runDue();
    auto& post = rig.accounts.transport.next();
    EXPECT_EQ(post.request.method, "POST");
    EXPECT_EQ(post.json().value("body").toString(), ReachOutPresenter::prefilled());
    // A server error ends the sending and sets the failure, but reaches no outcome, so the message
    // can be sent again.
    post.reply(500);
    EXPECT_FALSE(p.sending());
    EXPECT_TRUE(p.failed());
    EXPECT_FALSE(p.hasReached());

    // Copying is a way round the failed send. It records an outcome without clearing the failure;
    // the successful second send does clear it.
    p.copied(); // the failure line stays beside the outcome
    EXPECT_TRUE(p.failed());
    p.send();
    rig.accounts.clock.runDue();
    rig.accounts.transport.next().reply(201, QJsonArray{});
    EXPECT_FALSE(p.failed());
    EXPECT_EQ(p.reached(), QStringLiteral("Sent to your circle."));
}

TEST(CycleReachOut, AnAnswerAfterTheStepIsGoneChangesNothing) {
    HomeRig rig;
    rig.root.writeState(
        QStringLiteral("relay.state"),
        R"({"enrolled":true,"partners":["ana@x.org"],"members":[],"verificationSentTo":[]})");
    rig.engine->refresh();
    rig.loadOwnDevice();
    auto p = std::make_unique<ReachOutPresenter>();
    p->setHome(rig.home.get());
    p->send();
    rig.accounts.clock.runDue();
    // The request must really be out before the step is destroyed, or the test would not cover an
    // answer that arrives late.
    ASSERT_EQ(rig.accounts.transport.unanswered(), 1);
    EXPECT_EQ(rig.accounts.transport.next().request.method, "POST");
    p.reset();
    rig.accounts.transport.next().reply(201, QJsonArray{});
    // The answer is taken and dropped: nothing is left waiting, and a new step
    // over the same home starts clean.
    EXPECT_EQ(rig.accounts.transport.unanswered(), 0);
    EXPECT_EQ(rig.accounts.clock.pending(), 0);
    // A second step over the same home shows whether the late answer left a trace there: it must
    // be neither sending nor failed, and free to send.
    ReachOutPresenter again;
    again.setHome(rig.home.get());
    EXPECT_FALSE(again.sending());
    EXPECT_FALSE(again.failed());
    EXPECT_FALSE(again.hasReached());
    EXPECT_TRUE(again.sendEnabled());
}

// The gap is 8 in both directions. With a width of 100, 50 + 8 + 42 = 100 still fits one row,
// while 43 makes 101 and wraps to a height of 42 + 8 + 42 = 92. Without a width the two children
// give 50 + 8 + 30 + 8 = 96. A child wider than the row doesn't widen the result.
TEST(FlowLayoutSizing, Cases) {
    const FlowLayout flow{8};
    const struct {
        const char* name;
        std::optional<double> width;
        QList<QSizeF> children;
        QSizeF size;
    } cases[] = {
        {"NoChildrenWithWidth", 100, {}, {100, 0}},
        {"NoChildrenNoWidth", std::nullopt, {}, {0, 0}},
        {"NoWidthOneRow", std::nullopt, {{50, 20}, {30, 42}}, {96, 42}},
        {"ZeroWidthOneChildARow", 0, {{50, 20}, {30, 42}}, {0, 70}},
        {"ExactFitSharesARow", 100, {{50, 42}, {42, 42}}, {100, 42}},
        {"OnePastWraps", 100, {{50, 42}, {43, 42}}, {100, 92}},
        {"RowHeightIsTheTallest", 100, {{20, 20}, {20, 30}, {90, 10}}, {100, 48}},
        {"OverflowKeepsTheWidth", 100, {{140, 10}, {10, 10}}, {100, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow.sizeThatFits(c.width, c.children), c.size);
    }
}

TEST(FlowLayoutPlacing, Cases) {
    const FlowLayout flow{8};
    EXPECT_TRUE(flow.place({0, 0, 100, 0}, {}).isEmpty());
    // Positions start from the rectangle's corner. The second child stands at 10 + 50 + 8 = 68 and
    // ends at 110, exactly the right edge, so it stays. The third wraps below the taller of the
    // two, at 5 + 30 + 8 = 43.
    EXPECT_EQ(flow.place({10, 5, 100, 0}, {{50, 20}, {42, 30}, {10, 10}}),
              (QList<QPointF>{{10, 5}, {68, 5}, {10, 43}}));
    // The first of a row overflows in place; the next starts a new row.
    EXPECT_EQ(flow.place({0, 0, 100, 0}, {{140, 10}, {10, 10}, {10, 10}}),
              (QList<QPointF>{{0, 0}, {0, 18}, {18, 18}}));
}

} // namespace

namespace {

using Names = std::vector<std::string>;

// Each step tells its view exactly what an action changed, each signal once;
// an action that changes nothing tells it nothing.
template <typename Step> struct Move {
    const char* name;
    std::function<void(Step&)> act;
    // The names stand in byte order, not in the order of sending. Capitals come before small
    // letters, so sendEnabledChanged goes ahead of sendingChanged.
    Names sent;
};

template <typename Step> void expectSignals(Step& step, const QList<Move<Step>>& moves) {
    // One log covers the whole sequence, and take() empties it, so each comparison sees only what
    // the latest action sent. The step is not reset between moves: every row starts from the state
    // the rows before it left.
    test::SignalLog log(&step);
    for (const Move<Step>& m : moves) {
        SCOPED_TRACE(m.name);
        m.act(step);
        EXPECT_EQ(log.take(), m.sent);
    }
}

TEST(CycleSignals, NamingTheFeeling) {
    const QString angry = QStringLiteral("Angry");
    const QString other = NameAndBreathePresenter::somethingElse();
    NameAndBreathePresenter p;
    // Choosing "Something else" after a feeling switches the button off again, since no own words
    // exist yet, and shows the field. Blanks are sent on as words without enabling anything;
    // "restless" enables it. Starting to breathe hides the field and sends the words once more.
    expectSignals<NameAndBreathePresenter>(
        p,
        {
            {"a feeling",
             [&](auto& s) { s.choose(angry); },
             {"feelingChanged", "nextEnabledChanged"}},
            {"the same again", [&](auto& s) { s.choose(angry); }, {}},
            {"an unknown label", [](auto& s) { s.choose(QStringLiteral("Sleepy")); }, {}},
            {"something else",
             [&](auto& s) { s.choose(other); },
             {"feelingChanged", "nextEnabledChanged", "ownVisibleChanged"}},
            {"blanks", [](auto& s) { s.setOwn(QStringLiteral(" \t")); }, {"ownChanged", "words"}},
            {"words",
             [](auto& s) { s.setOwn(QStringLiteral("restless")); },
             {"nextEnabledChanged", "ownChanged", "words"}},
            {"the same words", [](auto& s) { s.setOwn(QStringLiteral("restless")); }, {}},
            {"breathing",
             [](auto& s) { s.startBreathing(); },
             {"breathingChanged", "ownVisibleChanged", "words"}},
            {"breathing again", [](auto& s) { s.startBreathing(); }, {}},
        });
}

TEST(CycleSignals, TheBreathsOnTheClock) {
    HomeRig rig;
    BreatheGuidePresenter guide;
    // Makes a move that ignores the step it is given and advances the clock instead. The
    // milliseconds are copied into it, because the argument is gone by the time the move runs.
    const auto at = [&rig](int ms) { return [&rig, ms](auto&) { rig.advance(ms); }; };
    expectSignals<BreatheGuidePresenter>(
        guide, {
                   {"home", [&rig](auto& g) { g.setHome(rig.home.get()); }, {"homeChanged"}},
                   {"started", [](auto& g) { g.run(); }, {"fullChanged"}},
                   {"started again", [](auto& g) { g.run(); }, {}},
                   {"hold", at(4000), {"circleChanged", "phaseChanged"}},
                   {"out", at(4000), {"circleChanged", "fullChanged", "phaseChanged"}},
                   {"midway out", at(3000), {}},
                   {"the second breath",
                    at(3000),
                    {"circleChanged", "countChanged", "fullChanged", "phaseChanged"}},
                   {"motion reduced",
                    [](auto& g) { g.setReduceMotion(true); },
                    {"fullChanged", "reduceMotionChanged"}},
                   {"motion reduced again", [](auto& g) { g.setReduceMotion(true); }, {}},
                   {"held, small", at(4000), {"circleChanged", "phaseChanged"}},
                   {"out, small", at(4000), {"circleChanged", "fullChanged", "phaseChanged"}},
               });
    // The moves above end at second 22. Another 28 reach 50, where the fourth breath out begins,
    // and the 6 after that lead to the end at 56.
    rig.advance(28000); // the last breath out
    // Created after the advance, so it holds none of the signals from the breaths in between. The
    // count still changes at the very end, so it reaches 4 only when the last breath is over.
    test::SignalLog log(&guide);
    rig.advance(6000);
    EXPECT_EQ(log.take(), (Names{"circleChanged", "countChanged", "doneChanged"}));
    rig.advance(60000);
    EXPECT_EQ(log.take(), Names{});
    EXPECT_EQ(guide.circleText(), QStringLiteral("Well done"));
}

TEST(CycleSignals, TheTruthTurnedAndTyped) {
    TruthStepPresenter p(0, 0);
    // The verse at index 1 is the one draw(2, 1) picks further down. The presenter starts with
    // verse 0, so typing this text counts only after that draw.
    const QString verse = CycleContent::verses().at(1).text;
    // A wrong start changes the typed text but not the progress, which is still 0. Once typing has
    // begun, asking for another lie is ignored, so the card can't change under a half written
    // verse.
    expectSignals<TruthStepPresenter>(
        p,
        {
            {"typing before the turn", [](auto& s) { s.startTyping(); }, {}},
            {"turned", [](auto& s) { s.flip(); }, {"cardAccessibleNameChanged", "flippedChanged"}},
            {"another lie",
             [](auto& s) { s.anotherLie(); },
             {"cardAccessibleNameChanged", "cardChanged", "flippedChanged"}},
            {"drawn",
             [](auto& s) { s.draw(2, 1); },
             {"cardAccessibleNameChanged", "cardChanged", "verseChanged"}},
            {"drawn the same", [](auto& s) { s.draw(2, 1); }, {}},
            {"turned again",
             [](auto& s) { s.flip(); },
             {"cardAccessibleNameChanged", "flippedChanged"}},
            {"typing", [](auto& s) { s.startTyping(); }, {"typingChanged"}},
            {"a wrong start", [](auto& s) { s.setTyped(QStringLiteral("~")); }, {"typedChanged"}},
            {"a good start",
             [&](auto& s) { s.setTyped(verse.left(12)); },
             {"progressChanged", "typedChanged"}},
            {"the whole verse",
             [&](auto& s) { s.setTyped(verse); },
             {"progressChanged", "typedChanged", "writtenChanged"}},
            {"the same again", [&](auto& s) { s.setTyped(verse); }, {}},
            {"another lie while typing", [](auto& s) { s.anotherLie(); }, {}},
        });
}

TEST(CycleSignals, OneMoveChosen) {
    MoveStepPresenter p;
    const QStringList moves = MoveStepPresenter::moves();
    // The button's signal comes with the first choice only. Changing to another move leaves it
    // enabled, so just the choice is told.
    expectSignals<MoveStepPresenter>(
        p, {
               {"a move",
                [&](auto& s) { s.choose(moves.at(0)); },
                {"choiceChanged", "doneEnabledChanged"}},
               {"another", [&](auto& s) { s.choose(moves.at(1)); }, {"choiceChanged"}},
               {"the same", [&](auto& s) { s.choose(moves.at(1)); }, {}},
               {"an unknown move", [](auto& s) { s.choose(QStringLiteral("Fly")); }, {}},
           });
}

TEST(CycleSignals, ReachingOut) {
    HomeRig rig;
    rig.install();
    ReachOutPresenter p;
    const auto refresh = [&rig](auto&) { rig.engine->refresh(); };
    // The home outlives single changes and refreshes for many reasons. The step has to compare
    // before it tells its view: a refresh counts for it only where its own answer, such as whether
    // there is a circle to message, differs from before.
    expectSignals<ReachOutPresenter>(
        p,
        {
            {"home", [&rig](auto& s) { s.setHome(rig.home.get()); }, {"homeChanged"}},
            {"a refresh with nothing new", refresh, {}},
            {"something else new at home",
             [&rig](auto&) {
                 // A new blocklist is a real change at home, but nothing this step shows depends
                 // on it, so the refresh must pass without a signal.
                 rig.root.writeState(QStringLiteral("master-blocklist.txt"), "a.test\n");
                 rig.engine->refresh();
             },
             {}},
            {"a circle to message",
             [&rig](auto&) {
                 rig.root.writeState(QStringLiteral("relay.state"),
                                     R"({"enrolled":true,"partners":["ana@x.org"],)"
                                     R"("members":[],"verificationSentTo":[]})");
                 rig.engine->refresh();
                 rig.loadOwnDevice();
             },
             {"canMessageCircleChanged"}},
            {"the message blanked",
             [](auto& s) { s.setMessage(QStringLiteral(" ")); },
             {"messageChanged", "sendEnabledChanged", "words"}},
            {"a message",
             [](auto& s) { s.setMessage(QStringLiteral("Call me?")); },
             {"messageChanged", "sendEnabledChanged", "words"}},
            {"sent", [](auto& s) { s.send(); }, {"sendEnabledChanged", "sendingChanged", "words"}},
            {"refused",
             [&rig](auto&) {
                 // The send is still waiting on the clock. Running what is due puts the request
                 // into the transport, where it can then be answered with an error.
                 rig.accounts.clock.runDue();
                 rig.accounts.transport.next().reply(500);
             },
             {"failedChanged", "sendEnabledChanged", "sendingChanged"}},
            {"copied instead", [](auto& s) { s.copied(); }, {"reachedChanged", "words"}},
            {"rated strong", [](auto& s) { s.rate(4); }, {"ratingChanged", "strongChanged"}},
            {"rated stronger", [](auto& s) { s.rate(5); }, {"ratingChanged"}},
            {"rated out of range", [](auto& s) { s.rate(6); }, {}},
            {"held alone", [](auto& s) { s.holdAlone(); }, {"reachedChanged"}},
            {"held alone again", [](auto& s) { s.holdAlone(); }, {}},
            {"a refresh with nothing new again", refresh, {}},
        });
}

} // namespace
