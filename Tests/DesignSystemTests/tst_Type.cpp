/*
 * Fixes the type scales of both generations: which face, size, tracking and fallback weight each
 * style has, and which face is chosen when some are missing. The tests look at fonts in two ways:
 * QFont holds what was asked for and can be compared on any machine, while QFontInfo and the font
 * metrics show what Qt really found. The heading chains are tested with a made-up list of faces,
 * and the test that needs the brand faces skips itself where they are absent.
 */
#include "DesignSystem/Brand/BrandFonts.h"
#include "DesignSystem/Type.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QMetaEnum>
#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(Type, SD3Scale) {
    using W = DesignWeight;
    // face is the exact brand face; fallback is the weight the style asks for when that face is
    // missing.
    struct Row {
        SD3Type::Style style;
        const char* face;
        double size;
        double tracking;
        W fallback;
    };
    // The Emphasis styles share face and size with a medium style and differ in the fallback
    // alone: BodyStrong and BodyEmphasis are both Urbanist-Medium at 17, but fall back to Medium
    // and Semibold. Merging them would change the text only where the brand face is missing.
    const std::vector<Row> rows = {
        {SD3Type::LargeTitle, "Urbanist-Light", 34, -0.4, W::Light},
        {SD3Type::Title, "Urbanist-Light", 30, -0.3, W::Light},
        {SD3Type::Heading, "Urbanist-Regular", 22, -0.2, W::Regular},
        {SD3Type::Subheading, "Urbanist-Regular", 19, 0, W::Regular},
        {SD3Type::Stat, "Urbanist-ExtraLight", 48, -1.0, W::UltraLight},
        {SD3Type::Body, "Urbanist-Regular", 17, 0, W::Regular},
        {SD3Type::BodyStrong, "Urbanist-Medium", 17, 0, W::Medium},
        {SD3Type::Label, "Urbanist-Medium", 16, 0, W::Medium},
        {SD3Type::Callout, "Urbanist-Regular", 15, 0, W::Regular},
        {SD3Type::CalloutStrong, "Urbanist-Medium", 15, 0, W::Medium},
        {SD3Type::Caption, "Urbanist-Regular", 14, 0, W::Regular},
        {SD3Type::CaptionStrong, "Urbanist-Medium", 14, 0, W::Medium},
        {SD3Type::Display, "Urbanist-Light", 40, -0.5, W::Light},
        {SD3Type::Lead, "Urbanist-Regular", 16, 0, W::Regular},
        {SD3Type::Footnote, "Urbanist-Regular", 13, 0, W::Regular},
        {SD3Type::Fineprint, "Urbanist-Regular", 12, 0, W::Regular},
        {SD3Type::Badge, "Urbanist-Medium", 11, 0, W::Medium},
        {SD3Type::BodyEmphasis, "Urbanist-Medium", 17, 0, W::Semibold},
        {SD3Type::LabelEmphasis, "Urbanist-Medium", 16, 0, W::Semibold},
        {SD3Type::CalloutEmphasis, "Urbanist-Medium", 15, 0, W::Semibold},
        {SD3Type::CaptionEmphasis, "Urbanist-Medium", 14, 0, W::Semibold},
        {SD3Type::FootnoteEmphasis, "Urbanist-Medium", 13, 0, W::Semibold},
        {SD3Type::BadgeEmphasis, "Urbanist-Medium", 11, 0, W::Semibold},
    };
    // A style added to the enumeration without a row here stops the test at once instead of going
    // unchecked.
    ASSERT_EQ(int(rows.size()), SD3Type::styleCount);
    QSet<QString> faces;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.face);
        const auto style = SD3Type::style(row.style);
        EXPECT_EQ(style.face, QString::fromLatin1(row.face));
        EXPECT_DOUBLE_EQ(style.size, row.size);
        EXPECT_DOUBLE_EQ(style.tracking, row.tracking);
        EXPECT_EQ(style.fallback, row.fallback);
        // Tracking is always applied, also when it is 0 (QFont keeps it in 1/64 steps);
        // sizes are whole pixels.
        const QFont f = SD3Type::styledFont(row.style);
        // For example, −0.4 is 25.6 steps of 1/64; whichever neighbouring step is stored, the
        // difference stays under one step.
        EXPECT_NEAR(f.letterSpacing(), row.tracking, 1.0 / 64);
        EXPECT_EQ(f.letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_EQ(f.pixelSize(), qRound(row.size));
        faces.insert(style.face);
    }
    // The whole scale draws on ExtraLight, Light, Regular and Medium, so a style that brings in a
    // fifth face has to be a deliberate change here.
    EXPECT_EQ(faces.size(), 4);
}

