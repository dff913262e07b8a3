#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Requests that need no administrator password: small text files dropped
// into the protection service's inbox folder, which the service takes up on
// its own.
namespace steward::inbox {

using Fields = QList<QPair<QString, QString>>;

// The request file's contents: "action=" line, one "key=value" line per field
// (line breaks removed from the value), then a "reason=" line when a non-empty
// reason is given (line breaks turned into spaces, cut to 400 user-perceived
// characters). Every line ends with a line feed.
QByteArray compose(const QString& action, const std::optional<QString>& reason,
                   const Fields& fields);

// Writes one request under a new upper-case UUID name. The file is written
// under a hidden temporary name first and renamed into place, so the service
// never reads half a request. Returns the request's name, or nothing when it
// could not be written.
std::optional<QString> post(const QString& inboxDir, const QByteArray& contents);

} // namespace steward::inbox
