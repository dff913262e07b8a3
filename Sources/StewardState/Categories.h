#pragma once

// The blocked categories ("categories"): the installer writes the chosen
// names separated by commas and a line feed ("adult,social\n"); the service
// merges their lists and the app shows them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace steward::statefile {

// Every category there is, in the order they are shown; each has a list
// of its own ("adult.txt") in the lists folder.
inline constexpr std::array<std::string_view, 4> kKnownCategories{"adult", "gambling", "social",
                                                                  "fakenews"};

bool knownCategory(std::string_view name);

// A person's choice as setup hands it over: names separated by commas,
// empty ones skipped, read up to the first line break. Adult content is
// always blocked and comes first; a name named twice counts once. Nothing
// when a name isn't a known category.
std::optional<std::vector<std::string>> parseCategoryChoice(std::string_view text);

// The file's text for the categories.
std::string categoriesText(const std::vector<std::string>& categories);

// The known categories the file names, in its order, each once; commas and
// ASCII white space separate them, unknown names are passed over.
std::vector<std::string> parseCategories(std::string_view text);

// The categories for a sentence: "adult, social".
std::string categoriesSentence(const std::vector<std::string>& categories);

} // namespace steward::statefile
