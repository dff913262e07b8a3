/*
 * Turns style numbers and weights into ready QFonts for QML and C++ callers. The invokable methods
 * take plain ints, bring them into range, then pass them to static builders that work from two
 * fixed tables. SD3 styles map straight to a named face, while SD2 styles first pick a kind of
 * face and then choose by what is installed. Named faces and the sized system font come from
 * BrandFonts, with design weights translated by qtWeight on the way. The tables are indexed by
 * enum value, so their rows and the Style enums must change together.
 */
#include "Type.h"

#include "DesignSystem/Brand/BrandFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <array>

using steward::BrandFonts;

// Maps by position on the scale, not by name: the design's lightest weight is UltraLight, while
// Qt's is Thin (100), followed by ExtraLight (200). So UltraLight gives 100 and Thin gives 200;
// matching the names would swap the two lightest weights.
int qtWeight(DesignWeight w) {
    switch (w) {
    case DesignWeight::UltraLight:
        return QFont::Thin;
    case DesignWeight::Thin:
        return QFont::ExtraLight;
    case DesignWeight::Light:
        return QFont::Light;
    case DesignWeight::Regular:
        return QFont::Normal;
    case DesignWeight::Medium:
        return QFont::Medium;
    case DesignWeight::Semibold:
        return QFont::DemiBold;
    case DesignWeight::Bold:
        return QFont::Bold;
    case DesignWeight::Heavy:
        return QFont::ExtraBold;
    case DesignWeight::Black:
        return QFont::Black;
    }
    // Reached only by a value cast from outside the enum. The switch has no default, so a compiler
    // can warn when a new weight is not handled.
    return QFont::Normal;
}

namespace {

// QML passes enums as ints, so the range is checked before the cast: 8 gives Black, while -1 or 9
// gives Regular.
DesignWeight weightFromInt(int w) {
    return w >= 0 && w <= int(DesignWeight::Black) ? DesignWeight(w) : DesignWeight::Regular;
}

// Keeps the table index in bounds, since std::array's operator[] does not check it: 22 is the last
// style, and 23 or -1 becomes Body.
SD3Type::Style styleFromInt(int s) {
    return s >= 0 && s < SD3Type::styleCount ? SD3Type::Style(s) : SD3Type::Body;
}

SD2Font::Style sd2StyleFromInt(int s) {
    return s >= 0 && s < SD2Font::styleCount ? SD2Font::Style(s) : SD2Font::Title;
}

const QString kUrbanistExtraLight = QStringLiteral("Urbanist-ExtraLight");
const QString kUrbanistLight = QStringLiteral("Urbanist-Light");
const QString kUrbanistRegular = QStringLiteral("Urbanist-Regular");
const QString kUrbanistMedium = QStringLiteral("Urbanist-Medium");
const QString kUrbanistSemiBold = QStringLiteral("Urbanist-SemiBold");
const QString kLoraMedium = QStringLiteral("Lora-Medium");
const QString kLoraSemiBold = QStringLiteral("Lora-SemiBold");
const QString kStewardSerif = QStringLiteral("StewardSerif-Regular");

// Points added after every character; none leaves the font as it is.
QFont withTracking(QFont font, qreal tracking) {
    // Setting a spacing, even 0, marks it as explicitly set on the font, which affects how Qt
    // resolves it against other fonts. Skipping the call keeps that mark off.
    if (tracking != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    }
    return font;
}

// Takes size and weight from the system font, then replaces its family. The style hint guides Qt's
// matching if the generic family name finds nothing.
QFont systemSerif(qreal size, DesignWeight w) {
    QFont f = BrandFonts::systemFontFor(size, qtWeight(w));
    f.setFamilies({QStringLiteral("serif")});
    f.setStyleHint(QFont::Serif);
    return f;
}

} // namespace

// SD3Type -----------------------------------------------------------------------------

