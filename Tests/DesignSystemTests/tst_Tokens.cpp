/*
 * Fixes the numbers behind the design tokens: the colours of both generations, the glow tones, and
 * the springs, durations and curves of motion. Most tests walk a table, and the palette tables
 * hold token functions that a shared helper calls and compares channel by channel. Where a value
 * can be reached both statically and through an object, as with the glow, both ways must agree.
 * Two tests change state shared by the whole process, the STEWARD_APPEARANCE variable and the
 * reduce-motion flag, and clear it before they end.
 */
#include "DesignSystem/Tokens.h"

#include <QColor>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds the token as a function, so it is called when the row is checked and not when the table is
// built. Channels run from 0 to 255 and alpha from 0 to 1.
struct ColorRow {
    const char* name;
    std::function<QColor()> token;
    int r, g, b;
    double alpha;
};

void expectColor(const ColorRow& row) {
    SCOPED_TRACE(row.name);
    const QColor c = row.token();
    EXPECT_EQ(c.red(), row.r);
    EXPECT_EQ(c.green(), row.g);
    EXPECT_EQ(c.blue(), row.b);
    // QColor keeps alpha in 16 bits, in steps of about 0.000015, so the tolerance allows its
    // rounding but not that of 8 bits: 0.045 would become 11/255, about 0.0431, and fail.
    EXPECT_NEAR(c.alphaF(), row.alpha, 1e-4);
}

TEST(Tokens, SD2Palette) {
    const std::vector<ColorRow> rows = {
        {"bg", SD2::bg, 10, 11, 13, 1},
        {"card", SD2::card, 255, 255, 255, 0.045},
        {"inset", SD2::inset, 255, 255, 255, 0.065},
        {"text", SD2::text, 244, 243, 239, 1},
        {"text2", SD2::text2, 161, 166, 174, 1},
        {"outline", SD2::outline, 95, 101, 110, 1},
        {"primary", SD2::primary, 244, 243, 239, 1},
        {"primaryText", SD2::primaryText, 10, 11, 13, 1},
        {"attention", SD2::attention, 184, 86, 48, 1},
        {"attentionText", SD2::attentionText, 255, 255, 255, 1},
        {"markGold", SD2::markGold, 207, 184, 129, 1},
        {"placeholder", SD2::placeholder, 161, 166, 174, 0.7},
        {"progressTrack", SD2::progressTrack, 244, 243, 239, 0.18},
        {"divider", SD2::divider, 255, 255, 255, 0.08},
        {"buttonBorder", SD2::buttonBorder, 255, 255, 255, 0.175},
        {"groupBorder", SD2::groupBorder, 255, 255, 255, 0.1125},
        {"scrim", SD2::scrim, 0, 0, 0, 0.45},
        {"busyVeil", SD2::busyVeil, 10, 11, 13, 0.6},
        {"attentionDetail", SD2::attentionDetail, 255, 255, 255, 0.8},
        {"fieldBorder", SD2::fieldBorder, 95, 101, 110, 0.55},
        {"composerBorder", SD2::composerBorder, 95, 101, 110, 0.5},
        {"badgeBorder", SD2::badgeBorder, 95, 101, 110, 0.6},
    };
    for (const auto& row : rows)
        expectColor(row);
}

TEST(Tokens, SD2DynamicColoursFollowTheAppearance) {
    using Tokens::Appearance;
    struct Row {
        Tokens::DynamicColor colors;
        Appearance appearance;
        const char* hex;
    };
    // Other takes the light colour: info gives #3d6487 for both Light and Other.
    const std::vector<Row> rows = {
        {SD2::infoColors, Appearance::Dark, "#93afcb"},
        {SD2::infoColors, Appearance::Light, "#3d6487"},
        {SD2::infoColors, Appearance::Other, "#3d6487"},
        {SD2::positiveColors, Appearance::Dark, "#8dbfa5"},
        {SD2::positiveColors, Appearance::Light, "#2e7458"},
        {SD2::dangerColors, Appearance::Dark, "#e39289"},
        {SD2::dangerColors, Appearance::Other, "#a63e36"},
    };
    // name() leaves alpha out and writes lower-case hex, so the expected strings must be lower
    // case too.
    for (const auto& row : rows)
        EXPECT_EQ(Tokens::resolve(row.colors, row.appearance).name(), row.hex);

    SD2 sd2;
    // The lookup by role name must give the same colours as the table; true stands for dark and
    // false for light.
    EXPECT_EQ(sd2.resolve("info", true).name(), "#93afcb");
    EXPECT_EQ(sd2.resolve("positive", false).name(), "#2e7458");
    // bg has no dark and light pair, so asking for it by name gives an invalid colour, not its
    // fixed value.
    EXPECT_FALSE(sd2.resolve("bg", true).isValid());
}

