#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace steward::dns {

// One value of a store entry: a text, a list of texts, or anything else
// (kept as "other" so a key of the wrong type reads as absent).
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};
using StoreValue = std::variant<OtherValue, std::string, std::vector<std::string>>;
using StoreDictionary = std::map<std::string, StoreValue>;

// The system's dynamic network configuration, reached through the three
// operations the upstream discovery needs. An opened store is used for one
// discovery and then dropped.
class NetworkStore {
public:
    virtual ~NetworkStore() = default;
    virtual std::optional<StoreDictionary> copyValue(const std::string& key) = 0;
    // Keys matching the pattern (a whole-key regular expression), in the
    // store's own order.
    virtual std::vector<std::string> keys(const std::string& pattern) = 0;
};

class NetworkStoreProvider {
public:
    virtual ~NetworkStoreProvider() = default;
    // Nothing when the store cannot be opened.
    virtual std::unique_ptr<NetworkStore> open(const std::string& clientName) = 0;
};

// Linux: the global servers come from /etc/resolv.conf, or from
// systemd-resolved's upstream file when the resolver's local stub is all
// resolv.conf lists; the primary service is the interface of the default
// route, and its user-visible name is the interface name.
struct ResolvConfPaths {
    std::string resolvConf = "/etc/resolv.conf";
    std::string resolvedUpstreams = "/run/systemd/resolve/resolv.conf";
    std::string ipv4Routes = "/proc/net/route";
    std::string ipv6Routes = "/proc/net/ipv6_route";
};
std::unique_ptr<NetworkStoreProvider> makeResolvConfStore(ResolvConfPaths paths = {});

// A JSON file holding an object from key to an object of values, read afresh
// at every open; for tests and sandboxed runs that drive the discovery
// whole, split DNS included.
std::unique_ptr<NetworkStoreProvider> makeJsonFileStore(std::string path);

// The store chosen by STEWARD_DNS_STORE (a JSON file) when it is set,
// otherwise the Linux default.
std::unique_ptr<NetworkStoreProvider> makeSystemStore();

// The "nameserver" addresses of a resolv.conf text, in order.
std::vector<std::string> resolvConfServers(const std::string& text);

} // namespace steward::dns
