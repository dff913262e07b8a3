/*
 * Builds the forwarding table from the system's network settings, read through a store of keyed
 * dictionaries. The primary servers come from the first source that yields a usable address, with
 * the recorded file as both an early and a last source; per-domain servers are then gathered
 * separately. Addresses leading back to the daemon are dropped from each source, so a source
 * holding only those counts as empty and the search goes on.
 */
#include "StewardDNS/NetworkDNS.h"

#include "StewardDNSCore/OriginalDNS.h"
#include "StewardDNSCore/Unicode.h"
#include "StewardState/Names.h"

#include <fstream>
#include <sstream>

namespace steward::dns::NetworkDNS {
namespace {

// A missing entry, a missing key and a value of another type all give nothing, so callers need
// only one check.
std::optional<std::string> textOf(const std::optional<StoreDictionary>& entry,
                                  const std::string& key) {
    if (!entry)
        return std::nullopt;
    const auto found = entry->find(key);
    if (found == entry->end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second))
        return *text;
    return std::nullopt;
}

// The pointer leads into the entry's own storage and is valid only while that entry lives and is
// unchanged.
const std::vector<std::string>* textsOf(const std::optional<StoreDictionary>& entry,
                                        const std::string& key) {
    if (!entry)
        return nullptr;
    const auto found = entry->find(key);
    if (found == entry->end())
        return nullptr;
    return std::get_if<std::vector<std::string>>(&found->second);
}

// Keeps the given order and drops addresses that would send the daemon's queries to itself in a
// loop.
std::vector<Upstream> usable(const std::vector<std::string>& addresses, const Context& context) {
    std::vector<Upstream> kept;
    for (const auto& address : addresses)
        if (!pointsBackAtDaemon(address, 53, context.listen, context.port))
            kept.emplace_back(address, 53);
    return kept;
}

// Changes only A to Z and leaves other bytes alone, so it also suits a domain that is not valid
// UTF-8.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

std::vector<Upstream> servers(const std::optional<StoreDictionary>& entry, const Context& context) {
    const auto* addresses = textsOf(entry, "ServerAddresses");
    return addresses ? usable(*addresses, context) : std::vector<Upstream>{};
}

namespace {

// The text of "dns-original.txt"; a file that is not valid UTF-8 counts as
// absent, like every state file.
std::string originalText(const Context& context) {
    std::ifstream file(context.dir + "/" + std::string(statefile::kOriginalDns), std::ios::binary);
    std::ostringstream whole;
    whole << file.rdbuf();
    // A file that could not be opened leaves its stream failed, so a missing file ends up as empty
    // text too.
    if (!file || !isValidUtf8(whole.str()))
        return {};
    return whole.str();
}

} // namespace

std::vector<Upstream> originalManualDNS(const std::string& serviceName, const Context& context) {
    for (const auto& line : OriginalDNS::lines(originalText(context))) {
        // The first line for this service with a value other than "empty" decides, even if none of
        // its addresses is usable.
        if (line.name != serviceName || line.servers == "empty")
            continue;
        return usable(OriginalDNS::addresses(line), context);
    }
    return {};
}

// Takes the addresses of the whole record, whichever service they were noted for.
std::vector<Upstream> recordedDNS(const Context& context) {
    return usable(OriginalDNS::allAddresses(originalText(context)), context);
}

Upstreams read(NetworkStoreProvider& provider, const Context& context) {
    // Without a store the table is empty and the recorded servers are not tried; refreshUpstreams
    // then keeps a current table that has servers.
    const auto store = provider.open("steward-dns");
    if (!store)
        return {};
    Upstreams table;

    // The IPv4 primary service wins; IPv6 is asked only when IPv4 names none.
    auto primaryService = textOf(store->copyValue("State:/Network/Global/IPv4"), "PrimaryService");
    if (!primaryService)
        primaryService = textOf(store->copyValue("State:/Network/Global/IPv6"), "PrimaryService");
    if (primaryService) {
        const std::string setup = "Setup:/Network/Service/" + *primaryService;
        // The record is keyed by the service's display name, while the store is keyed by its
        // identifier, so the name is looked up first.
        if (const auto name = textOf(store->copyValue(setup), "UserDefinedName"))
            table.primary = originalManualDNS(*name, context);
        if (table.primary.empty())
            table.primary = servers(store->copyValue(setup + "/DNS"), context);
        // The State entry is read only when the Setup entry gave no usable server.
        if (table.primary.empty())
            table.primary = servers(
                store->copyValue("State:/Network/Service/" + *primaryService + "/DNS"), context);
    }
    if (table.primary.empty())
        table.primary = servers(store->copyValue("State:/Network/Global/DNS"), context);
    // The machine's own settings lead only back to the filter (they point at
    // it once protection is on), or there is no default route: the servers
    // the machine used before protection stay the upstream.
    if (table.primary.empty())
        table.primary = recordedDNS(context);

    for (const auto& key : store->keys("State:/Network/Service/.*/DNS")) {
        const auto entry = store->copyValue(key);
        const auto* domains = textsOf(entry, "SupplementalMatchDomains");
        if (!domains)
            continue;
        const auto scopedServers = servers(entry, context);
        // Skipping here means a domain never enters the table with an empty server list.
        if (scopedServers.empty())
            continue;
        // Domains are keyed in lower case, so "Corp.Example" is stored as "corp.example"; if two
        // services claim one domain, the later key replaces the earlier.
        for (const auto& domain : *domains)
            if (!domain.empty())
                table.scoped[isValidUtf8(domain) ? lowercased(domain) : lowerAscii(domain)] =
                    scopedServers;
    }
    return table;
}

} // namespace steward::dns::NetworkDNS
