#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace steward::circletext {

// The account's avatar letters: from the shown name when there is one (split
// at spaces too), else from the e-mail; "?" when nothing is left.
QString accountInitials(const std::optional<QString>& shownName, const QString& email);

// A message's time: the locale's short date and short time, always both
// ("3/1/26, 3:07 PM"); under the C or POSIX locale "2026-03-01, 15:07".
QString messageTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale);
QString messageTime(const QDateTime& at);

// A site report's time: abbreviated date and short time ("Mar 1, 2026 at 3:07 PM");
// under the C or POSIX locale "2026-03-01 at 15:07".
QString reportTime(const QDateTime& at, const QTimeZone& zone, const QLocale& locale);
QString reportTime(const QDateTime& at);

} // namespace steward::circletext
