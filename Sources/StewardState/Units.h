#pragma once

// The service's systemd units: the engine folder holds each with
// placeholders, @STATE@ (the state folder as installed), @ROOT@ (the
// sandbox root, "/" for the real system) and @INTERVAL@ (the watchdog's
// round, in seconds); the installer renders them into the folder systemd
// reads (Names.h: kSystemUnitsFolder under the root) and keeps a copy in
// the state folder's units folder.

#include <string>
#include <string_view>

namespace steward::statefile {

// The watchdog's round, in seconds.
inline constexpr int kWatchdogInterval = 5;

// A unit as installed: the pattern with its trailing line breaks taken off,
// the placeholders filled in ("%", the one character systemd reads as a
// specifier, doubled) and one line feed.
std::string renderUnitText(std::string_view pattern, std::string_view stateFolder,
                           std::string_view root);

} // namespace steward::statefile
