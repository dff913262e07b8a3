/*
 * Reads the options of an installation or an update into InstallOptions, and writes such options
 * out again as arguments. parseInstallOptions works in two passes: it first gathers names and
 * values into a map and settles the form, answering any mistake there with a usage refusal, and
 * only then checks the values one by one, the first bad one giving the message. installArguments
 * goes the other way without checking anything, so it relies on options that were already checked.
 */
#include "StewardState/InstallOptions.h"

#include "StewardState/Categories.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>

namespace steward::statefile {
namespace {

constexpr long kMostDelayHours = 8760;

// Digits alone are let through, so a sign or a space is refused. The limit of four characters
// comes before stoi and keeps it from throwing on a huge number: at most 9999 reaches the
// comparison, where 8761 fails and 8760 passes.
std::optional<int> delayHours(const std::string& text) {
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const int hours = std::stoi(text);
    return hours <= kMostDelayHours ? std::optional<int>(hours) : std::nullopt;
}

// Known names separated by single commas, no more names than there are
// categories.
std::optional<std::vector<std::string>> categoryList(const std::string& text) {
    std::size_t start = 0;
    std::size_t count = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string word = text.substr(start, end == std::string::npos ? end : end - start);
        // An empty word isn't a known category, so "adult,,social" and a trailing comma are
        // refused here, though parseCategoryChoice would skip them. The count takes in repeats: a
        // fifth name is refused even if it was named before.
        if (!knownCategory(word) || ++count > kKnownCategories.size()) {
            return std::nullopt;
        }
        if (end == std::string::npos) {
            // Every word is known by now, so this can't fail; it puts adult first and drops
            // repeats, "social,social" becoming {"adult", "social"}.
            return parseCategoryChoice(text);
        }
        start = end + 1;
    }
}

std::string categoriesRefused() {
    std::string names;
    for (std::size_t i = 0; i < kKnownCategories.size(); ++i) {
        // Built from the known names so the message follows the array: "adult, gambling, social or
        // fakenews".
        names += i == 0 ? "" : i + 1 == kKnownCategories.size() ? " or " : ", ";
        names += kKnownCategories[i];
    }
    return "The categories must be " + names + ", separated by commas.";
}

// The relay's server: https, or http on loopback; relay-setup checks it
// fully, this keeps anything odd off the run.
bool backendAddress(const std::string& url) {
    if (url.size() > 2000 || holdsControl(url) || url.find(' ') != std::string::npos) {
        return false;
    }
    return url.starts_with("https://") || url.starts_with("http://127.0.0.1") ||
           url.starts_with("http://localhost") || url.starts_with("http://[::1]");
}

bool publishableKey(const std::string& key) {
    if (key.empty() || key.size() > 4096) {
        return false;
    }
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

InstallOptionsRefusal usage() {
    return {true, {}};
}

InstallOptionsRefusal refused(std::string message) {
    return {false, std::move(message)};
}

} // namespace

bool cleanAbsolutePath(const std::string& path) {
    if (!path.starts_with('/') || path.size() > PATH_MAX || holdsControl(path)) {
        return false;
    }
    // Normalising works on the text alone and never looks at the disk, so symbolic links aren't
    // resolved. "/a//b" and "/a/../b" both come out changed and are refused; a trailing slash
    // survives, so "/a/" passes.
    return std::filesystem::path(path).lexically_normal().string() == path;
}

// The caller must pass the same update value the arguments were meant for: it decides which names
// are known, and an update given --delay gets a usage refusal.
std::variant<InstallOptions, InstallOptionsRefusal>
parseInstallOptions(const std::vector<std::string>& args, bool update) {
    static const std::vector<std::string> installValued{"--delay",         "--categories",
                                                        "--password-file", "--additions",
                                                        "--backend-url",   "--backend-key"};
    static const std::vector<std::string> updateValued{"--additions", "--backend-url",
                                                       "--backend-key"};
    const auto& valued = update ? updateValued : installValued;
    std::map<std::string, std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const bool flag = !update && name == "--remote";
        const bool takesValue = std::find(valued.cbegin(), valued.cend(), name) != valued.cend();
        // The map doubles as the record of names already seen. A name that takes a value must have
        // an argument after it, which is what makes the ++i below stay in range.
        if (given.count(name) || (!flag && (!takesValue || i + 1 >= args.size()))) {
            return usage();
        }
        // The next argument is the value whatever it looks like: in "--delay --remote" the delay
        // is "--remote", refused later as a number and never seen as a flag.
        given[name] = flag ? std::string() : args[++i];
    }
    // Equal counts mean that the password file and --remote were both given or both left out;
    // exactly one is needed. The server's address and key must instead match.
    if ((!update &&
         (!given.count("--delay") || given.count("--password-file") == given.count("--remote"))) ||
        given.count("--backend-url") != given.count("--backend-key")) {
        return usage();
    }

    InstallOptions options;
    options.update = update;
    if (!update) {
        const auto hours = delayHours(given.at("--delay"));
        if (!hours) {
            return refused("The waiting period must be a whole number of hours from 0 to 8760.");
        }
        options.delayHours = *hours;
        if (given.count("--categories")) {
            const auto categories = categoryList(given.at("--categories"));
            if (!categories) {
                return refused(categoriesRefused());
            }
            options.categories = *categories;
        }
        options.remote = given.count("--remote") > 0;
        if (!options.remote) {
            options.passwordFile = given.at("--password-file");
            if (!cleanAbsolutePath(options.passwordFile)) {
                return refused("The password file must be given by a clean absolute path.");
            }
        }
    }
    if (given.count("--additions")) {
        options.additions = given.at("--additions");
        // The last slash at position 0 means a file directly under the root, such as "/list.txt",
        // which is refused.
        if (!cleanAbsolutePath(options.additions) || options.additions.rfind('/') == 0) {
            return refused("The additions file must be given by a clean absolute path.");
        }
    }
    if (given.count("--backend-url")) {
        options.backendUrl = given.at("--backend-url");
        options.backendKey = given.at("--backend-key");
        if (!backendAddress(options.backendUrl) || !publishableKey(options.backendKey)) {
            return refused("The server's address or key isn't one the relay can use.");
        }
    }
    return options;
}

// A delay of 24 with the default categories gives "--delay 24 --categories adult". With neither
// remote nor a password file, parseInstallOptions would refuse the result until the caller adds
// one.
std::vector<std::string> installArguments(const InstallOptions& options) {
    std::vector<std::string> args;
    if (!options.update) {
        args.insert(args.end(), {"--delay", std::to_string(options.delayHours)});
        std::string categories;
        for (const std::string& name : options.categories) {
            categories += (categories.empty() ? "" : ",") + name;
        }
        args.insert(args.end(), {"--categories", categories});
        if (options.remote) {
            args.emplace_back("--remote");
        } else if (!options.passwordFile.empty()) {
            args.insert(args.end(), {"--password-file", options.passwordFile});
        }
    }
    if (!options.additions.empty()) {
        args.insert(args.end(), {"--additions", options.additions});
    }
    if (!options.backendUrl.empty()) {
        args.insert(args.end(),
                    {"--backend-url", options.backendUrl, "--backend-key", options.backendKey});
    }
    return args;
}

bool holdsControl(const std::string& text) {
    // The bytes must be unsigned: where char is signed, those of a UTF-8 letter would be negative,
    // fall below 0x20 and count as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace steward::statefile
