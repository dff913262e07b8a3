#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace steward::blockpage {

// The page every request to the block page gets: one HTML document with
// its style inline and nothing fetched from anywhere. `site` is the checked
// name of the blocked site; without one the page speaks of "this site".
std::string pageFor(const std::optional<std::string>& site);

// The Content-Security-Policy sent with the page: nothing may load or run,
// only the page's own style sheet (named by its hash) applies.
const std::string& contentSecurityPolicy();

inline constexpr std::string_view kPageTitle = "Blocked by Steward";

} // namespace steward::blockpage
