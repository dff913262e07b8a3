#include "Circle/CircleTexts.h"

#include "Support/PageText.h"

#include <QStringList>

namespace steward::circletext {

QString accountInitials(const std::optional<QString>& shownName, const QString& email) {
    return pagetext::initials(shownName.value_or(email), u" .+_-");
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
