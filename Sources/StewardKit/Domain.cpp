/*
 * Reduces user-written lines to bare lower-case domain names. blockListDomains passes each line
 * through normalizeDomain, keeps what isn't an IPv4 address, and can report the lines it could not
 * use.
 */
#include "StewardKit/Domain.h"

#include "StewardKit/Text.h"

namespace steward {
namespace {

bool isLowerAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

} // namespace

std::optional<QString> normalizeDomain(const QString& text) {
    QString s = trimmedSpacesAndTabs(text);
    s = s.toLower(); // full Unicode mapping, independent of the locale
    if (const qsizetype hash = s.indexOf(QLatin1Char('#')); hash >= 0) {
        s.truncate(hash);
    }
    s = trimmedSpacesAndTabs(s);
    if (s.startsWith(QLatin1String("https://"))) {
        s.remove(0, 8);
    }
    if (s.startsWith(QLatin1String("http://"))) {
        s.remove(0, 7);
    }
    if (s.startsWith(QLatin1String("www."))) {
        s.remove(0, 4);
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('?')) {
            s.truncate(i);
            break;
        }
    }

    // ^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$ with at least one dot. A trailing line
    // break is not accepted: the result is written to list files line by line.
    if (s.isEmpty() || !s.contains(QLatin1Char('.'))) {
        return std::nullopt;
    }
    if (!isLowerAlnum(s.front()) || !isLowerAlnum(s.back())) {
        return std::nullopt;
    }
    for (const QChar c : s) {
        if (!isLowerAlnum(c) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
            return std::nullopt;
        }
    }
    return s;
}

bool isDottedQuad(const QString& token) {
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 4) {
        return false;
    }
    for (const QString& piece : pieces) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        // toInt accepts a leading sign, so "+1" has to be refused separately.
        if (!ok || value < 0 || value > 255 || piece.startsWith(QLatin1Char('+')) ||
            piece.startsWith(QLatin1Char('-'))) {
            return false;
        }
    }
    return true;
}

QStringList blockListDomains(const QString& text, QStringList* dropped) {
    QStringList domains;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const auto domain = normalizeDomain(line);
        if (domain && !isDottedQuad(*domain)) {
            domains.append(*domain);
            continue;
        }
        const QString bare = trimmedSpacesAndTabs(line);
        // `dropped` may be null when the caller needs no report. Blank and comment lines are not
        // reported.
        if (dropped && !bare.isEmpty() && !bare.startsWith(QLatin1Char('#'))) {
            dropped->append(bare);
        }
    }
    return domains;
}

} // namespace steward
