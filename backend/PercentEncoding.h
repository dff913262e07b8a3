// Percent-encoding for the texts the backend writes into URLs; header-only,
// so the tests build their requests with the same rule.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace backend {

// Every byte as "%XX" but ASCII letters, digits, "-", "_", "." and the
// characters in `alsoKept`.
inline std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' ||
            alsoKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

} // namespace backend