TEST(Tokens, SD2FixedTokensIgnoreTheAppearance) {
    // The variable is changed between calls with no other step, so info() must take the new
    // appearance on its next call; a colour kept from the first call would fail below.
    qputenv("STEWARD_APPEARANCE", "dark");
    const QColor darkBg = SD2::bg();
    const QColor darkInfo = SD2::info();
    qputenv("STEWARD_APPEARANCE", "light");
    EXPECT_EQ(SD2::bg(), darkBg);
    EXPECT_NE(SD2::info(), darkInfo);
    EXPECT_EQ(SD2::info().name(), "#3d6487");
    // Without this, tests that run later in the same process would still see the light appearance.
    qunsetenv("STEWARD_APPEARANCE");
}

TEST(Tokens, SD3Palette) {
    // danger is one fixed colour here, whereas SD2 has a dark and a light one.
    const std::vector<ColorRow> rows = {
        {"bg", SD3::bg, 10, 11, 13, 1},
        {"card", SD3::card, 255, 255, 255, 0.045},
        {"inset", SD3::inset, 255, 255, 255, 0.065},
        {"text", SD3::text, 244, 243, 239, 1},
        {"text2", SD3::text2, 161, 166, 174, 1},
        {"outline", SD3::outline, 95, 101, 110, 1},
        {"primary", SD3::primary, 244, 243, 239, 1},
        {"primaryText", SD3::primaryText, 10, 11, 13, 1},
        {"danger", SD3::danger, 232, 160, 151, 1},
        {"attention", SD3::attention, 184, 86, 48, 1},
        {"attentionText", SD3::attentionText, 255, 255, 255, 1},
        {"markGold", SD3::markGold, 207, 184, 129, 1},
        {"hairline", SD3::hairline, 255, 255, 255, 0.1125},
        {"divider", SD3::divider, 255, 255, 255, 0.08},
        {"buttonBorder", SD3::buttonBorder, 255, 255, 255, 0.175},
        {"ring", SD3::ring, 255, 255, 255, 0.1375},
        {"ringStrong", SD3::ringStrong, 255, 255, 255, 0.225},
        {"sheen", SD3::sheen, 255, 255, 255, 0.09},
        {"scrim", SD3::scrim, 0, 0, 0, 0.55},
        {"textSelection", SD3::textSelection, 255, 255, 255, 0.25},
    };
    for (const auto& row : rows)
        expectColor(row);
}

