/*
 * Turns dates, waits and e-mail addresses into the short texts that pages show. The name helpers
 * build on each other: localPart falls back to the whole text, emailInitials and nameFromAddress
 * start from it, and shownName uses the address only when the display name is blank. Letters are
 * taken as whole graphemes, so a combining accent stays with its base.
 */
#include "Support/PageText.h"

#include "StewardKit/Text.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace steward::pagetext {
namespace {

// The first user-perceived character of a non-empty text.
QString firstCharacter(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

} // namespace

QString relativePhrase(const QDateTime& date, const QDateTime& now) {
    // Positive when the date lies ahead of now, which later chooses between "in" and "ago".
    const qint64 seconds = now.secsTo(date);
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    if (magnitude < 1) {
        return QStringLiteral("now");
    }
    struct Unit {
        const char* name;
        qint64 seconds;
    };
    // Ordered from largest to smallest, since the first unit that fits at least once wins. The
    // rest is dropped: 5400 seconds reads "1 hour". Months are 30 days and years 365, so 364 days
    // reads "12 months".
    static constexpr std::array<Unit, 7> kUnits{{{"year", 365 * 86400},
                                                 {"month", 30 * 86400},
                                                 {"week", 7 * 86400},
                                                 {"day", 86400},
                                                 {"hour", 3600},
                                                 {"minute", 60},
                                                 {"second", 1}}};
    for (const Unit& unit : kUnits) {
        const qint64 count = magnitude / unit.seconds;
        if (count < 1) {
            continue;
        }
        const QString amount = QString::number(count) + QLatin1Char(' ') +
                               QLatin1String(unit.name) +
                               (count == 1 ? QString() : QStringLiteral("s"));
        return seconds > 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
    }
    return QStringLiteral("now");
}

QString countdown(qint64 minutes) {
    if (minutes < 60) {
        return QString::number(minutes) + QLatin1Char('m');
    }
    // 125 minutes gives 125 / 60 = 2 and 125 % 60 = 5, so "2h 5m".
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) +
           QLatin1Char('m');
}

QString localPartOrEmpty(const QString& address) {
    // Empty pieces are skipped, so "@x.org" yields "x.org" rather than nothing.
    for (const QString& piece : address.split(QLatin1Char('@'))) {
        if (!piece.isEmpty()) {
            return piece;
        }
    }
    return {};
}

QString localPart(const QString& address) {
    const QString local = localPartOrEmpty(address);
    return local.isEmpty() ? address : local;
}

QString initials(const QString& text, QStringView separators) {
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            // Separators that touch or lead the text add no empty piece: "john..smith" gives
            // "john" and "smith", hence "JS".
            if (!piece.isEmpty()) {
                pieces.append(piece);
            }
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    if (pieces.isEmpty()) {
        return QStringLiteral("?");
    }
    QString result;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i) {
        result += firstCharacter(pieces[i]).toUpper();
    }
    return result;
}

QString emailInitials(const QString& address) {
    return initials(localPart(address));
}

QString capitalizedWords(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool atWordStart = true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which ends the loop; an empty text never
    // enters it.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        start = end;
        if (character.front().isSpace()) {
            result += character;
            atWordStart = true;
            continue;
        }
        // Only white space sets atWordStart again, so a letter after a dot or hyphen is
        // lower-cased.
        result += atWordStart ? character.toUpper() : character.toLower();
        atWordStart = false;
    }
    return result;
}

QString nameFromAddress(const QString& address) {
    return capitalizedWords(localPart(address));
}

std::optional<QString> shownName(const std::optional<QString>& displayName,
                                 const QString& address) {
    if (displayName) {
        const QString trimmed = trimmedAsciiSpacesAndTabs(*displayName);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    const QString name = nameFromAddress(address);
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // Line feeds and tabs are in the control category; U+2028 and U+2029 have categories of
        // their own, so they are tested separately.
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            return true;
        }
    }
    return false;
}

} // namespace steward::pagetext
