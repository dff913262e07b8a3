#pragma once

#include <QDateTime>
#include <QString>

// Small pieces of wording the protection pages share.
namespace steward::pagetext {

// A moment relative to `now`, in the largest whole unit: "in 2 hours",
// "5 minutes ago", "in 1 day", "now" within a second.
QString relativePhrase(const QDateTime& date, const QDateTime& now);

// Whole minutes of a wait: "5m", "59m", "1h 0m", "25h 0m".
QString countdown(qint64 minutes);

// The part of an address before its at sign: the first non-empty piece
// between at signs, or the whole text when there is none.
QString localPart(const QString& address);
// Up to two upper-cased initials of a local part split at . + _ -; "?" when
// nothing is left.
QString initials(const QString& localPart);
// Each white-space-separated word with its first character upper-cased and
// the rest lower-cased ("JOHN.SMITH" reads "John.smith").
QString capitalizedWords(const QString& text);

// True when the text holds a character no address can carry: a control
// character (line breaks included) or a line or paragraph separator.
bool hasControlCharacters(const QString& text);

} // namespace steward::pagetext
