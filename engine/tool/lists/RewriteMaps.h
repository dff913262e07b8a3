#pragma once

#include "network/ServiceHosts.h"
#include "state/State.h"

#include <QByteArray>
#include <QStringList>

#include <map>

namespace steward::engine {

// The two rewrite maps ("safesearch-map.txt", "youtube-restrict.txt") send a
// search engine's or the video site's host names to the address of its
// filtered service. A line names that service in its trailing comment:
//
//   www.google.com 216.239.38.120 2001:4860:4802:32::78 # forcesafesearch.google.com
//
// The daemon reads the host and the addresses and never the comment; the
// service looks the named service up and writes the addresses it gets.

// The services the map's lines name, in order, once each.
QStringList mapServices(const QByteArray& map);

// The map with the addresses of each line whose service was looked up: the
// first IPv4 address, and the first IPv6 address (none when the service
// answered that it has none; the line's own when that question went
// unanswered). Every other line, and every comment, is kept as it is.
QByteArray withAddresses(const QByteArray& map, const std::map<QString, HostAddresses>& found);

// rewrite-maps-refresh [--if-due]: the services of the installed maps looked up
// through the DNS servers the machine used before protection, and the maps
// rewritten with their addresses; a service no server answered keeps its
// last good addresses, and the service log says so. With --if-due nothing
// happens until a day after the last success or an hour after a failure.
// In a sandbox root only servers on loopback are asked: the servers it
// recorded are this machine's own.
int rewriteMapsRefresh(const Layout& layout, const QStringList& args);

// Under systemd the lookups leave root: the network unit looks the services
// up (lookUpRewriteServicesInto, as rewrite-maps-refresh --if-due decides
// when) and leaves what it found in its folder, "rewrite-addresses.txt": a
// line "SERVICE IPV4 [IPV6]" for each service a server gave an IPv4 address,
// the IPv6 part "-" when the service has none and left out when that
// question went unanswered. Each watchdog round (under the state lock) takes
// a new version in as data: read without following a link, only as a
// regular file of the unit's user, at most 64 KiB, and only when every line
// names a service of the installed maps with valid addresses.
void lookUpRewriteServicesInto(const Layout& layout, const QString& into);
void takeRewriteAddresses(const Layout& layout);

// The unit's file for what was found, and its reading (nothing when a line
// breaks the form).
QByteArray addressesText(const std::map<QString, HostAddresses>& found);
std::optional<std::map<QString, HostAddresses>> parseAddresses(const QByteArray& text,
                                                               const QStringList& services);

} // namespace steward::engine
