#pragma once

#include <QString>

#include <optional>

namespace steward {

// Turns typed text (or a line of the user's own block list) into a bare
// lower-case domain, or nothing when the text names no domain. The same text
// always gives the same domain: this is what is stored and reported.
std::optional<QString> normalizeDomain(const QString& text);

} // namespace steward