SD3Type::TypeStyle SD3Type::style(Style s) {
    using W = DesignWeight;
    // Rows follow the order of SD3Type::Style: Stat is 4, so it reads the fifth row, size 48 with
    // tracking -1.0. A missing row would still compile and leave the last style with an empty face
    // and size 0.
    static const std::array<TypeStyle, styleCount> table = {{
        {kUrbanistLight, 34, -0.4, W::Light},           // largeTitle
        {kUrbanistLight, 30, -0.3, W::Light},           // title
        {kUrbanistRegular, 22, -0.2, W::Regular},       // heading
        {kUrbanistRegular, 19, 0, W::Regular},          // subheading
        {kUrbanistExtraLight, 48, -1.0, W::UltraLight}, // stat
        {kUrbanistRegular, 17, 0, W::Regular},          // body
        {kUrbanistMedium, 17, 0, W::Medium},            // bodyStrong
        {kUrbanistMedium, 16, 0, W::Medium},            // label
        {kUrbanistRegular, 15, 0, W::Regular},          // callout
        {kUrbanistMedium, 15, 0, W::Medium},            // calloutStrong
        {kUrbanistRegular, 14, 0, W::Regular},          // caption
        {kUrbanistMedium, 14, 0, W::Medium},            // captionStrong
        {kUrbanistLight, 40, -0.5, W::Light},           // display
        {kUrbanistRegular, 16, 0, W::Regular},          // lead
        {kUrbanistRegular, 13, 0, W::Regular},          // footnote
        {kUrbanistRegular, 12, 0, W::Regular},          // fineprint
        {kUrbanistMedium, 11, 0, W::Medium},            // badge
        {kUrbanistMedium, 17, 0, W::Semibold},          // bodyEmphasis
        {kUrbanistMedium, 16, 0, W::Semibold},          // labelEmphasis
        {kUrbanistMedium, 15, 0, W::Semibold},          // calloutEmphasis
        {kUrbanistMedium, 14, 0, W::Semibold},          // captionEmphasis
        {kUrbanistMedium, 13, 0, W::Semibold},          // footnoteEmphasis
        {kUrbanistMedium, 11, 0, W::Semibold},          // badgeEmphasis
    }};
    return table[styleFromInt(s)];
}

QFont SD3Type::namedFont(const QString& face, qreal size, DesignWeight fallback) {
    return BrandFonts::fontFor(face, size, qtWeight(fallback));
}

QFont SD3Type::faceFont(Style s) {
    const TypeStyle ts = style(s);
    return namedFont(ts.face, ts.size, ts.fallback);
}

// Builds on faceFont and adds the table's tracking: Title is size 30 with letters set 0.3 closer.
QFont SD3Type::styledFont(Style s) {
    QFont f = faceFont(s);
    f.setLetterSpacing(QFont::AbsoluteSpacing, style(s).tracking);
    return f;
}

QFont SD3Type::font(int style) const {
    return styledFont(styleFromInt(style));
}
QFont SD3Type::face(int style) const {
    return faceFont(styleFromInt(style));
}

QFont SD3Type::named(const QString& face, qreal size, int fallbackWeight) const {
    return namedFont(face, size, weightFromInt(fallbackWeight));
}

// The class name is needed in the call because the parameter hides the method. The fallback goes
// out as an int, which matches SD3Type.Weight only while both weight enums keep the same order.
SD3TypeStyle SD3Type::styleOf(int style) const {
    const TypeStyle ts = SD3Type::style(styleFromInt(style));
    return {ts.face, ts.size, ts.tracking, int(ts.fallback)};
}

// SD2Font -----------------------------------------------------------------------------

QString SD2Font::bodyFace(DesignWeight w) {
    switch (w) {
    case DesignWeight::Bold:
    case DesignWeight::Heavy:
    case DesignWeight::Black:
        return kUrbanistSemiBold;
    case DesignWeight::Semibold:
    case DesignWeight::Medium:
        return kUrbanistMedium;
    default:
        return kUrbanistRegular;
    }
}

// Asks about faces through `has`, so the choice depends only on the answers it is given.
QString SD2Font::oldHeadFace(bool semibold, const HasFace& has) {
    // The product serif wins for either weight, then Lora, then the system serif.
    if (has(kStewardSerif))
        return kStewardSerif;
    // Only the Lora face of the requested weight is tried. With semibold asked for and just
    // Lora-Medium present, the result is empty.
    const QString lora = semibold ? kLoraSemiBold : kLoraMedium;
    return has(lora) ? lora : QString();
}

