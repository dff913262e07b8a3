// The person's network rules: made from checked values, applied with nft
// from a file of the state folder, guarded by the watchdog.

#include "system/NetworkRules.h"

#include "lists/Lists.h"
#include "network/ServiceHosts.h"
#include "state/Owner.h"
#include "system/SystemParts.h"

#include <QFileInfo>
#include <QSet>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <vector>

namespace steward::engine {
namespace {

// Passed as the limit to both the server probes and the name lookups. Probes run one after
// another, so three silent servers can use up about 4500 ms before the lookup gives up.
constexpr int kLookupMs = 1500;

enum class Family { V4, V6 };

// What parseAddress makes of a text. Because the text is normalized, two spellings of one address
// compare equal, which the duplicate checks on plain strings depend on.
struct Address {
    Family family;
    QString text; // as inet_ntop writes it
    bool loopback;
    bool unusable; // unspecified, or an IPv4 address written as IPv6
};

// Tries IPv4, then IPv6, and prints the binary form back: "0:0:0:0:0:0:0:1" becomes "::1". The
// rules are built from this printed form, so input text doesn't reach nft as it was written.
std::optional<Address> parseAddress(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // 45 characters is the longest text form of an IPv6 address. Converting to Latin-1 replaces
    // characters it can't hold, so the comparison back turns such text away instead of parsing an
    // altered copy.
    if (text.isEmpty() || text.size() > 45 || QString::fromLatin1(bytes) != text) {
        return std::nullopt;
    }
    char shown[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) {
        inet_ntop(AF_INET, &v4, shown, sizeof shown);
        const quint32 host = ntohl(v4.s_addr);
        return Address{Family::V4, QString::fromLatin1(shown), (host >> 24) == 127,
                       (host >> 24) == 0};
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) {
        inet_ntop(AF_INET6, &v6, shown, sizeof shown);
        return Address{Family::V6, QString::fromLatin1(shown), IN6_IS_ADDR_LOOPBACK(&v6) != 0,
                       IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_V4MAPPED(&v6) ||
                           IN6_IS_ADDR_V4COMPAT(&v6)};
    }
    return std::nullopt;
}

// An empty list gives no line at all, so the set is declared without elements rather than with an
// empty pair of braces.
QByteArray elements(const QStringList& addresses) {
    return addresses.isEmpty()
               ? QByteArray()
               : "\t\telements = { " + addresses.join(QStringLiteral(", ")).toLatin1() + " }\n";
}

// The kernel draws a new id at each start, which tells whether rules applied earlier belong to the
// running kernel. An unreadable file gives an empty id.
QByteArray currentBoot() {
    return readMachineFile(QStringLiteral("/proc/sys/kernel/random/boot_id"))
        .value_or(QByteArray())
        .trimmed();
}

// The table as nft lists it; nothing when it isn't there.
std::optional<QByteArray> listedTable() {
    const auto listed = programs::run(
        QStringLiteral("nft"),
        {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), kRulesTable},
        true);
    // A run that fails for another reason counts as a missing table too, so the guard's check then
    // reports a difference.
    if (!listed.ok) {
        return std::nullopt;
    }
    return listed.output;
}

// What nft printed right after the rules were applied, with the boot it happened in. The rules
// file itself can't serve for comparison, since nft lists a table in its own format.
struct Listing {
    QByteArray boot;
    QByteArray table;
};

std::optional<Listing> keptListing(const Layout& layout) {
    const auto text = readOwn(layout.file(statefile::kNetworkRulesListing));
    if (!text || !text->startsWith("boot=")) {
        return std::nullopt;
    }
    const qsizetype end = text->indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    // For "boot=abc" and a line feed, the line feed is at 8: the boot id is the 3 bytes from 5,
    // and the table starts at 9. The table isn't trimmed, because it is later compared byte for
    // byte.
    return Listing{text->mid(5, end - 5), text->mid(end + 1)};
}

// Both conditions matter: the record says the rules were set up, and the layout is the running
// system. Without the second, work on a sandbox root would change the machine's own table.
bool applies(const SystemRecord& record, const Layout& layout) {
    return record.networkRules == QLatin1String("nftables") && SystemFiles::forLayout(layout).live;
}

// Writes the rules from what the state folder holds and hands them to nft.
// Throws Failure.
void applyRules(const Layout& layout, const SystemRecord& record) {
    QString why;
    const auto owner = installingOwner(layout, &why);
    if (!owner) {
        throw Failure(QStringLiteral("The installing person isn't recorded: %1").arg(why));
    }
    NetworkRulesInput input;
    input.uid = owner->uid;
    input.alsoUids = keptPersonIds(layout, owner->uid).uids;
    input.dnsAddresses = {QStringLiteral("127.0.0.1")};
    // On this route the person's programs ask the stub, so without this address the reject on port
    // 53 would cut off their name lookups.
    if (record.route == QLatin1String("resolved")) {
        // The system resolver's stub, which forwards to the filter.
        input.dnsAddresses.append(QStringLiteral("127.0.0.53"));
    }
    // Flattens the lists of all names into one; an address shared by two names is dropped later by
    // networkRulesText. With no file the sets stay empty, and only the rules for ports 53 and 853
    // have an effect.
    for (const QStringList& addresses : parseEncryptedDnsAddresses(
             readOwn(layout.file(statefile::kEncryptedDnsAddresses)).value_or(""))) {
        input.encryptedDns += addresses;
    }
    const auto text = networkRulesText(input);
    if (!text) {
        throw Failure(
            QStringLiteral("The person's programs (uid %1) can't be told from the service's own.")
                .arg(owner->uid));
    }
    const QString path = layout.file(statefile::kNetworkRules);
    // The file has to be in place before nft runs, since nft is given its path and not the text.
    writeAtomic(path, *text, 0600);
    const auto applied = programs::run(QStringLiteral("nft"), {QStringLiteral("-f"), path});
    if (!applied.ok) {
        throw Failure(printable(QStringLiteral("nft: %1").arg(applied.error), 300));
    }
    const auto listed = listedTable();
    if (!listed) {
        throw Failure(QStringLiteral("nft took the rules but doesn't list them."));
    }
    // Written last, so a failure further up leaves the former listing as the reference. The guard
    // compares its table part, and the resume after a boot compares its first line.
    writeAtomic(layout.file(statefile::kNetworkRulesListing),
                "boot=" + currentBoot() + '\n' + *listed, 0600);
}

// Each listed name looked up through the kept servers, side by side; empty
// when none of them answers at all (offline), so nothing is waited for.
QMap<QString, QStringList> lookUpEncryptedDns(const Layout& layout, const QStringList& names) {
    const QStringList servers = keptUpstreams(layout);
    bool anyAnswers = false;
    // One answering server is enough to go on; with no servers kept, the result is empty as well.
    for (const QString& server : servers) {
        if (serverAnswers(server, 53, kLookupMs)) {
            anyAnswers = true;
            break;
        }
    }
    QMap<QString, QStringList> found;
    if (!anyAnswers) {
        return found;
    }
    std::vector<std::future<QStringList>> lookups;
    lookups.reserve(size_t(names.size()));
    for (const QString& name : names) {
        // Each lookup gets its own thread and its own copies of the name and the server list, so
        // none depends on the loop variable.
        lookups.push_back(std::async(std::launch::async, [name, servers] {
            return lookUpThrough(name, servers, kLookupMs);
        }));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Waits for the lookups in the order of the names, which pairs each result with its name.
        // A name without addresses is left out, and mergeLookups takes that as a reason to keep
        // the old ones.
        QStringList addresses = lookups[size_t(i)].get();
        if (!addresses.isEmpty()) {
            found.insert(names[i], addresses);
        }
    }
    return found;
}

QStringList encryptedDnsNames(const Layout& layout) {
    return listDomains(readOwn(layout.file(statefile::kEncryptedDnsList)).value_or(""));
}

// The kept addresses brought up to date; true when they changed. Lookups
// run without the state lock; the caller holds it for the write.
bool storeLookups(const Layout& layout, const QStringList& names,
                  const QMap<QString, QStringList>& found) {
    const QByteArray before = readOwn(layout.file(statefile::kEncryptedDnsAddresses)).value_or("");
    const QByteArray after =
        encryptedDnsAddressesText(mergeLookups(parseEncryptedDnsAddresses(before), names, found));
    // Compares the written form. Names come out sorted, so their order in the list doesn't matter,
    // but the same addresses in another order count as a change and lead to a new write.
    if (after == before) {
        return false;
    }
    writeAtomic(layout.file(statefile::kEncryptedDnsAddresses), after);
    return true;
}

} // namespace

