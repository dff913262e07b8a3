/*
 * Loads the brand's font files into Qt's font database and hands out fonts by PostScript name. The
 * first lookup triggers registerFonts(), which records the family and style found in each file.
 * lookUp() tries that record, then the fixed table, and accepts a pair only if the database has
 * it; otherwise fontFor() falls back to the system font. The record and the registered flag are
 * shared by the whole process, and since QFontDatabase needs a QGuiApplication, no lookup may come
 * before one exists.
 */
#include "DesignSystem/Brand/BrandFonts.h"

#include "DesignSystem/Brand/BrandAssets.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>

#include <cmath>
#include <optional>

namespace steward {

namespace {

struct FaceName {
    QString family;
    QString style;
};

// Family and style of each brand face as the font files name them.
const QHash<QString, FaceName>& knownFaces() {
    static const QHash<QString, FaceName> faces = {
        {QStringLiteral("Cinzel"), {QStringLiteral("Cinzel"), QStringLiteral("Regular")}},
        {QStringLiteral("StewardSerif-Regular"),
         {QStringLiteral("Steward Serif"), QStringLiteral("Regular")}},
        {QStringLiteral("Lora-Medium"), {QStringLiteral("Lora"), QStringLiteral("Medium")}},
        {QStringLiteral("Lora-SemiBold"), {QStringLiteral("Lora"), QStringLiteral("SemiBold")}},
        {QStringLiteral("SourceSans3-Regular"),
         {QStringLiteral("Source Sans 3"), QStringLiteral("Regular")}},
        {QStringLiteral("SourceSans3-SemiBold"),
         {QStringLiteral("Source Sans 3"), QStringLiteral("SemiBold")}},
        {QStringLiteral("SourceSans3-Bold"),
         {QStringLiteral("Source Sans 3"), QStringLiteral("Bold")}},
        {QStringLiteral("Urbanist-ExtraLight"),
         {QStringLiteral("Urbanist"), QStringLiteral("ExtraLight")}},
        {QStringLiteral("Urbanist-Light"), {QStringLiteral("Urbanist"), QStringLiteral("Light")}},
        {QStringLiteral("Urbanist-Regular"),
         {QStringLiteral("Urbanist"), QStringLiteral("Regular")}},
        {QStringLiteral("Urbanist-Medium"), {QStringLiteral("Urbanist"), QStringLiteral("Medium")}},
        {QStringLiteral("Urbanist-SemiBold"),
         {QStringLiteral("Urbanist"), QStringLiteral("SemiBold")}},
        {QStringLiteral("Urbanist-Bold"), {QStringLiteral("Urbanist"), QStringLiteral("Bold")}},
    };
    return faces;
}

// What registration actually found in each file; it wins over the table, so
// a supplied file whose family is named differently is still found.
QHash<QString, FaceName>& registeredFaces() {
    static QHash<QString, FaceName> faces;
    return faces;
}

bool registered = false;

// An explicit early call to registerFonts() sets the flag too, so lookups after it do not load the
// files again.
void ensureRegistered() {
    if (!registered)
        BrandFonts::registerFonts();
}

// Points are taken as pixels one for one: 12.4 gives 12 and 12.5 gives 13. Sizes below 1,
// infinities and NaN become 1, since setPixelSize() needs a value above zero.
int pixelSizeFor(qreal pointSize) {
    if (!std::isfinite(pointSize) || pointSize < 1)
        return 1;
    return qMax(1, qRound(pointSize));
}

// Family and style must both match, because QFontDatabase::font() quietly returns some other font
// for an unknown pair.
bool available(const FaceName& face) {
    return QFontDatabase::hasFamily(face.family) &&
           QFontDatabase::styles(face.family).contains(face.style);
}

// The face's family and style when the font database has it.
std::optional<FaceName> lookUp(const QString& postScriptName) {
    ensureRegistered();
    const auto& own = registeredFaces();
    if (auto it = own.constFind(postScriptName); it != own.constEnd() && available(*it))
        return *it;
    // Also finds a face whose file was missing, if the system has it installed under these names.
    const auto& known = knownFaces();
    if (auto it = known.constFind(postScriptName); it != known.constEnd() && available(*it))
        return *it;
    return std::nullopt;
}

} // namespace

BrandFonts::BrandFonts(QObject* parent) : QObject(parent) {}

void BrandFonts::registerFonts() {
    // Set before the loop and whatever comes of it, so a face that fails to load is not retried at
    // each lookup.
    registered = true;
    for (const QString& face : Brand::faceNames()) {
        const QString path = Brand::fontPath(face);
        if (path.isEmpty())
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        // The style name is read from the file itself; the size of 12 has no bearing on it.
        const QRawFont raw(path, 12);
        const QString style = raw.isValid() ? raw.styleName() : QString();
        if (!style.isEmpty())
            registeredFaces().insert(face, {families.first(), style});
    }
}

QFont BrandFonts::fontFor(const QString& postScriptName, qreal pointSize, int fallbackWeight) {
    const auto face = lookUp(postScriptName);
    if (!face)
        return systemFontFor(pointSize, fallbackWeight);
    // The 12 only fills the parameter; setPixelSize() replaces it.
    QFont font = QFontDatabase::font(face->family, face->style, 12);
    font.setPixelSize(pixelSizeFor(pointSize));
    return font;
}

bool BrandFonts::hasFaceFor(const QString& postScriptName) {
    return lookUp(postScriptName).has_value();
}

QFont BrandFonts::systemFontFor(qreal pointSize, int weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSizeFor(pointSize));
    // Weights are held to QFont's named range, Thin (100) to Black (900): 950 becomes 900 and 0
    // becomes 100.
    font.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
    return font;
}

QFont BrandFonts::font(const QString& postScriptName, qreal pointSize, int fallbackWeight) const {
    return fontFor(postScriptName, pointSize, fallbackWeight);
}

bool BrandFonts::hasFace(const QString& postScriptName) const {
    return hasFaceFor(postScriptName);
}

QFont BrandFonts::systemFont(qreal pointSize, int weight) const {
    return systemFontFor(pointSize, weight);
}

} // namespace steward
