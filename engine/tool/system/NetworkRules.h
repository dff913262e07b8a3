#pragma once

// The network rules of the person's own programs: an nftables table of the
// service's own ("inet steward") in which the installing person's sockets
// (matched by their owner: the person's own uid or one they can become)
// reach DNS only at the filter on loopback, and reach none of the public
// encrypted-DNS servers on 443. The person is every id they can become
// without a password (state/PersonIds.h): a user namespace mapped to their
// subordinate ids runs as those. Root and every system service (the network
// unit, the relay, a network manager, a local resolver) are left alone.

#include "machine/SystemRecord.h"
#include "state/PersonIds.h"
#include "state/State.h"
#include "system/GuardedPart.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace steward::engine {

inline const QString kRulesTable = QStringLiteral("steward");

// What the rules are made of; every value is checked before it reaches the
// text.
struct NetworkRulesInput {
    uid_t uid = 0;
    // The other ids the person can become (their own may be among them).
    QList<IdRange> alsoUids;
    // Loopback addresses where the person's programs may ask for names: the
    // filter's, and the system resolver's stub when it forwards to the filter.
    QStringList dnsAddresses;
    // Addresses of the public encrypted-DNS servers.
    QStringList encryptedDns;
};

// The text `nft -f` takes: the table replaced whole in one transaction.
// Nothing when a value doesn't pass: root's uid or the filter's account
// (whose own forwarding the rules would cut) among the person's ids, or an
// address that isn't a
// plain IPv4 or IPv6 address (the DNS addresses must be loopback ones).
std::optional<QByteArray> networkRulesText(const NetworkRulesInput& input);

// "encrypted-dns.addresses": the last good addresses of each encrypted-DNS
// name, a line "NAME<tab>ADDRESS ADDRESS…" each. Lines that don't read are
// skipped; so are addresses that don't.
QMap<QString, QStringList> parseEncryptedDnsAddresses(const QByteArray& text);
QByteArray encryptedDnsAddressesText(const QMap<QString, QStringList>& addresses);

// The last good addresses, brought up to date with a round of lookups: a
// name that got addresses takes them, a name whose lookup failed keeps what
// it had, a name no longer listed goes.
QMap<QString, QStringList> mergeLookups(const QMap<QString, QStringList>& kept,
                                        const QStringList& names,
                                        const QMap<QString, QStringList>& found);

// Installation and update: the encrypted-DNS names looked up and the rules
// applied. A machine whose kernel (or system) can't take them goes on without
// them: the record says so and the service log says it once.
void setUpNetworkRules(const Layout& layout, SystemRecord& record);

// network-refresh: each listed encrypted-DNS name looked up through the DNS
// servers the machine used before protection, the addresses kept, and the
// rules applied again when they changed. Run by the watchdog every ten
// minutes, in the background.
int networkRefresh(const Layout& layout, const QStringList& args);

// The watchdog's part: the table as it was applied (a change or its
// removal puts it back, told as "dns-tamper"). The first round after the
// machine started applies it without telling anything: the kernel's rules
// don't outlive a restart.
GuardedPart networkRulesPart(const Layout& layout, const SystemRecord& record);
void resumeNetworkRulesAfterBoot(const Layout& layout, const SystemRecord& record);

// The watchdog's round, once the ids the person can become changed: the
// rules applied again for them, telling nothing.
void followPersonIds(const Layout& layout);

// The approved removal: the table taken away. Throws Failure.
void removeNetworkRules(const Layout& layout, const SystemRecord& record);

} // namespace steward::engine
