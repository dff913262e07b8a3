#pragma once

// The switch files ("adblock.state", "safesearch.state",
// "youtube-restricted.state", "ai-agents.state"): the service writes "on" or
// "off" and a line feed; steward-dns and the app read them.

#include <string_view>

namespace steward::statefile {

// On exactly when the text, without ASCII white space at either end, is
// "on"; anything else is off.
bool switchOn(std::string_view text);

// The file's text for the switch.
std::string_view switchText(bool on);

} // namespace steward::statefile
