#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace steward::blockpage {

// The longest name DNS can carry, without its final dot.
inline constexpr std::size_t kMaxSiteName = 253;

// The site a browser named (in a TLS handshake's server name or an HTTP Host
// header), lower-cased, when it is a DNS host name: letters, digits and
// hyphens in dot-separated labels of 1 to 63 characters, none starting or
// ending with a hyphen, at most 253 characters, one final dot allowed.
// Address literals, wildcards, names with any other byte (a name in another
// script arrives as its "xn--" form) and over-long names give nothing.
std::optional<std::string> siteName(std::string_view text);

// The site named by a Host header: its name without the port.
std::optional<std::string> siteFromHost(std::string_view host);

} // namespace steward::blockpage
