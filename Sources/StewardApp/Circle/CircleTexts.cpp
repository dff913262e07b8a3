#include "Circle/CircleTexts.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace steward::circletext {

namespace {

QString firstGraphemeUpper(const QString& piece) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    const qsizetype end = finder.toNextBoundary();
    return piece.left(end > 0 ? end : piece.size()).toUpper();
}

QString initialsOf(const QString& source, const QRegularExpression& separators) {
    const QStringList pieces = source.split(separators, Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i) {
        result += firstGraphemeUpper(pieces.at(i));
    }
    return result.isEmpty() ? QStringLiteral("?") : result;
}

} // namespace

QString emailInitials(const QString& address) {
    static const QRegularExpression separators(QStringLiteral("[.+_-]"));
    const QStringList parts = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return initialsOf(parts.isEmpty() ? address : parts.first(), separators);
}

QString accountInitials(const std::optional<QString>& shownName, const QString& email) {
    static const QRegularExpression separators(QStringLiteral("[ .+_-]"));
    return initialsOf(shownName.value_or(email), separators);
}

namespace {

// The C and POSIX locales name no short forms of their own worth showing (their
// time carries seconds, their date a month name); those read dates as numbers,
// year first, and times as hours and minutes on the 24-hour clock.
bool plainLocale(const QLocale& locale) {
    return locale.language() == QLocale::C;
}

QString shortTimeOfDay(const QTime& time, const QLocale& locale) {
    return plainLocale(locale) ? locale.toString(time, QStringLiteral("HH:mm"))
                               : locale.toString(time, QLocale::ShortFormat);
}

} // namespace

QString messageTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime local = at.toTimeZone(zone);
    const QString date = plainLocale(locale)
                             ? locale.toString(local.date(), QStringLiteral("yyyy-MM-dd"))
                             : locale.toString(local.date(), QLocale::ShortFormat);
    return date + QStringLiteral(", ") + shortTimeOfDay(local.time(), locale);
}

QString messageTime(const QDateTime& at) {
    return messageTime(at, QTimeZone::systemTimeZone(), QLocale::system());
}

QString reportTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime local = at.toTimeZone(zone);
    if (locale.language() == QLocale::English) {
        return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) +
               QStringLiteral(" at ") + locale.toString(local.time(), QStringLiteral("h:mm AP"));
    }
    if (plainLocale(locale)) {
        return locale.toString(local.date(), QStringLiteral("yyyy-MM-dd")) +
               QStringLiteral(" at ") + shortTimeOfDay(local.time(), locale);
    }
    return locale.toString(local, QLocale::ShortFormat);
}

QString reportTime(const QDateTime& at) {
    return reportTime(at, QTimeZone::systemTimeZone(), QLocale::system());
}

} // namespace steward::circletext
