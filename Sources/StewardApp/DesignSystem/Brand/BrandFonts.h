#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace steward {

// The brand's font faces, looked up by PostScript name. Qt matches fonts by
// family and style, so a table of our own turns each PostScript name into the
// family and style the font database knows. A face that is neither registered
// nor installed gives the system font at the same size with the caller's
// fallback weight: a missing face never fails.
//
// Sizes are the design's points, which are the scene's device-independent
// pixels; the font gets the nearest whole pixel size.
class BrandFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BrandFonts(QObject* parent = nullptr);

    // Registers every brand face whose file can be found (see Brand::fontPath),
    // in table order, for this process only. Missing or damaged files are
    // skipped without a message; calling it again registers nothing new.
    static void registerFonts();

    // The face at `pointSize`, or the system font at that size with
    // `fallbackWeight` (a QFont::Weight value, 100 to 900).
    static QFont fontFor(const QString& postScriptName, qreal pointSize, int fallbackWeight);
    // Whether the face is registered or installed.
    static bool hasFaceFor(const QString& postScriptName);
    // The system font at `pointSize` with `weight`.
    static QFont systemFontFor(qreal pointSize, int weight);

    Q_INVOKABLE QFont font(const QString& postScriptName, qreal pointSize,
                           int fallbackWeight) const;
    Q_INVOKABLE bool hasFace(const QString& postScriptName) const;
    Q_INVOKABLE QFont systemFont(qreal pointSize, int weight) const;
};

} // namespace steward