// The SD2 screens' body text takes SD3 styles: each is the very font the SD2 body builder
// gives at that size and weight, the same face and, where the face is missing, the same
// fallback weight.
TEST(Type, SD3StylesAreTheSD2BodyFonts) {
    using W = DesignWeight;
    struct Row {
        SD3Type::Style style;
        double size;
        W weight;
    };
    const std::vector<Row> rows = {
        {SD3Type::BodyStrong, 17, W::Medium},
        {SD3Type::BodyEmphasis, 17, W::Semibold},
        {SD3Type::Lead, 16, W::Regular},
        {SD3Type::LabelEmphasis, 16, W::Semibold},
        {SD3Type::Callout, 15, W::Regular},
        {SD3Type::CalloutStrong, 15, W::Medium},
        {SD3Type::CalloutEmphasis, 15, W::Semibold},
        {SD3Type::Caption, 14, W::Regular},
        {SD3Type::CaptionEmphasis, 14, W::Semibold},
        {SD3Type::Footnote, 13, W::Regular},
        {SD3Type::FootnoteEmphasis, 13, W::Semibold},
        {SD3Type::Fineprint, 12, W::Regular},
        {SD3Type::BadgeEmphasis, 11, W::Semibold},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QMetaEnum::fromType<SD3Type::Style>().valueToKey(row.style));
        // QFont's equality compares the requests, not the fonts found, so this can be checked
        // without the brand faces installed.
        EXPECT_EQ(SD3Type::faceFont(row.style), SD2Font::bodyFont(row.size, row.weight));
        const auto style = SD3Type::style(row.style);
        EXPECT_EQ(style.face, SD2Font::bodyFace(row.weight));
        EXPECT_DOUBLE_EQ(style.size, row.size);
        EXPECT_EQ(style.fallback, row.weight);
        // The SD2 body builder takes no tracking, so a style with tracking of its own could not
        // replace it.
        EXPECT_DOUBLE_EQ(style.tracking, 0);
    }
}

TEST(Type, SD2Styles) {
    using W = DesignWeight;
    struct Row {
        SD2Font::Style style;
        QFont font;
        int pixelSize;
    };
    // The fonts come from the same builders that the rest of SD2 uses, so each row says which
    // builder, size and weight a style stands for.
    const std::vector<Row> rows = {
        {SD2Font::LargeTitle, SD2Font::headFont(26), 26},
        {SD2Font::Title, SD2Font::headFont(24), 24},
        {SD2Font::Heading, SD2Font::headFont(20), 20},
        {SD2Font::Subheading, SD2Font::headFont(19), 19},
        {SD2Font::Code, SD2Font().mono(20, SD2Font::Semibold, 3), 20},
        {SD2Font::Numeral, SD2Font::monoFont(40, W::Semibold), 40},
        {SD2Font::Countdown, SD2Font::digitsFont(13, W::Regular), 13},
    };
    ASSERT_EQ(int(rows.size()), SD2Font::styleCount);
    SD2Font sd2;
    for (const auto& row : rows) {
        SCOPED_TRACE(QMetaEnum::fromType<SD2Font::Style>().valueToKey(row.style));
        EXPECT_EQ(SD2Font::styleFont(row.style), row.font);
        EXPECT_EQ(sd2.font(row.style), row.font);
        // Written out as a number because both sides of the comparisons above come from the
        // builders and would change together.
        EXPECT_EQ(row.font.pixelSize(), row.pixelSize);
    }
    // Only the code is spaced out; a value from QML outside the styles is a sheet's title.
    EXPECT_EQ(SD2Font::styleFont(SD2Font::Code).letterSpacing(), 3);
    EXPECT_EQ(SD2Font::styleFont(SD2Font::Numeral).letterSpacing(), 0);
    // 24 is the size of the Title row; both a value too high and a negative one end there.
    EXPECT_EQ(sd2.font(42), SD2Font::headFont(24));
    EXPECT_EQ(sd2.font(-1), SD2Font::headFont(24));
}

TEST(Type, MissingFaceFallsBackToTheSystemFontAtTheStyleWeight) {
    // No font has this face name, so the fallback path runs on any machine, with or without the
    // brand faces.
    const QFont f = SD3Type::namedFont("NoSuchFace-Regular", 48, DesignWeight::UltraLight);
    EXPECT_EQ(f.pixelSize(), 48);
    // UltraLight becomes Thin, the lightest weight Qt names, and not Qt's own ExtraLight.
    EXPECT_EQ(f.weight(), QFont::Thin);
    SD3Type type;
    // The weight crosses as an int, and the size is rounded to whole pixels: 14.4 becomes 14.
    EXPECT_EQ(type.named("NoSuchFace-Regular", 14.4, int(DesignWeight::Medium)).pixelSize(), 14);
    EXPECT_EQ(type.named("NoSuchFace-Regular", 14.4, int(DesignWeight::Medium)).weight(),
              QFont::Medium);
}

