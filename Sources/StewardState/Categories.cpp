/*
 * Turns blocked-category names from text to lists and back, with kKnownCategories as the one test
 * of a name. The two readers differ in strictness: parseCategoryChoice gives up on the first
 * unknown name and puts adult in by itself, while parseCategories drops unknown names and adds
 * nothing. Both keep the order of first mention, and what categoriesText writes parseCategories
 * can read back.
 */
#include "StewardState/Categories.h"

#include <algorithm>

namespace steward::statefile {
namespace {

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.cbegin(), names.cend(), name) != names.cend();
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += separator;
        }
        text += name;
    }
    return text;
}

} // namespace

bool knownCategory(std::string_view name) {
    return std::find(kKnownCategories.cbegin(), kKnownCategories.cend(), name) !=
           kKnownCategories.cend();
}

// "social,,adult,social" gives {"adult", "social"}: adult is there before the loop, so naming it
// again adds nothing. Empty text gives adult alone.
std::optional<std::vector<std::string>> parseCategoryChoice(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    std::vector<std::string> chosen{std::string(kKnownCategories[0])};
    std::size_t start = 0;
    // The bound includes text.size() so that the empty word after a trailing comma is still a
    // valid substr; start then passes the end and the loop stops.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) {
            continue;
        }
        if (!knownCategory(word)) {
            return std::nullopt;
        }
        if (!contains(chosen, word)) {
            chosen.emplace_back(word);
        }
    }
    return chosen;
}

std::string categoriesText(const std::vector<std::string>& categories) {
    return joined(categories, ",") + '\n';
}

// A file without a known name gives an empty list, with no adult put in.
std::vector<std::string> parseCategories(std::string_view text) {
    constexpr std::string_view separators = ", \t\n\r\v\f";
    std::vector<std::string> named;
    std::size_t start = text.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (knownCategory(word) && !contains(named, word)) {
            named.emplace_back(word);
        }
        start = text.find_first_not_of(separators, end);
    }
    return named;
}

std::string categoriesSentence(const std::vector<std::string>& categories) {
    return joined(categories, ", ");
}

} // namespace steward::statefile
