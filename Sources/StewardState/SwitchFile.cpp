/*
 * Turns a switch file's text into a bool and back; text of white space alone reads as off, as does
 * "ON".
 */
#include "StewardState/SwitchFile.h"

namespace steward::statefile {

bool switchOn(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return false;
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1) == "on";
}

std::string_view switchText(bool on) {
    return on ? "on\n" : "off\n";
}

} // namespace steward::statefile
