/*
 * Compares lookups of the design system with tables of expected results: icon names with glyphs,
 * statuses and button kinds with their looks, glass sizes with sheen geometry, and photo addresses
 * with a yes or no. Expected colours come mostly from the token functions, so these tests fix
 * which token a look uses, while the token tests fix the numbers behind it. No item or scene is
 * built; the lookups are called directly. The font checks rely on the QGuiApplication that main
 * creates before the tests run.
 */
#include "DesignSystem/CircleImage.h"
#include "DesignSystem/Kinds.h"
#include "DesignSystem/Surfaces.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"

#include <QFontDatabase>
#include <QRawFont>
#include <gtest/gtest.h>

namespace {

TEST(Symbols, EveryNameHasAGlyphInTheIconFont) {
    // QRawFont loads the file itself, with no family matching or fallback, so another installed
    // font can't supply a missing glyph.
    const QRawFont font(Symbols::fontFile(), 24);
    ASSERT_TRUE(font.isValid()) << "the Material icon font is missing";
    for (const QString& name : Symbols::names()) {
        SCOPED_TRACE(name.toStdString());
        const char32_t cp = Symbols::codePoint(name);
        // A name without a code point ends the whole test here; a code point the font lacks is
        // reported and the loop goes on.
        ASSERT_NE(cp, 0u);
        EXPECT_TRUE(font.supportsCharacter(cp));
    }
    // Loading the raw font registers nothing, so the family is looked up separately: text that
    // asks for it by name needs it in Qt's font database.
    EXPECT_TRUE(QFontDatabase::hasFamily(Symbols::fontFamily()));
}

TEST(Symbols, ComponentNamesAreMappedAndUnknownNamesDrawNothing) {
    for (const char* name :
         {"checkmark", "exclamationmark.triangle.fill", "wifi.slash", "arrow.triangle.2.circlepath",
          "clock", "xmark", "chevron.down", "chevron.right", "arrow.up.right", "lock.fill"})
        EXPECT_FALSE(Symbols::glyph(name).isEmpty()) << name;
    // An unknown name gives an empty string, not a placeholder glyph.
    EXPECT_TRUE(Symbols::glyph("no.such.symbol").isEmpty());
    EXPECT_TRUE(Symbols::glyph("").isEmpty());
}

TEST(Kinds, SD2Statuses) {
    struct Row {
        SD2Status::Status status;
        const char* label;
        const char* symbol;
        QColor foreground, fill, border;
        bool dashed;
    };
    const QColor clear = SD3::clear();
    // Attention and Incomplete are the filled looks, with fill and border in one colour. The
    // others have a clear fill and an outline border, and Offline alone is dashed.
    const std::vector<Row> rows = {
        {SD2Status::Active, "Active", "checkmark", SD2::text(), clear, SD2::outline(), false},
        {SD2Status::Attention, "Needs attention", "exclamationmark.triangle.fill",
         SD2::attentionText(), SD2::attention(), SD2::attention(), false},
        {SD2Status::Offline, "Offline", "wifi.slash", SD2::text2(), clear, SD2::outline(), true},
        {SD2Status::Pending, "Pending sync", "arrow.triangle.2.circlepath", SD2::text(), clear,
         SD2::outline(), false},
        {SD2Status::Awaiting, "Awaiting review", "clock", SD2::text(), clear, SD2::outline(),
         false},
        {SD2Status::Approved, "Approved", "checkmark", SD2::text(), clear, SD2::outline(), false},
        {SD2Status::Declined, "Declined", "xmark", SD2::text(), clear, SD2::outline(), false},
        {SD2Status::Incomplete, "Setup incomplete", "exclamationmark.triangle.fill",
         SD2::attentionText(), SD2::attention(), SD2::attention(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto look = SD2Status::look(row.status);
        EXPECT_EQ(look.label, QString::fromUtf8(row.label));
        EXPECT_EQ(look.symbol, QString::fromUtf8(row.symbol));
        // A look could name a symbol the icon font has no mapping for, and the status would then
        // show no icon.
        EXPECT_FALSE(Symbols::glyph(look.symbol).isEmpty());
        EXPECT_EQ(look.foreground, row.foreground);
        EXPECT_EQ(look.fill, row.fill);
        EXPECT_EQ(look.border, row.border);
        EXPECT_EQ(look.dashed, row.dashed);
    }
}

TEST(Kinds, ButtonKinds) {
    const QColor clear = SD3::clear();
    struct Expect {
        const char* name;
        SD2ButtonKind::Look regular, small;
        QColor fg, fill, border;
        qreal padding, smallPadding;
    };
    // The looks are worked out while the table is built. Plain has no fill or border and so
    // narrower padding, 10 and 8 against 26 and 18, but keeps the same heights.
    const std::vector<Expect> sd2 = {
        {"sd2 primary", SD2ButtonKind::look(SD2ButtonKind::Primary, false),
         SD2ButtonKind::look(SD2ButtonKind::Primary, true), SD2::primaryText(), SD2::primary(),
         clear, 26, 18},
        {"sd2 secondary", SD2ButtonKind::look(SD2ButtonKind::Secondary, false),
         SD2ButtonKind::look(SD2ButtonKind::Secondary, true), SD2::text(), SD2::inset(),
         Tokens::white(0.175), 26, 18},
        {"sd2 plain", SD2ButtonKind::look(SD2ButtonKind::Plain, false),
         SD2ButtonKind::look(SD2ButtonKind::Plain, true), SD2::primary(), clear, clear, 10, 8},
    };
    for (const auto& e : sd2) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.regular.foreground, e.fg);
        EXPECT_EQ(e.regular.fill, e.fill);
        EXPECT_EQ(e.regular.border, e.border);
        EXPECT_EQ(e.regular.padding, e.padding);
        EXPECT_EQ(e.small.padding, e.smallPadding);
        EXPECT_EQ(e.regular.height, 48);
        EXPECT_EQ(e.small.height, 40);
    }
    struct Expect3 {
        SD3ButtonKind::Kind kind;
        QColor fg, fill, border;
    };
    const std::vector<Expect3> sd3 = {
        {SD3ButtonKind::Primary, SD3::primaryText(), SD3::primary(), clear},
        {SD3ButtonKind::Secondary, SD3::text(), SD3::inset(), Tokens::white(0.175)},
        {SD3ButtonKind::Text, SD3::text(), clear, clear},
        {SD3ButtonKind::Attention, SD3::attentionText(), SD3::attention(), clear},
    };
    // Unlike SD2's plain kind, SD3's text kind keeps the full padding of 26, or 18 when small.
    for (const auto& e : sd3) {
        const auto regular = SD3ButtonKind::look(e.kind, false);
        const auto small = SD3ButtonKind::look(e.kind, true);
        EXPECT_EQ(regular.foreground, e.fg);
        EXPECT_EQ(regular.fill, e.fill);
        EXPECT_EQ(regular.border, e.border);
        EXPECT_EQ(regular.padding, 26);
        EXPECT_EQ(small.padding, 18);
        EXPECT_EQ(regular.height, 48);
        EXPECT_EQ(small.height, 40);
    }
}

TEST(Glass, SheenGeometry) {
    struct Row {
        QSizeF size;
        int sheen;
        QPointF centre;
        qreal radius;
    };
    // The radius is 0.85 of the longer side: 200 gives 170 and 40 gives 34. The bottom right
    // centre is 1 on each axis but no more than the side itself, so a width of 0.5 gives 0.5 and
    // an empty size gives 0.
    const std::vector<Row> rows = {
        {{200, 100}, SD3Sheen::TopLeft, {0, 0}, 170},
        {{200, 100}, SD3Sheen::BottomRight, {1, 1}, 170},
        {{0, 0}, SD3Sheen::BottomRight, {0, 0}, 0},
        {{0.5, 40}, SD3Sheen::BottomRight, {0.5, 1}, 34},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SD3GlassBackground::sheenCenter(row.size, row.sheen), row.centre);
        EXPECT_DOUBLE_EQ(SD3GlassBackground::sheenRadius(row.size), row.radius);
    }
    // The radius is capped at half the shorter side: 999 on a height of 60 becomes 30, while 26 on
    // a height of 160 stays, being under 80.
    EXPECT_EQ(SD3GlassBackground::effectiveRadius({300, 60}, 999), 30);
    EXPECT_EQ(SD3GlassBackground::effectiveRadius({300, 160}, 26), 26);
}

TEST(Avatar, OnlyHttpsOrLoopbackPhotosAreLoaded) {
    struct Row {
        const char* url;
        bool allowed;
    };
    // Plain http passes for loopback hosts alone, and the host must match as a whole:
    // 127.0.0.1.example merely begins like one. An upper-case scheme passes because QUrl
    // lower-cases it, and https without a host is refused.
    const std::vector<Row> rows = {
        {"https://storage.example/avatars/a.png", true},
        {"HTTPS://storage.example/a.png", true},
        {"http://storage.example/a.png", false},
        {"http://127.0.0.1:54321/storage/v1/object/public/avatars/a.png", true},
        {"http://localhost:54321/a.png", true},
        {"http://[::1]:54321/a.png", true},
        {"http://127.0.0.1.example/a.png", false},
        {"file:///etc/passwd", false},
        {"qrc:/Steward/x.png", false},
        {"data:image/png;base64,AAAA", false},
        {"https:///no-host.png", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CircleImage::allowed(QUrl(row.url)), row.allowed) << row.url;
}

} // namespace