QString SD2Font::headFace(const HasFace& has) {
    return has(kUrbanistLight) ? kUrbanistLight : oldHeadFace(false, has);
}

// The face and the fallback weight are chosen separately: Heavy asks for the semibold face but
// passes ExtraBold as the fallback weight.
QFont SD2Font::bodyFont(qreal size, DesignWeight w) {
    return BrandFonts::fontFor(bodyFace(w), size, qtWeight(w));
}

QFont SD2Font::oldHeadFont(qreal size, bool semibold) {
    const DesignWeight w = semibold ? DesignWeight::Semibold : DesignWeight::Medium;
    const QString face = oldHeadFace(semibold, &BrandFonts::hasFaceFor);
    // An empty face name is the chain's signal for the system serif, so it must not reach fontFor.
    return face.isEmpty() ? systemSerif(size, w) : BrandFonts::fontFor(face, size, qtWeight(w));
}

// Follows the same order as headFace, but builds the font as it goes. A change to the heading
// chain has to be made in both.
QFont SD2Font::headFont(qreal size) {
    if (BrandFonts::hasFaceFor(kUrbanistLight))
        return BrandFonts::fontFor(kUrbanistLight, size, QFont::Light);
    return oldHeadFont(size, false);
}

// Keeps the system's fixed-pitch family and copies size and weight from the system font built for
// the request. This relies on that font being sized in pixels, as pixelSize() returns -1 for one
// sized in points.
QFont SD2Font::monoFont(qreal size, DesignWeight w) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont sized = BrandFonts::systemFontFor(size, qtWeight(w));
    font.setPixelSize(sized.pixelSize());
    font.setWeight(sized.weight());
    return font;
}

// Measures each digit against the zero and stops at the first that differs. The comparison is
// relative, so rounding noise passes but a narrower 1 does not.
bool SD2Font::hasEqualDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char c = '1'; c <= '9'; ++c) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(c)), zero)) {
            return false;
        }
    }
    return true;
}

// Measures the font bodyFont actually returned, so a fallback font is judged by its own digits.
QFont SD2Font::digitsFont(qreal size, DesignWeight w) {
    const QFont body = bodyFont(size, w);
    return hasEqualDigits(body) ? body : monoFont(size, w);
}

SD2Font::TypeStyle SD2Font::style(Style s) {
    using W = DesignWeight;
    // Rows follow the order of SD2Font::Style, with Countdown (6) last.
    static const std::array<TypeStyle, styleCount> table = {{
        {Kind::Head, 26, W::Regular, 0},   // largeTitle
        {Kind::Head, 24, W::Regular, 0},   // title
        {Kind::Head, 20, W::Regular, 0},   // heading
        {Kind::Head, 19, W::Regular, 0},   // subheading
        {Kind::Mono, 20, W::Semibold, 3},  // code
        {Kind::Mono, 40, W::Semibold, 0},  // numeral
        {Kind::Digits, 13, W::Regular, 0}, // countdown
    }};
    return table[sd2StyleFromInt(s)];
}

// Each kind uses only part of its row: headings take just the size, and digits ignore tracking.
// Code, for example, becomes the fixed-pitch font at 20, semibold, with 3 added after each
// character.
QFont SD2Font::styleFont(Style s) {
    const TypeStyle ts = style(s);
    switch (ts.kind) {
    case Kind::Head:
        return headFont(ts.size);
    case Kind::Mono:
        return withTracking(monoFont(ts.size, ts.weight), ts.tracking);
    case Kind::Digits:
        return digitsFont(ts.size, ts.weight);
    }
    return headFont(ts.size);
}

QFont SD2Font::body(qreal size, int weight) const {
    return bodyFont(size, weightFromInt(weight));
}
QFont SD2Font::head(qreal size) const {
    return headFont(size);
}
QFont SD2Font::mono(qreal size, int weight, qreal tracking) const {
    return withTracking(monoFont(size, weightFromInt(weight)), tracking);
}
QFont SD2Font::digits(qreal size, int weight) const {
    return digitsFont(size, weightFromInt(weight));
}
// An unknown number gives the Title heading here, whereas SD3Type falls back to Body.
QFont SD2Font::font(int style) const {
    return styleFont(sd2StyleFromInt(style));
}
