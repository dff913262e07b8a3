#include "DesignSystem/Brand/SymbolGlyph.h"

#include "DesignSystem/Symbols.h"

#include <QFont>

namespace steward {

QPainterPath symbolGlyph(const QString& name) {
    const QString text = Symbols::glyph(name);
    if (text.isEmpty())
        return {};
    // Outlines taken at a large size keep their precision when scaled down.
    constexpr int em = 1000;
    QFont font(Symbols::fontFamily());
    font.setPixelSize(em);
    QPainterPath path;
    path.addText(0, 0, font, text);
    return QTransform::fromScale(1.0 / em, 1.0 / em).map(path);
}

} // namespace steward
