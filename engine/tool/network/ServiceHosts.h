#pragma once

#include "state/State.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace steward::engine {

// The names the service itself must reach (its backend and the servers of
// its lists), and how it reaches them without the machine's own name lookup:
// the hosts file and the filter are the user's to fill, so the relay and
// the list refresher ask the DNS servers the service keeps, the ones the
// machine used before protection ("dns-original.txt").

// The backend's host and each list source's host, lower case.
QStringList serviceHosts(const Layout& layout);

// dns-original RESOLV_CONF: the servers each network service used before
// protection, one "service<TAB>servers" line each, for the DNS daemon
// ("dns-original.txt").
int dnsOriginalCommand(const Layout& layout, const QStringList& args);

// The servers recorded in "dns-original.txt", in order, without repeats and
// without any that would lead back to the filter itself.
QStringList keptUpstreams(const Layout& layout);

// The addresses of `host` (A, then AAAA) as the first of `servers` that
// answers gives them, following aliases; empty when none answers with one.
QStringList lookUpThrough(const QString& host, const QStringList& servers, int timeoutMs = 2000);

// What one server answered for a host: its IPv4 addresses (never empty),
// and its IPv6 addresses when the server answered that question too (an
// empty list: the host has none).
struct HostAddresses {
    QStringList v4;
    std::optional<QStringList> v6;
};
// Each host asked of `servers` in order, all questions to one server at
// once: a host is taken from the first server that gives it an IPv4
// address; hosts no server gave one are left out.
std::map<QString, HostAddresses> lookUpEach(const QStringList& hosts, const QStringList& servers,
                                            int timeoutMs = 2000);

// curl's "--resolve" entry for an address ("host:port:addr,addr"), with the
// addresses from the kept servers; empty when the address needs no lookup
// (a numeric or loopback host) or none of them answered, so curl's own
// lookup is used. TLS still checks the certificate against the host name.
QString curlResolveEntry(const Layout& layout, const QString& url);

// Whether a DNS server answers a query at all (anything but SERVFAIL or
// silence): the probe that tells a resolver that forwards from one that has
// nowhere to forward to.
bool serverAnswers(const QString& server, std::uint16_t port, int timeoutMs);

// Checked once the filter answers on 127.0.0.1:53 and before the machine's
// DNS moves to it: a name outside the block lists must get through it
// whenever the servers the machine used so far answer at all. Throws Failure
// when it doesn't (the machine would lose every name but the blocked ones);
// returns whether it got through (false: nothing answers, as offline).
bool requireForwarding(const Layout& layout);

// After the machine's DNS moved to the filter: when names got through it
// before (`forwardedBefore`), they still must, within a few seconds (moving
// the DNS may take a local resolver away, as a network manager does with its
// own). Throws Failure when they don't.
void confirmForwarding(bool forwardedBefore);

} // namespace steward::engine
