/*
 * Picks the default-route interfaces out of the kernel's routing tables, writes them with the
 * resolver's servers as tab-separated lines, and reads such lines back. The two route readers
 * supply the interface names that text() joins with the servers; lines() splits the result again,
 * and addresses() and allAddresses() take the servers out of it. Nothing is kept between calls.
 */
#include "StewardDNSCore/OriginalDNS.h"

#include <algorithm>
#include <sstream>

namespace steward::dns::OriginalDNS {
namespace {

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> found;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

std::vector<std::string> ipv4DefaultRoutes(std::string_view procNetRoute) {
    std::vector<std::string> found;
    std::istringstream in{std::string(procNetRoute)};
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        const auto f = words(line);
        // Destination and mask must both be zero: a route to the lower half of the address space
        // also has a zero destination, but its mask is 80000000 in some byte order, not zero. The
        // size check comes first because f[7] is read.
        if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && f[0] != "lo")
            addOnce(found, f[0]);
    }
    return found;
}

std::vector<std::string> ipv6DefaultRoutes(std::string_view procNetIpv6Route) {
    std::vector<std::string> found;
    std::istringstream in{std::string(procNetIpv6Route)};
    for (std::string line; std::getline(in, line);) {
        // destination, its prefix length, source, its prefix length, next
        // hop, metric, references, use, flags, device
        const auto f = words(line);
        // This table has no title line, so its first line counts too. A prefix length of 00 is
        // what sets a default route apart from a narrower one that starts at zero.
        if (f.size() >= 10 && f[0] == std::string(32, '0') && f[1] == "00" && f[9] != "lo")
            addOnce(found, f[9]);
    }
    return found;
}

std::string text(const std::vector<std::string>& interfaces,
                 const std::vector<std::string>& servers) {
    std::string joined;
    for (const auto& server : servers)
        joined += (joined.empty() ? "" : " ") + server;
    std::vector<std::string> names;
    for (const auto& name : interfaces)
        addOnce(names, name);
    if (names.empty() && !joined.empty())
        names.emplace_back(kNoDefaultRoute);
    std::string out;
    // Every interface gets the same servers: eth0 and wlan0 with servers A and B give "eth0\tA
    // B\n" and "wlan0\tA B\n".
    for (const auto& name : names)
        out += name + '\t' + (joined.empty() ? std::string("empty") : joined) + '\n';
    return out;
}

std::vector<Line> lines(std::string_view text) {
    std::vector<Line> found;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line, '\n');) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            continue;
        found.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return found;
}

std::vector<std::string> addresses(const Line& line) {
    std::vector<std::string> found;
    if (line.servers == "empty")
        return found;
    std::istringstream in(line.servers);
    // Repeated spaces yield empty words, which are dropped.
    for (std::string word; std::getline(in, word, ' ');)
        if (!word.empty())
            found.push_back(word);
    return found;
}

std::vector<std::string> allAddresses(std::string_view text) {
    std::vector<std::string> found;
    for (const auto& line : lines(text))
        for (const auto& address : addresses(line))
            addOnce(found, address);
    return found;
}

} // namespace steward::dns::OriginalDNS
