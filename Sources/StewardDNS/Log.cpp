#include "StewardDNS/Log.h"

#include <cerrno>
#include <unistd.h>

namespace steward::dns {

std::string logLine(std::time_t when, std::string_view message) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char stamp[32];
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
    std::string line;
    line.reserve(n + message.size() + 16);
    line.append(stamp, n);
    line.append(" steward-dns: ");
    line.append(message);
    line.push_back('\n');
    return line;
}

void writeStderr(std::string_view text) {
    // One write call per line; a short write (a full pipe) continues where
    // it stopped rather than losing the end of the line.
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void log(std::string_view message) {
    writeStderr(logLine(std::time(nullptr), message));
}

} // namespace steward::dns
