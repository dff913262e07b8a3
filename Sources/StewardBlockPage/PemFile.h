#pragma once

#include <string>

namespace steward::blockpage {

// A certificate's or key's PEM file read whole: a regular file of at most
// 64 KiB, never through a link.
bool readPemFile(const std::string& path, std::string& text);

} // namespace steward::blockpage
