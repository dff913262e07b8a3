#pragma once
// The platform's named symbols (the names the screens and components use for icons) drawn
// with glyphs of the Material icon font, through one table from name to glyph.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ fontFamily CONSTANT)
    // Every symbol name the table knows, sorted.
    Q_PROPERTY(QStringList all READ names CONSTANT)

public:
    explicit Symbols(QObject* parent = nullptr) : QObject(parent) {}

    // The glyph's code point for a symbol name, or 0 for a name the table lacks.
    static char32_t codePoint(const QString& name);
    // The glyph as text, or an empty string for an unknown name (nothing is drawn).
    static QString glyph(const QString& name);
    static QStringList names();
    // The icon font's family; registers the font file with the process once when the
    // font database does not know it yet.
    static QString fontFamily();
    static QString fontFile();

    Q_INVOKABLE QString text(const QString& name) const { return glyph(name); }
};