// Builds the whole nft script without touching the system. It returns nothing when an id or
// address makes the rules unfit to apply, and applyRules turns that into a Failure before writing
// the file.
std::optional<QByteArray> networkRulesText(const NetworkRulesInput& input) {
    const QList<IdRange> uids =
        joinedRanges(input.alsoUids + QList<IdRange>{IdRange{input.uid, input.uid}});
    for (const IdRange& r : uids) {
        // A range that contains root has to start at 0, so checking its first id is enough. The
        // filter's id can lie anywhere inside a range; if it were matched, the filter's own
        // queries to outside servers would be rejected.
        if (r.first == 0 || (r.first <= kFilterUid && kFilterUid <= r.last)) {
            return std::nullopt;
        }
    }
    if (input.dnsAddresses.isEmpty()) {
        return std::nullopt;
    }
    QStringList loopback;
    for (const QString& text : input.dnsAddresses) {
        const auto address = parseAddress(text);
        // The accept rules match with "ip daddr", which is IPv4 only, so even "::1" is refused
        // here.
        if (!address || address->family != Family::V4 || !address->loopback) {
            return std::nullopt;
        }
        if (!loopback.contains(address->text)) {
            loopback.append(address->text);
        }
    }
    QStringList v4;
    QStringList v6;
    for (const QString& text : input.encryptedDns) {
        const auto address = parseAddress(text);
        // One unreadable address refuses the whole text, unlike a loopback or unusable one, which
        // is only skipped.
        if (!address) {
            return std::nullopt;
        }
        // The block page answers on loopback: an encrypted-DNS name that an
        // upstream answers with a loopback address must not take it away.
        if (address->loopback || address->unusable) {
            continue;
        }
        QStringList& set = address->family == Family::V4 ? v4 : v6;
        if (!set.contains(address->text)) {
            set.append(address->text);
        }
    }
    // Sorted as text, not by number; the point is only that the same addresses give the same file
    // in whatever order they were looked up.
    v4.sort();
    v6.sort();
    QList<QByteArray> owners;
    for (const IdRange& r : uids) {
        // A single id is written as "1000", a wider range as "100000-165535".
        owners.append(QByteArray::number(r.first) +
                      (r.last == r.first ? QByteArray() : '-' + QByteArray::number(r.last)));
    }
    // One owner stands bare; several become a set, such as "{ 1000, 100000-165535 }".
    const QByteArray uid = owners.size() == 1 ? owners[0] : "{ " + owners.join(", ") + " }";
    // These addresses are accepted at the top of the person chain, ahead of the rejects for port
    // 53. The first matching verdict ends the evaluation, so in the other order the filter itself
    // would be out of reach.
    const QByteArray dns = "{ " + loopback.join(QStringLiteral(", ")).toLatin1() + " }";
    // The table is declared, deleted and declared again in one transaction:
    // whatever was there is replaced whole, or nothing changes. Only packets
    // of a socket the person owns go to their chain; the kernel's own (a
    // closing connection's last packets have no owner) pass as they are.
    return "# Written by Steward: the installing person's programs ask for names only\n"
           "# through the DNS filter. Removing protection takes this table away.\n"
           "table inet steward\n"
           "delete table inet steward\n"
           "table inet steward {\n"
           "\tset encrypted_dns_v4 {\n"
           "\t\ttype ipv4_addr\n"
           "\t\tflags interval\n" +
           elements(v4) +
           "\t}\n"
           "\tset encrypted_dns_v6 {\n"
           "\t\ttype ipv6_addr\n"
           "\t\tflags interval\n" +
           elements(v6) +
           "\t}\n"
           "\tchain output {\n"
           "\t\ttype filter hook output priority filter; policy accept;\n"
           "\t\tmeta skuid " +
           uid +
           " jump person\n"
           "\t}\n"
           "\tchain person {\n"
           "\t\tip daddr " +
           dns +
           " udp dport 53 accept\n"
           "\t\tip daddr " +
           dns +
           " tcp dport 53 accept\n"
           "\t\tudp dport { 53, 853 } reject\n"
           "\t\ttcp dport { 53, 853 } reject with tcp reset\n"
           "\t\tip daddr @encrypted_dns_v4 udp dport 443 reject\n"
           "\t\tip daddr @encrypted_dns_v4 tcp dport 443 reject with tcp reset\n"
           "\t\tip6 daddr @encrypted_dns_v6 udp dport 443 reject\n"
           "\t\tip6 daddr @encrypted_dns_v6 tcp dport 443 reject with tcp reset\n"
           "\t}\n"
           "}\n";
}

