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

QString messageTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime local = at.toTimeZone(zone);
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString messageTime(const QDateTime& at) {
    return messageTime(at, QTimeZone::systemTimeZone(), QLocale());
}

QString reportTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale) {
    const QDateTime local = at.toTimeZone(zone);
    if (locale.language() == QLocale::English) {
        return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) +
               QStringLiteral(" at ") + locale.toString(local.time(), QStringLiteral("h:mm AP"));
    }
    return locale.toString(local, QLocale::ShortFormat);
}

QString reportTime(const QDateTime& at) {
    return reportTime(at, QTimeZone::systemTimeZone(), QLocale());
}

} // namespace steward::circletext