TEST(Type, SD2BodyFaceByWeight) {
    using W = DesignWeight;
    struct Row {
        W weight;
        const char* face;
    };
    // The nine weights fall into three bands: up to Regular, then Medium and Semibold, then Bold
    // and above. The names don't line up: the weight Semibold takes the Medium face, and the
    // SemiBold face starts at Bold.
    const std::vector<Row> rows = {
        {W::UltraLight, "Urbanist-Regular"}, {W::Thin, "Urbanist-Regular"},
        {W::Light, "Urbanist-Regular"},      {W::Regular, "Urbanist-Regular"},
        {W::Medium, "Urbanist-Medium"},      {W::Semibold, "Urbanist-Medium"},
        {W::Bold, "Urbanist-SemiBold"},      {W::Heavy, "Urbanist-SemiBold"},
        {W::Black, "Urbanist-SemiBold"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SD2Font::bodyFace(row.weight), QString::fromLatin1(row.face));
}

TEST(Type, SD2HeadingChains) {
    struct Row {
        const char* name;
        QStringList available;
        QString oldHeadSemibold;
        QString oldHeadMedium;
        QString head;
    };
    const QString serif = "StewardSerif-Regular";
    // The older heading takes the serif first and then Lora, in the weight asked for. The newer
    // one takes Urbanist-Light first, then the serif, then Lora-Medium. Each row removes the faces
    // preferred so far to show the next choice.
    const std::vector<Row> rows = {
        {"all faces",
         {"StewardSerif-Regular", "Lora-Medium", "Lora-SemiBold", "Urbanist-Light"},
         serif,
         serif,
         "Urbanist-Light"},
        {"no Urbanist",
         {"StewardSerif-Regular", "Lora-Medium", "Lora-SemiBold"},
         serif,
         serif,
         serif},
        {"Lora only",
         {"Lora-Medium", "Lora-SemiBold"},
         "Lora-SemiBold",
         "Lora-Medium",
         "Lora-Medium"},
        {"nothing", {}, "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Stands in for the check of installed fonts, so the outcome depends on the row and not on
        // the machine.
        const auto has = [&](const QString& f) { return row.available.contains(f); };
        EXPECT_EQ(SD2Font::oldHeadFace(true, has), row.oldHeadSemibold);
        EXPECT_EQ(SD2Font::oldHeadFace(false, has), row.oldHeadMedium);
        EXPECT_EQ(SD2Font::headFace(has), row.head);
    }
}

// Codes are read character by character and a countdown ticks: neither may change
// width as its characters change.
TEST(Type, SD2FixedWidthFaces) {
    for (const qreal size : {13.0, 20.0, 40.0}) {
        const QFont mono = SD2Font::monoFont(size, DesignWeight::Semibold);
        // fixedPitch() is asked of the font Qt matched, since a request for a monospaced font can
        // still end in a proportional one.
        EXPECT_TRUE(QFontInfo(mono).fixedPitch()) << QFontInfo(mono).family().toStdString();
        EXPECT_EQ(mono.pixelSize(), qRound(size));
        EXPECT_EQ(mono.weight(), QFont::DemiBold);
        const QFontMetricsF metrics(mono);
        // Mixes narrow and wide characters, a hyphen and a space; in a proportional font i and W
        // would differ from 0 at once.
        for (const QChar c : QStringLiteral("K7Q2-M4XD iW")) {
            EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('0')))
                << size << " " << c.toLatin1();
        }
        const QFont digits = SD2Font::digitsFont(size, DesignWeight::Regular);
        // A countdown changes only its digits, so equal digit widths are enough here and the
        // letters may vary.
        EXPECT_TRUE(SD2Font::hasEqualDigits(digits));
        EXPECT_EQ(digits.pixelSize(), qRound(size));
        // The body face is kept where its own digits already line up.
        if (SD2Font::hasEqualDigits(SD2Font::bodyFont(size, DesignWeight::Regular))) {
            EXPECT_EQ(digits, SD2Font::bodyFont(size, DesignWeight::Regular));
        }
    }
    // Letter spacing adds the same amount after every character, so a spaced code still keeps its
    // columns.
    EXPECT_EQ(SD2Font().mono(20, SD2Font::Semibold, 3).letterSpacing(), 3);
}

TEST(Type, SD2FontsUseTheBrandFacesWhenRegistered) {
    steward::BrandFonts::registerFonts();
    // Without the faces, QFontInfo below would report a system font, so the test is skipped rather
    // than failed. Registration has to come first for this question to have an answer.
    if (!steward::BrandFonts::hasFaceFor("Urbanist-SemiBold"))
        GTEST_SKIP() << "brand faces are not installed (scripts/bootstrap places them)";
    const QFont bold = SD2Font::bodyFont(14, DesignWeight::Bold);
    EXPECT_EQ(QFontInfo(bold).family(), "Urbanist");
    // The Bold weight is drawn with the SemiBold face, and Light below with Regular, as in the
    // table of faces by weight.
    EXPECT_EQ(QFontInfo(bold).styleName(), "SemiBold");
    EXPECT_EQ(bold.pixelSize(), 14);
    const QFont light = SD2Font::bodyFont(16, DesignWeight::Light);
    EXPECT_EQ(QFontInfo(light).styleName(), "Regular");
    EXPECT_EQ(QFontInfo(SD2Font::headFont(22)).styleName(), "Light");
}

} // namespace
