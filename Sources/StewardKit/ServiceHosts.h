#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace steward {

// The names the protection service itself must reach: the backend that
// carries its alerts and the servers its lists come from. No block list, the
// user's own included, may take them away, or one added line would silence
// every alert and freeze the lists.

// The host of an address, lower case and without a trailing dot; empty for
// an address without a host or with a numeric one (an address needs no name
// lookup to be reached).
QString serviceHostOf(const QString& url);

// The hosts of the addresses in a list-sources file ("LIST ADDRESS" lines,
// "#" comments).
QStringList listSourceHosts(const QByteArray& sourcesConf);

// The first of `hosts` that a block of `domain` would take away: the domain
// itself or a name under it ("example.org" takes "lists.example.org"; a
// hosts block of "example.org" also takes "www.example.org").
std::optional<QString> blockedServiceHost(const QString& domain, const QStringList& hosts);
// The same test for one host, on UTF-8 bytes.
bool blocksHost(std::string_view domain, std::string_view host);

} // namespace steward