// Reads lines of a name, a tab and addresses parted by spaces. Bad lines and bad words are dropped
// one by one, so a damaged file still gives what can be read. Loopback addresses pass here and are
// left out only in networkRulesText.
QMap<QString, QStringList> parseEncryptedDnsAddresses(const QByteArray& text) {
    QMap<QString, QStringList> addresses;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Covers a line without a tab (-1) and one with an empty name (0), including the empty
        // piece after the last line feed.
        if (tab <= 0) {
            continue;
        }
        const QStringList names = listDomains(line.left(tab));
        // The name goes through the same parser as the list, and has to come out as exactly one
        // domain.
        if (names.size() != 1) {
            continue;
        }
        QStringList kept;
        for (const QByteArray& word : line.mid(tab + 1).split(' ')) {
            if (const auto address = parseAddress(QString::fromLatin1(word))) {
                kept.append(address->text);
            }
        }
        if (!kept.isEmpty()) {
            // When a name appears on two lines, the later one replaces the earlier.
            addresses.insert(names.first(), kept);
        }
    }
    return addresses;
}

// The map iterates in key order, so equal maps give equal bytes; storeLookups relies on this to
// detect a change.
QByteArray encryptedDnsAddressesText(const QMap<QString, QStringList>& addresses) {
    QByteArray text;
    for (auto it = addresses.begin(); it != addresses.end(); ++it) {
        text += it.key().toLatin1() + '\t' + it.value().join(QLatin1Char(' ')).toLatin1() + '\n';
    }
    return text;
}

