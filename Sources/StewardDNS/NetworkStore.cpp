/*
 * Turns plain files into stores that the discovery can query by key. A provider's open() reads its
 * sources, fills a MapStore with key and dictionary pairs and hands it over, so later lookups
 * touch no file and see one fixed state. One provider translates resolv.conf and the kernel's
 * route tables into the key layout the discovery expects; the other loads that layout directly
 * from JSON. makeSystemStore() picks between them from the environment.
 */
#include "StewardDNS/NetworkStore.h"

#include "StewardDNSCore/OriginalDNS.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace steward::dns {
namespace {

// An empty file gives an empty string and an unopenable one gives nothing. JsonFileProvider
// depends on that difference, while ResolvConfProvider treats both as empty text.
std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The whole key has to match, not just a part of it, and the order of the input is kept. A pattern
// that does not compile throws in the constructor and ends as an empty list.
std::vector<std::string> matchingKeys(const std::vector<std::string>& all,
                                      const std::string& pattern) {
    std::vector<std::string> found;
    try {
        const std::regex expression(pattern);
        for (const auto& key : all)
            if (std::regex_match(key, expression))
                found.push_back(key);
    } catch (const std::regex_error&) {
    }
    return found;
}

std::optional<std::string> first(const std::vector<std::string>& names) {
    return names.empty() ? std::nullopt : std::optional<std::string>(names.front());
}

class MapStore : public NetworkStore {
public:
    // A vector rather than a map, because keys() must report entries in the order they were added.
    std::vector<std::pair<std::string, StoreDictionary>> entries;

    // When a key occurs twice, the first entry wins.
    std::optional<StoreDictionary> copyValue(const std::string& key) override {
        for (const auto& [name, value] : entries)
            if (name == key)
                return value;
        return std::nullopt;
    }

    std::vector<std::string> keys(const std::string& pattern) override {
        std::vector<std::string> all;
        for (const auto& entry : entries)
            all.push_back(entry.first);
        return matchingKeys(all, pattern);
    }
};

class ResolvConfProvider : public NetworkStoreProvider {
public:
    explicit ResolvConfProvider(ResolvConfPaths paths) : paths(std::move(paths)) {}

    std::unique_ptr<NetworkStore> open(const std::string&) override {
        auto store = std::make_unique<MapStore>();
        // An unreadable route table is parsed as empty text, so it does not make open() fail.
        const auto v4 =
            first(OriginalDNS::ipv4DefaultRoutes(readWhole(paths.ipv4Routes).value_or("")));
        const auto v6 =
            first(OriginalDNS::ipv6DefaultRoutes(readWhole(paths.ipv6Routes).value_or("")));
        if (v4)
            store->entries.push_back({"State:/Network/Global/IPv4", {{"PrimaryService", *v4}}});
        if (v6)
            store->entries.push_back({"State:/Network/Global/IPv6", {{"PrimaryService", *v6}}});
        // The interface name serves as both service identifier and visible name: a PrimaryService
        // of eth0 leads to "Setup:/Network/Service/eth0", whose UserDefinedName is eth0 again.
        for (const auto& name : {v4, v6})
            if (name)
                store->entries.push_back(
                    {"Setup:/Network/Service/" + *name, {{"UserDefinedName", *name}}});

        // The switch below needs the stub to be the sole server; a list that names it beside
        // another is kept as it stands.
        auto servers = resolvConfServers(readWhole(paths.resolvConf).value_or(""));
        // With systemd-resolved, resolv.conf names only its local stub; the
        // servers it forwards to are in its own file.
        if (servers == std::vector<std::string>{"127.0.0.53"})
            servers = resolvConfServers(readWhole(paths.resolvedUpstreams).value_or(""));
        // Added even when no server was found, so the key exists with an empty list.
        store->entries.push_back({"State:/Network/Global/DNS", {{"ServerAddresses", servers}}});
        return store;
    }

private:
    ResolvConfPaths paths;
};

class JsonFileProvider : public NetworkStoreProvider {
public:
    explicit JsonFileProvider(std::string path) : path(std::move(path)) {}

    std::unique_ptr<NetworkStore> open(const std::string&) override {
        const auto text = readWhole(path);
        if (!text)
            return nullptr;
        // The last argument turns parse exceptions off, so malformed text comes back as a
        // discarded value. The ordered type keeps the file's key order for keys().
        const auto document = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (document.is_discarded() || !document.is_object())
            return nullptr;
        auto store = std::make_unique<MapStore>();
        for (const auto& [key, value] : document.items()) {
            if (!value.is_object())
                continue;
            StoreDictionary dictionary;
            for (const auto& [name, item] : value.items())
                dictionary[name] = toValue(item);
            store->entries.emplace_back(key, std::move(dictionary));
        }
        return store;
    }

private:
    // A list counts only if all its elements are strings: ["a", 5] becomes OtherValue as a whole,
    // while an empty array stays an empty list.
    static StoreValue toValue(const nlohmann::ordered_json& item) {
        if (item.is_string())
            return item.get<std::string>();
        if (item.is_array()) {
            std::vector<std::string> texts;
            for (const auto& element : item) {
                if (!element.is_string())
                    return OtherValue{};
                texts.push_back(element.get<std::string>());
            }
            return texts;
        }
        return OtherValue{};
    }

    std::string path;
};

} // namespace

std::vector<std::string> resolvConfServers(const std::string& text) {
    std::vector<std::string> servers;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto comment = line.find_first_of("#;");
        if (comment != std::string::npos)
            line.erase(comment);
        const auto words = splitWords(line);
        if (words.size() >= 2 && words[0] == "nameserver")
            servers.push_back(words[1]);
    }
    return servers;
}

std::unique_ptr<NetworkStoreProvider> makeResolvConfStore(ResolvConfPaths paths) {
    return std::make_unique<ResolvConfProvider>(std::move(paths));
}

std::unique_ptr<NetworkStoreProvider> makeJsonFileStore(std::string path) {
    return std::make_unique<JsonFileProvider>(std::move(path));
}

std::unique_ptr<NetworkStoreProvider> makeSystemStore() {
    // A variable that is set but empty counts as unset.
    const char* path = std::getenv("STEWARD_DNS_STORE");
    if (path != nullptr && *path != '\0')
        return makeJsonFileStore(path);
    return makeResolvConfStore();
}

} // namespace steward::dns