// The two generations draw the colours they share from one palette: the same role is
// the same colour in both, and a role new to one of them is a colour of the palette.
TEST(Tokens, BothGenerationsNameOnePalette) {
    namespace P = Tokens::Palette;
    struct Row {
        const char* name;
        QColor sd2;
        QColor sd3;
        QColor base;
    };
    // A row may pair roles with different names, such as groupBorder with hairline; what counts is
    // that both equal the palette colour in the last column.
    const std::vector<Row> rows = {
        {"bg", SD2::bg(), SD3::bg(), P::ink()},
        {"card", SD2::card(), SD3::card(), P::glass()},
        {"inset", SD2::inset(), SD3::inset(), P::glassDeep()},
        {"text", SD2::text(), SD3::text(), P::paper()},
        {"text2", SD2::text2(), SD3::text2(), P::mist()},
        {"outline", SD2::outline(), SD3::outline(), P::slate()},
        {"primary", SD2::primary(), SD3::primary(), P::paper()},
        {"primaryText", SD2::primaryText(), SD3::primaryText(), P::ink()},
        {"attention", SD2::attention(), SD3::attention(), P::ember()},
        {"attentionText", SD2::attentionText(), SD3::attentionText(), P::snow()},
        {"markGold", SD2::markGold(), SD3::markGold(), P::gold()},
        {"divider", SD2::divider(), SD3::divider(), P::rule()},
        {"buttonBorder", SD2::buttonBorder(), SD3::buttonBorder(), P::stroke()},
        {"groupBorder and hairline", SD2::groupBorder(), SD3::hairline(), P::edge()},
        {"codeBackground", SD2::codeBackground(), SD3::attentionText(), P::snow()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // QColor's equality compares the stored components with no tolerance, alpha included, so
        // two whites of slightly different opacity don't pass as one.
        EXPECT_EQ(row.sd2, row.base);
        EXPECT_EQ(row.sd3, row.base);
    }
    // Transparent is black at no opacity, as QML's "transparent" is.
    EXPECT_EQ(SD3::clear(), QColor(Qt::transparent));
    // Both scrims are black, but at 0.45 in SD2 and 0.55 in SD3, so they can't share a palette
    // entry.
    EXPECT_NE(SD2::scrim(), SD3::scrim());
}

TEST(Tokens, GlowTones) {
    struct Row {
        steward::GlowTone::Value tone;
        const char* hex;
        double base;
    };
    // Neutral differs in strength as well as hue: its base opacity is 0.28, against 0.55 for the
    // other tones.
    const std::vector<Row> rows = {
        {steward::GlowTone::Protected, "#cfb881", 0.55},
        {steward::GlowTone::Attention, "#d9894a", 0.55},
        {steward::GlowTone::Unconfirmed, "#9ba1aa", 0.55},
        {steward::GlowTone::Neutral, "#6f757e", 0.28},
    };
    SD3Glow glow;
    for (const auto& row : rows) {
        EXPECT_EQ(SD3Glow::toneColor(row.tone).name(), row.hex);
        EXPECT_DOUBLE_EQ(SD3Glow::baseOpacity(row.tone), row.base);
        EXPECT_EQ(glow.color(row.tone).name(), row.hex);
        EXPECT_DOUBLE_EQ(glow.base(row.tone), row.base);
    }
    // The protected glow is the mark's gold; the attention glow is not the attention token.
    EXPECT_EQ(SD3Glow::toneColor(steward::GlowTone::Protected), SD3::markGold());
    // The glow is #d9894a and the token is #b85630, so one can't stand in for the other.
    EXPECT_NE(SD3Glow::toneColor(steward::GlowTone::Attention), SD3::attention());
    // A tone from QML outside the enumeration looks neutral.
    EXPECT_EQ(glow.color(steward::GlowTone::Value(42)).name(), "#6f757e");
    // The fallback holds below the range as well as above it, and for the opacity as well as the
    // colour.
    EXPECT_DOUBLE_EQ(glow.base(steward::GlowTone::Value(-1)), 0.28);
}

TEST(Motion, SpringsSettleWithoutMuchOvershoot) {
    // settleSeconds is the expected time to come to rest; maxOvershoot limits how far the spring
    // may pass its target of 1, so 0.21 allows a peak just under 1.21.
    struct Row {
        SD3Motion::Spring spring;
        double settleSeconds;
        double maxOvershoot;
    };
    const std::vector<Row> rows = {
        {SD3Motion::selectionSpring, 0.589, 0.006},
        {SD3Motion::pickerSpring, 0.464, 0.012},
        {SD3Motion::stampSpring, 1.043, 0.21},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(SD3Motion::springSettle(row.spring), row.settleSeconds, 0.002);
        EXPECT_EQ(SD3Motion::springValue(row.spring, 0), 0);
        double peak = 0;
        // Takes 400 even samples up to the settle time, about 1.5 ms apart for the selection
        // spring. The start is left out because it is checked above.
        for (int i = 1; i <= 400; ++i)
            peak = std::max(peak, SD3Motion::springValue(row.spring, row.settleSeconds * i / 400));
        // Each spring has to pass its target at least slightly; one that only creeps up to 1 fails
        // here.
        EXPECT_GT(peak, 1.0);
        EXPECT_LT(peak - 1.0, row.maxOvershoot);
        // Settled means within about a thousandth of the target, not exactly on it.
        EXPECT_NEAR(SD3Motion::springValue(row.spring, row.settleSeconds), 1.0, 0.0011);
    }
    // The selection spring's settle time of 0.589 s, in whole milliseconds.
    EXPECT_EQ(SD3Motion::selectionDuration(), 589);
    // The spring itself may still be a thousandth off at its settle time, but the easing curve
    // must end on exactly 1, so the animated value lands on its target.
    EXPECT_EQ(SD3Motion::selection().valueForProgress(1.0), 1.0);
    EXPECT_EQ(SD3Motion::selection().valueForProgress(0.0), 0.0);
    EXPECT_GT(SD3Motion::selection().valueForProgress(0.5), 0.9);
}

TEST(Motion, DurationsAndCurves) {
    struct Row {
        const char* name;
        int ms;
        int expected;
    };
    const std::vector<Row> rows = {
        {"press", SD3Motion::press(), 120},
        {"appear", SD3Motion::appear(), 460},
        {"stagger", SD3Motion::appearStagger(), 70},
        {"breath", SD3Motion::breath(), 3600},
        {"glow change", SD3Motion::glowChange(), 650},
        {"intro delay", SD3Motion::introDelay(), 150},
        {"intro", SD3Motion::intro(), 1500},
        {"progress circle", SD3Motion::progressCircle(), 700},
        {"progress shield", SD3Motion::progressShield(), 600},
        {"stamp press", SD3Motion::stampPress(), 140},
        {"cycle change", SD3Motion::cycleChange(), 400},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.ms, row.expected) << row.name;
    EXPECT_EQ(SD3Motion::appearRise(), 26);
    // An entrance at index 10 waits 0.7 s.
    EXPECT_EQ(10 * SD3Motion::appearStagger(), 700);
    // The ease-out curve is the cubic Bézier (0, 0, 0.58, 1): steep start, flat end.
    const QEasingCurve out = SD3Motion::easeOut();
    // On this curve x = 1.74t² − 0.74t³ and y = 3t² − 2t³. x reaches 0.5 at t of about 0.626,
    // where y is about 0.68.
    EXPECT_NEAR(out.valueForProgress(0.5), 0.6836, 0.01);
    const QEasingCurve inOut = SD3Motion::easeInOut();
    // This curve is symmetric about its middle, and its slow start keeps it below the straight
    // line early on.
    EXPECT_NEAR(inOut.valueForProgress(0.5), 0.5, 0.001);
    EXPECT_LT(inOut.valueForProgress(0.2), 0.2);
}

TEST(Motion, ReduceMotionFlagIsSharedAndNotifies) {
    // Sets a known start before the handler is connected, so a flag left on by another test can't
    // add to the count.
    SD3Motion::setReduceMotionFlag(false);
    int changes = 0;
    QObject::connect(SD3Motion::instance(), &SD3Motion::reduceMotionChanged, [&] { ++changes; });
    SD3Motion::setReduceMotionFlag(true);
    EXPECT_TRUE(SD3Motion::reduceMotion());
    // Setting the value it already has must not notify, so the count stays at 1.
    SD3Motion::setReduceMotionFlag(true);
    EXPECT_EQ(changes, 1);
    SD3Motion::setReduceMotionFlag(false);
    // Reads the flag through Qt's property system, as a QML binding does, not through the static
    // getter.
    EXPECT_FALSE(SD3Motion::instance()->property("reduceMotion").toBool());
    EXPECT_EQ(changes, 2);
    // The handler writes to a local variable while the singleton outlives this test, so a later
    // change would write to a dead variable. This drops every connection made from the singleton's
    // signals. The checks above are EXPECTs, so a failure still reaches this line.
    SD3Motion::instance()->disconnect();
}

} // namespace
