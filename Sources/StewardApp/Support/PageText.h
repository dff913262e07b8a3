#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Small pieces of wording the protection pages share.
namespace steward::pagetext {

// A moment relative to `now`, in the largest whole unit: "in 2 hours",
// "5 minutes ago", "in 1 day", "now" within a second.
QString relativePhrase(const QDateTime& date, const QDateTime& now);

// Whole minutes of a wait: "5m", "59m", "1h 0m", "25h 0m".
QString countdown(qint64 minutes);

// What an address holds before its at sign: the first non-empty run of text
// between at signs, or an empty text when there is none.
QString localPartOrEmpty(const QString& address);
// The local part, or the whole text when there is none.
QString localPart(const QString& address);
// Up to two upper-cased initials (each its first user-perceived character) of
// the words of a text split at any of `separators`; "?" when nothing is left.
QString initials(const QString& text, QStringView separators = u".+_-");
// The avatar letters of an e-mail address: the initials of its local part.
QString emailInitials(const QString& address);
// Each white-space-separated word with its first character upper-cased and
// the rest lower-cased ("JOHN.SMITH" reads "John.smith").
QString capitalizedWords(const QString& text);
// A person's name read from their address: its local part, each
// white-space-separated word capitalised ("john.smith@x.org" reads
// "John.smith").
QString nameFromAddress(const QString& address);
// The name a person is shown by, wherever the app shows it: their display
// name trimmed of spaces and tabs (its case kept) when that is not empty,
// else the name read from their address; nothing when that is empty too.
std::optional<QString> shownName(const std::optional<QString>& displayName, const QString& address);

// True when the text holds a character no address can carry: a control
// character (line breaks included) or a line or paragraph separator.
bool hasControlCharacters(const QString& text);

} // namespace steward::pagetext