// Goes by the current names, so a name taken off the list loses its addresses. With names a and b,
// a new result for a, and kept entries for a, b and c, the outcome is the new a, the old b and no
// c.
QMap<QString, QStringList> mergeLookups(const QMap<QString, QStringList>& kept,
                                        const QStringList& names,
                                        const QMap<QString, QStringList>& found) {
    QMap<QString, QStringList> merged;
    for (const QString& name : names) {
        QStringList addresses;
        for (const QString& text : found.value(name)) {
            const auto address = parseAddress(text);
            if (address && !addresses.contains(address->text)) {
                addresses.append(address->text);
            }
        }
        // Fresh addresses replace the kept ones instead of adding to them. The kept ones stay only
        // when the lookup gave nothing usable, so being offline doesn't empty the sets.
        if (addresses.isEmpty()) {
            addresses = kept.value(name);
        }
        if (!addresses.isEmpty()) {
            merged.insert(name, addresses);
        }
    }
    return merged;
}

void setUpNetworkRules(const Layout& layout, SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
    const QStringList names = encryptedDnsNames(layout);
    // Has to come before applyRules, which reads the addresses from the state folder and not from
    // this result.
    storeLookups(layout, names, lookUpEncryptedDns(layout, names));
    try {
        applyRules(layout, record);
        record.networkRules = QStringLiteral("nftables");
    } catch (const Failure& failure) {
        // A record that already says "none" keeps the log quiet, so repeated setups that fail
        // don't repeat the message.
        if (record.networkRules != QLatin1String("none")) {
            serviceLog(layout,
                       QStringLiteral("The network rules (nftables) couldn't be applied, so the "
                                      "person's programs can ask other DNS servers than the "
                                      "filter: %1")
                           .arg(QString::fromStdString(failure.what())));
        }
        record.networkRules = QStringLiteral("none");
    }
    // Reached after success and after a caught failure alike, so the record shows whether the
    // guard has a table to watch.
    record.write(layout);
}

