#pragma once

#include <QString>

namespace steward {

// Unicode text equality: canonically equivalent texts (a precomposed letter and
// its decomposed form) are equal; letter case matters.
bool textEquals(const QString& a, const QString& b);

// True for the characters the domain rule trims: space separators (Zs) and tab.
bool isSpaceOrTab(QChar c);

// Removes isSpaceOrTab characters from both ends; line breaks stay.
QString trimmedSpacesAndTabs(const QString& text);

// Removes ASCII spaces and tabs only from both ends (names typed into forms).
QString trimmedAsciiSpacesAndTabs(const QString& text);

// True for white space and line breaks: Zs, Zl, Zp, U+0009..U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

// Removes isWhitespaceOrNewline characters from both ends.
QString trimmedWhitespaceAndNewlines(const QString& text);

} // namespace steward
