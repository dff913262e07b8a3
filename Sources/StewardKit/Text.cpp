/*
 * Compares Unicode text and trims its ends. The two space-and-tab trims share one loop over UTF-16
 * units and differ only in the test they pass in, while the white-space trim works on whole code
 * points, as its test takes a char32_t. Text made up of blanks alone comes back empty from each
 * trim.
 */
#include "StewardKit/Text.h"

#include <QList>

namespace steward {

// Identical strings return early, which spares them the two normalizations.
bool textEquals(const QString& a, const QString& b) {
    if (a == b) {
        return true;
    }
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

namespace {

// The second loop stops at begin, so end - begin can't go negative; "\ta " gives begin 1 and end
// 2, and one character is kept.
template <typename Blank> QString trimmedWhere(const QString& text, Blank blank) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

QString trimmedSpacesAndTabs(const QString& text) {
    return trimmedWhere(text, isSpaceOrTab);
}

QString trimmedAsciiSpacesAndTabs(const QString& text) {
    return trimmedWhere(text,
                        [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString trimmedWhitespaceAndNewlines(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = cps.size();
    while (begin < end && isWhitespaceOrNewline(cps[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespaceOrNewline(cps[end - 1])) {
        --end;
    }
    // The cast only changes the type: uint and char32_t are both 32 bits wide here.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()) + begin,
                             end - begin);
}

} // namespace steward
