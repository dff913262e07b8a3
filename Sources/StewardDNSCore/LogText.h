#pragma once

// Query names are chosen by whoever sends the query and may hold any bytes a
// label allows, line feeds and terminal escapes included. Everything written to
// the log from a query goes through here first.

#include <string>
#include <string_view>

namespace steward::dns {

// Control characters (U+0000-U+001F, U+007F, U+0080-U+009F) become "\DDD",
// the decimal value of each of their bytes; a backslash becomes "\\" so the
// escaping cannot be imitated. Everything else is kept as is.
std::string escapedForLog(std::string_view text);

} // namespace steward::dns