int networkRefresh(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw Failure(QStringLiteral("usage: network-refresh"), 2);
    }
    // A sandbox root has no rules, and its servers aren't the service's to ask.
    if (!SystemFiles::forLayout(layout).live) {
        return 0;
    }
    const QStringList names = encryptedDnsNames(layout);
    // The lookups can take seconds, so they finish before the lock is taken and don't hold up
    // other users of the state.
    const QMap<QString, QStringList> found = lookUpEncryptedDns(layout, names);
    StateLock lock(layout.stateDir);
    // Read only under the lock, because protection may have been removed while the lookups ran;
    // the addresses must not be written back then.
    const auto record = SystemRecord::read(layout);
    if (!record || !isInstalled(layout)) {
        return 0;
    }
    // The order of the two conditions matters: the addresses are stored even where no rules apply,
    // and nft runs only when they changed.
    if (storeLookups(layout, names, found) && applies(*record, layout)) {
        try {
            applyRules(layout, *record);
        } catch (const Failure& failure) {
            // The watchdog's next round finds the table as it was and says so.
            serviceLog(layout, QStringLiteral("The network rules weren't brought up to date: %1")
                                   .arg(QString::fromStdString(failure.what())));
        }
    }
    return 0;
}

void resumeNetworkRulesAfterBoot(const Layout& layout, const SystemRecord& record) {
    if (!applies(record, layout)) {
        return;
    }
    const auto kept = keptListing(layout);
    // The kernel doesn't keep nftables rules across a restart. A matching id means they were
    // applied since this start, and later changes to them are left to the guard; a missing listing
    // leads to applying them.
    if (kept && kept->boot == currentBoot()) {
        return;
    }
    try {
        applyRules(layout, record);
    } catch (const Failure& failure) {
        serviceLog(layout, QStringLiteral("The network rules couldn't be applied after a start: %1")
                               .arg(QString::fromStdString(failure.what())));
    }
}

// Applies without comparing first: applyRules reads the person's ids afresh, and that is how new
// ranges get into the owner match.
void followPersonIds(const Layout& layout) {
    const auto record = SystemRecord::read(layout);
    if (!record || !applies(*record, layout)) {
        return;
    }
    try {
        applyRules(layout, *record);
    } catch (const Failure& failure) {
        // The guard's part finds the table as it was and says so.
        serviceLog(layout, QStringLiteral("The network rules weren't applied to the ids the "
                                          "person can become: %1")
                               .arg(QString::fromStdString(failure.what())));
    }
}

// Gives the watchdog a check and a repair. Both hold copies of the layout and the record, so they
// go by the record as it was when the part was made.
GuardedPart networkRulesPart(const Layout& layout, const SystemRecord& record) {
    return {QStringLiteral("network rules"),
            QStringLiteral("dns-tamper"),
            QStringLiteral("The network rules that keep the person's DNS to the filter were "
                           "changed or removed; they were put back."),
            QStringLiteral("The network rules that keep the person's DNS to the filter were "
                           "changed or removed and couldn't be put back."),
            [layout, record] {
                if (!applies(record, layout)) {
                    return true;
                }
                const auto kept = keptListing(layout);
                const auto listed = listedTable();
                // A missing listing or a missing table counts as changed. The repair stores a new
                // listing along with the rules, so the next check compares against what was just
                // applied.
                return kept && listed && kept->table == *listed;
            },
            [layout, record] { applyRules(layout, record); }};
}

void removeNetworkRules(const Layout& layout, const SystemRecord& record) {
    // The table is looked for first, since nft reports an error when told to delete one that isn't
    // there. The files below are removed even when no rules apply.
    if (applies(record, layout) && listedTable()) {
        mustRun(QStringLiteral("nft"), {QStringLiteral("delete"), QStringLiteral("table"),
                                        QStringLiteral("inet"), kRulesTable});
    }
    removeFile(layout.file(statefile::kNetworkRules));
    removeFile(layout.file(statefile::kNetworkRulesListing));
    removeFile(layout.file(statefile::kEncryptedDnsAddresses));
}

} // namespace steward::engine
