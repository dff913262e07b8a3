#include "StewardDNS/Settings.h"

namespace steward::dns {
namespace {

bool readPort(const std::string& text, std::uint16_t& port) {
    if (text.empty())
        return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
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
            if (argument == "--listen")
                settings.listen = value;
            else if (argument == "--dir")
                settings.dir = value;
            else if (argument == "--port")
                readPort(value, settings.port);
            else
                settings.upstream.emplace_back(value, 53);
            i += 2;
        } else {
            if (argument == "--verbose")
                settings.verbose = true;
            else
                unknown += "unknown argument " + argument + "\n";
            i += 1;
        }
    }
    return settings;
}

} // namespace steward::dns
