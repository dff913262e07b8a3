#pragma once

#include <QPainterPath>
#include <QString>

namespace steward {

// The outline of a named platform symbol, at one unit per em with its
// baseline at y = 0, for drawings that scale and colour it themselves. Empty
// for a name the symbol table lacks or when the icon font is missing.
QPainterPath symbolGlyph(const QString& name);

} // namespace steward
