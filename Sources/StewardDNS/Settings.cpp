/*
 * Parses the command line in one pass from left to right, gathering complaints as text for the
 * caller instead of failing. Values are stored as they come; only the port is checked before it is
 * stored, and the listen address is judged once the loop is done.
 */
#include "StewardDNS/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace steward::dns {
namespace {

// Writes port only on success, so a rejected value leaves the earlier setting in place.
bool readPort(const std::string& text, std::uint16_t& port) {
    if (text.empty())
        return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, so value never exceeds 655359 and cannot overflow however long
        // the text is.
        if (value > 65535)
            return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

Settings Settings::parse(const std::vector<std::string>& arguments, std::string& unknown) {
    Settings settings;
    for (size_t i = 1; i < arguments.size();) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--listen" || argument == "--port" ||
                                argument == "--dir" || argument == "--upstream";
        if (takesValue) {
            if (i + 1 >= arguments.size())
                break;
            const std::string& value = arguments[i + 1];
            // A valid --port is stored by readPort inside the condition, which then turns false
            // and matches nothing further down. Repeated options overwrite, except --upstream,
            // which accumulates.
            if (argument == "--listen")
                settings.listen = value;
            else if (argument == "--dir")
                settings.dir = value;
            else if (argument == "--port" && !readPort(value, settings.port))
                unknown += "ignored --port " + value + ": not a port number from 0 to 65535\n";
            else if (argument == "--upstream")
                settings.upstream.emplace_back(value, 53);
            i += 2;
        } else {
            if (argument == "--verbose")
                settings.verbose = true;
            else if (argument == "--help" || argument == "-h")
                settings.help = true;
            else if (argument == "--version")
                settings.version = true;
            else
                unknown += "unknown argument " + argument + "\n";
            i += 1;
        }
    }
    if (!isLoopback(settings.listen))
        unknown += "warning: --listen " + settings.listen +
                   " is not a loopback address: other machines may be able to use this resolver\n";
    return settings;
}

} // namespace steward::dns
