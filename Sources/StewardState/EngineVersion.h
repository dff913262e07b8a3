#pragma once

// The engine's version: a whole number, in the engine folder's "VERSION"
// and, as installed, in the state folder's "engine.version", each followed
// by a line feed.

#include <optional>
#include <string>
#include <string_view>

namespace steward::statefile {

// The file's text without spaces, tabs and line breaks: what names the
// version when it is a whole number.
std::string versionDigits(std::string_view text);

// The version the text names: at most 15 digits once spaces, tabs and line
// breaks are taken out (so any two compare without overflow); nothing for
// anything else.
std::optional<long long> parseEngineVersion(std::string_view text);

// The file's text for a version.
std::string engineVersionText(long long version);

} // namespace steward::statefile
