#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace steward {

// Turns typed text (or a line of the user's own block list) into a bare
// lower-case domain, or nothing when the text names no domain. The same text
// always gives the same domain: this is what is stored and reported.
std::optional<QString> normalizeDomain(const QString& text);

// Four decimal numbers from 0 to 255 joined by dots: an address, which a name
// list cannot block and the hosts file must not be given as a name.
bool isDottedQuad(const QString& token);

// The sites of a block list the user keeps, in file order: each line (LF or
// CRLF ended) through normalizeDomain. A line that names an address, or that
// the rule refuses, is left out and, when `dropped` is given, added to it;
// blank lines and comments are not.
QStringList blockListDomains(const QString& text, QStringList* dropped = nullptr);

} // namespace steward
