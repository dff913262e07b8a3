// The person's network rules as text for nft, the kept addresses of the
// encrypted-DNS servers, and the mount tables the watchdog reads.

#include "InstalledService.h"

#include "system/BrowserPolicies.h"
#include "system/MountWatch.h"
#include "system/NetworkRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steward::engine;
using steward::test::messages;

namespace {

NetworkRulesInput input(uid_t uid, QStringList dns, QStringList encrypted) {
    NetworkRulesInput in;
    in.uid = uid;
    in.dnsAddresses = std::move(dns);
    in.encryptedDns = std::move(encrypted);
    return in;
}

NetworkRulesInput withRanges(uid_t uid, QList<IdRange> ranges) {
    NetworkRulesInput in = input(uid, {QStringLiteral("127.0.0.1")}, {});
    in.alsoUids = std::move(ranges);
    return in;
}

TEST(NetworkRulesText, IsTheWholeTableForTheOwner) {
    const auto text = networkRulesText(
        input(1000, {QStringLiteral("127.0.0.1")},
              {QStringLiteral("8.8.8.8"), QStringLiteral("2001:4860:4860::8888")}));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QByteArray("# Written by Steward: the installing person's programs ask for "
                                "names only\n"
                                "# through the DNS filter. Removing protection takes this table "
                                "away.\n"
                                "table inet steward\n"
                                "delete table inet steward\n"
                                "table inet steward {\n"
                                "\tset encrypted_dns_v4 {\n"
                                "\t\ttype ipv4_addr\n"
                                "\t\tflags interval\n"
                                "\t\telements = { 8.8.8.8 }\n"
                                "\t}\n"
                                "\tset encrypted_dns_v6 {\n"
                                "\t\ttype ipv6_addr\n"
                                "\t\tflags interval\n"
                                "\t\telements = { 2001:4860:4860::8888 }\n"
                                "\t}\n"
                                "\tchain output {\n"
                                "\t\ttype filter hook output priority filter; policy accept;\n"
                                "\t\tmeta skuid 1000 jump person\n"
                                "\t}\n"
                                "\tchain person {\n"
                                "\t\tip daddr { 127.0.0.1 } udp dport 53 accept\n"
                                "\t\tip daddr { 127.0.0.1 } tcp dport 53 accept\n"
                                "\t\tudp dport { 53, 853 } reject\n"
                                "\t\ttcp dport { 53, 853 } reject with tcp reset\n"
                                "\t\tip daddr @encrypted_dns_v4 udp dport 443 reject\n"
                                "\t\tip daddr @encrypted_dns_v4 tcp dport 443 reject with tcp "
                                "reset\n"
                                "\t\tip6 daddr @encrypted_dns_v6 udp dport 443 reject\n"
                                "\t\tip6 daddr @encrypted_dns_v6 tcp dport 443 reject with tcp "
                                "reset\n"
                                "\t}\n"
                                "}\n"));
}

struct RulesCase {
    const char* name;
    NetworkRulesInput in;
    bool made;
    QList<QByteArray> holds; // lines the text must hold
    QList<QByteArray> lacks; // and must not
};
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

class NetworkRulesCases : public ::testing::TestWithParam<RulesCase> {};

TEST_P(NetworkRulesCases, TakeOnlyCheckedValues) {
    const RulesCase& c = GetParam();
    const auto text = networkRulesText(c.in);
    ASSERT_EQ(bool(text), c.made);
    if (!text) {
        return;
    }
    for (const QByteArray& line : c.holds) {
        EXPECT_TRUE(text->contains(line)) << line.constData() << "\n" << text->constData();
    }
    for (const QByteArray& line : c.lacks) {
        EXPECT_FALSE(text->contains(line)) << line.constData() << "\n" << text->constData();
    }
}

const QStringList kFilter = {QStringLiteral("127.0.0.1")};

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkRulesCases,
    ::testing::Values(
        RulesCase{"RootIsNeverMatched", input(0, kFilter, {}), false, {}, {}},
        // Where the filter runs as nobody, rules for nobody would cut its
        // own forwarding.
        RulesCase{"NorTheFiltersAccount", input(65534, kFilter, {}), false, {}, {}},
        RulesCase{"DnsNeedsAnAddress", input(1000, {}, {}), false, {}, {}},
        RulesCase{
            "DnsOnlyOnLoopback", input(1000, {QStringLiteral("192.0.2.53")}, {}), false, {}, {}},
        RulesCase{"NoWordsForAnAddress",
                  input(1000, kFilter, {QStringLiteral("8.8.8.8 } ; flush ruleset")}),
                  false,
                  {},
                  {}},
        RulesCase{"NoLineBreakInAnAddress",
                  input(1000, kFilter, {QStringLiteral("8.8.8.8\n")}),
                  false,
                  {},
                  {}},
        RulesCase{"NoName", input(1000, kFilter, {QStringLiteral("dns.google")}), false, {}, {}},
        RulesCase{"ResolverStubBesideTheFilter",
                  input(1001, {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.53")}, {}),
                  true,
                  {"meta skuid 1001 jump person",
                   "ip daddr { 127.0.0.1, 127.0.0.53 } udp dport 53 accept"},
                  {"elements"}},
        RulesCase{"AddressesWrittenOnceInOneForm",
                  input(1000, kFilter,
                        {QStringLiteral("9.9.9.9"), QStringLiteral("1.1.1.1"),
                         QStringLiteral("9.9.9.9"), QStringLiteral("2606:4700:4700:0:0:0:0:1111"),
                         QStringLiteral("2606:4700:4700::1111")}),
                  true,
                  {"elements = { 1.1.1.1, 9.9.9.9 }", "elements = { 2606:4700:4700::1111 }"},
                  {}},
        // The block page answers on loopback: a filtering upstream's
        // answer for an encrypted-DNS name must not cut it off.
        RulesCase{"LoopbackAndUnspecifiedLeftOut",
                  input(1000, kFilter,
                        {QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0"),
                         QStringLiteral("::1"), QStringLiteral("::"),
                         QStringLiteral("::ffff:8.8.8.8"), QStringLiteral("8.8.4.4")}),
                  true,
                  {"elements = { 8.8.4.4 }"},
                  {"::", "127.0.0.1 }\n\t}"}},
        // The ids the person can become are matched with their own, as one
        // set; an id of theirs given twice is written once.
        RulesCase{"TheSubordinateIdsToo",
                  withRanges(1000, {{165536, 231071}, {100000, 165535}, {1000, 1000}}),
                  true,
                  {"meta skuid { 1000, 100000-231071 } jump person"},
                  {}},
        RulesCase{"NoRangeTakingInRoot", withRanges(1000, {{0, 65535}}), false, {}, {}},
        RulesCase{"NoRangeTakingInTheFiltersAccount",
                  withRanges(1000, {{60000, 70000}}),
                  false,
                  {},
                  {}}));

TEST(EncryptedDnsAddresses, ReadBackWhatWasWritten) {
    QMap<QString, QStringList> addresses;
    addresses.insert(QStringLiteral("dns.google"),
                     {QStringLiteral("8.8.8.8"), QStringLiteral("2001:4860:4860::8888")});
    addresses.insert(QStringLiteral("cloudflare-dns.com"), {QStringLiteral("104.16.248.249")});
    EXPECT_EQ(parseEncryptedDnsAddresses(encryptedDnsAddressesText(addresses)), addresses);
    EXPECT_EQ(encryptedDnsAddressesText(addresses),
              QByteArray("cloudflare-dns.com\t104.16.248.249\n"
                         "dns.google\t8.8.8.8 2001:4860:4860::8888\n"));
}

TEST(EncryptedDnsAddresses, SkipWhatDoesNotRead) {
    const auto parsed = parseEncryptedDnsAddresses("dns.google\t8.8.8.8 nonsense 8.8.4.4\n"
                                                   "no-tab 1.1.1.1\n"
                                                   "\t1.1.1.1\n"
                                                   "only.words\tnot an address\n"
                                                   "two names\t1.1.1.1\n");
    QMap<QString, QStringList> expected;
    expected.insert(QStringLiteral("dns.google"),
                    {QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")});
    EXPECT_EQ(parsed, expected);
}

TEST(EncryptedDnsAddresses, KeepTheLastGoodAnswerOfAFailedLookup) {
    QMap<QString, QStringList> kept;
    kept.insert(QStringLiteral("dns.google"), {QStringLiteral("8.8.8.8")});
    kept.insert(QStringLiteral("dns.quad9.net"), {QStringLiteral("9.9.9.9")});
    kept.insert(QStringLiteral("gone.example"), {QStringLiteral("192.0.2.9")});
    QMap<QString, QStringList> found;
    found.insert(QStringLiteral("dns.quad9.net"),
                 {QStringLiteral("149.112.112.112"), QStringLiteral("149.112.112.112")});
    found.insert(QStringLiteral("new.example"), {QStringLiteral("192.0.2.10")});
    const QStringList names = {QStringLiteral("dns.google"), QStringLiteral("dns.quad9.net"),
                               QStringLiteral("new.example"), QStringLiteral("silent.example")};

    QMap<QString, QStringList> expected;
    expected.insert(QStringLiteral("dns.google"), {QStringLiteral("8.8.8.8")}); // lookup failed
    expected.insert(QStringLiteral("dns.quad9.net"), {QStringLiteral("149.112.112.112")});
    expected.insert(QStringLiteral("new.example"), {QStringLiteral("192.0.2.10")});
    EXPECT_EQ(mergeLookups(kept, names, found), expected); // gone.example is no longer listed
    // Offline: nothing found, everything kept.
    kept.remove(QStringLiteral("gone.example"));
    EXPECT_EQ(mergeLookups(kept, names, {}), kept);
}

TEST(MountInfo, ReadsTheKernelsLines) {
    const auto entries = parseMountInfo(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /etc rw master:3 shared:7 - overlay overlay rw,lowerdir=/etc\n"
        "31 30 8:1 /home/p/my\\040resolv.conf /etc/resolv.conf rw - ext4 /dev/sda1 rw\n"
        "32 22 0:40 / /tmp rw - tmpfs tmpfs rw\n"
        "\n"
        "33 22 0:41 / /short rw tmpfs\n"               // no separator
        "x 22 0:41 / /x rw - tmpfs tmpfs rw\n"         // no number
        "34 22 041 / /y rw - tmpfs tmpfs rw\n"         // no device
        "35 22 0:41 relative /z rw - tmpfs tmpfs rw\n" // no root
        "36 22 0:41 / /w rw -\n");                     // no type
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].id, "22");
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(entries[1].fsType, QStringLiteral("overlay"));
    EXPECT_EQ(entries[1].device, "0:25");
    EXPECT_EQ(entries[2].root, QStringLiteral("/home/p/my resolv.conf"));
    EXPECT_EQ(entries[2].mountPoint, QStringLiteral("/etc/resolv.conf"));
    EXPECT_EQ(entries[3].mountPoint, QStringLiteral("/tmp"));
}

struct HidingCase {
    const char* name;
    QByteArray theirs;
    QList<QPair<QByteArray, QString>> found;
};
void PrintTo(const HidingCase& c, std::ostream* os) {
    *os << c.name;
}

class HidingMounts : public ::testing::TestWithParam<HidingCase> {};

// The machine's own table: /etc is an overlay and the hosts file a bind
// mount, as in a container.
const QByteArray kMachine = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "30 22 0:25 / /etc rw - overlay overlay rw\n"
                            "31 30 8:1 /srv/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n";
const std::vector<WatchedPath> kWatched = {
    {QStringLiteral("/etc/resolv.conf"), false},
    {QStringLiteral("/etc/hosts"), false},
    {QStringLiteral("/etc/firefox/policies"), true},
    {QStringLiteral("/etc/chromium/policies/managed"), true},
};

TEST_P(HidingMounts, AreThoseOverAWatchedPathTheMachineLacks) {
    const HidingCase& c = GetParam();
    QList<QPair<QByteArray, QString>> found;
    for (const HidingMount& m :
         hidingMounts(parseMountInfo(kMachine), parseMountInfo(c.theirs), kWatched)) {
        found.append({m.id, m.watched});
    }
    EXPECT_EQ(found, c.found);
}

// A copy of the machine's table as a new namespace gets it: new ids, the
// same mounts.
const QByteArray kCopy = "50 49 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "51 50 0:25 / /etc rw - overlay overlay rw\n"
                         "52 51 8:1 /srv/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HidingMounts,
    ::testing::Values(
        HidingCase{"TheMachinesOwnMountsCopied", kCopy, {}},
        HidingCase{"ResolvConfBound",
                   kCopy + "60 51 8:1 /home/p/resolv.conf /etc/resolv.conf rw - ext4 /dev/sda1 "
                           "rw\n",
                   {{"60", QStringLiteral("/etc/resolv.conf")}}},
        HidingCase{"HostsBoundAgainFromElsewhere",
                   kCopy + "61 52 8:1 /home/p/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n",
                   {{"61", QStringLiteral("/etc/hosts")}}},
        HidingCase{"PolicyFolderEmptied",
                   kCopy + "62 51 0:50 / /etc/chromium/policies/managed rw - tmpfs tmpfs rw\n",
                   {{"62", QStringLiteral("/etc/chromium/policies/managed")}}},
        HidingCase{"AFolderAboveAPolicyFolder",
                   kCopy + "63 51 0:51 / /etc/firefox rw - tmpfs tmpfs rw\n",
                   {{"63", QStringLiteral("/etc/firefox/policies")}}},
        HidingCase{"AFileInsideAPolicyFolder",
                   kCopy + "64 51 8:1 /home/p/empty.json "
                           "/etc/firefox/policies/policies.json rw - ext4 /dev/sda1 rw\n",
                   {{"64", QStringLiteral("/etc/firefox/policies")}}},
        HidingCase{"AllOfEtc",
                   kCopy + "65 50 0:52 / /etc rw - tmpfs tmpfs rw\n",
                   {{"65", QStringLiteral("/etc/resolv.conf")},
                    {"65", QStringLiteral("/etc/hosts")},
                    {"65", QStringLiteral("/etc/firefox/policies")},
                    {"65", QStringLiteral("/etc/chromium/policies/managed")}}},
        HidingCase{"NeighboursAreNotCovered",
                   kCopy + "66 51 0:53 / /etc/hosts.d rw - tmpfs tmpfs rw\n"
                           "67 51 0:54 / /etc/firefox/policies-old rw - tmpfs tmpfs rw\n"
                           "68 50 0:55 / /home/p/etc rw - tmpfs tmpfs rw\n",
                   {}},
        // A read-only view of a folder is the folder itself.
        HidingCase{"AFolderBoundOverItself",
                   kCopy + "69 51 0:25 /firefox /etc/firefox ro - overlay overlay rw\n"
                           "70 50 8:1 /srv /srv ro - ext4 /dev/sda1 rw\n"
                           "71 51 8:1 /srv/hosts /etc/hosts ro - ext4 /dev/sda1 rw\n",
                   {}},
        // A sandbox of its own (Flatpak, Snap, a container) binds files of
        // its own everywhere; none of them is the machine's.
        HidingCase{"ARootOfTheirOwn",
                   "80 79 0:60 / / rw - tmpfs tmpfs rw\n"
                   "81 80 0:61 / /etc rw - tmpfs tmpfs rw\n"
                   "82 81 8:1 /srv/resolv.conf /etc/resolv.conf rw - ext4 /dev/sda1 rw\n",
                   {}},
        HidingCase{
            "NoRootAtAll", "83 1 8:1 /home/p/r /etc/resolv.conf rw - ext4 /dev/sda1 rw\n", {}}));

// ---- the mount table read as a stream ---------------------------------------

// A table file padded as a person can pad theirs: the machine's mounts, then
// `stacked` tmpfs mounts on one path of `depth` long folder names, then
// `tail` (a mount hiding something, or nothing).
QString paddedTable(const QTemporaryDir& dir, int stacked, int depth, const QByteArray& tail) {
    QByteArray longPath = "/home/p";
    for (int i = 0; i < depth; ++i) {
        longPath += '/' + QByteArray(200, 'd');
    }
    const QString path = dir.filePath(QStringLiteral("mountinfo"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCopy);
    for (int i = 0; i < stacked; ++i) {
        file.write(QByteArray::number(100 + i) + ' ' + QByteArray::number(i == 0 ? 50 : 99 + i) +
                   " 0:" + QByteArray::number(100 + i) + " / " + longPath +
                   " rw,relatime - tmpfs tmpfs rw\n");
    }
    file.write(tail);
    return path;
}

// The bound a round reads a table within.
constexpr qint64 kTableBound = 8 * 1024 * 1024;

const QByteArray kHidingPolicies = "9000 51 0:9000 / /etc/firefox/policies rw - tmpfs tmpfs rw";

TEST(MountTableStream, SeesAMountBehindMoreThanFourMebibytes) {
    QTemporaryDir dir;
    // 1,500 lines of over 4 KiB each: a table of about 6 MiB, its last line
    // without a line feed.
    const QString path = paddedTable(dir, 1500, 20, kHidingPolicies);
    ASSERT_GT(QFileInfo(path).size(), 4 * 1024 * 1024);
    const MountTable table = readMountTable(path, kWatched, kTableBound);
    ASSERT_EQ(table.read, MountTable::Read::whole);
    EXPECT_EQ(table.bytesRead, QFileInfo(path).size());
    // Only the root and what covers a watched path are kept.
    ASSERT_EQ(table.kept.size(), 4U);
    EXPECT_EQ(table.kept[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(table.kept[3].id, "9000");
    // One line and a few mounts, whatever the table's length.
    EXPECT_LT(table.mostHeld, 64 * 1024);
    QList<QPair<QByteArray, QString>> found;
    for (const HidingMount& m : hidingMounts(parseMountInfo(kMachine), table.kept, kWatched)) {
        found.append({m.id, m.watched});
    }
    EXPECT_EQ(found, (QList<QPair<QByteArray, QString>>{
                         {"9000", QStringLiteral("/etc/firefox/policies")}}));
}

// A table's bound is bytes, so what it reads is the same on any machine.
TEST(MountTableStream, AReadStopsOneBytePastItsBound) {
    QTemporaryDir dir;
    const QString path = paddedTable(dir, 1500, 20, kHidingPolicies);
    const qint64 size = QFileInfo(path).size();
    const MountTable exact = readMountTable(path, kWatched, size);
    EXPECT_EQ(exact.read, MountTable::Read::whole);
    EXPECT_EQ(exact.bytesRead, size);
    const MountTable over = readMountTable(path, kWatched, size - 1);
    EXPECT_EQ(over.read, MountTable::Read::tooLarge);
    EXPECT_EQ(over.bytesRead, size);
    const MountTable small = readMountTable(path, kWatched, 100 * 1024);
    EXPECT_EQ(small.read, MountTable::Read::tooLarge);
    EXPECT_EQ(small.bytesRead, 100 * 1024 + 1);
}

TEST(MountTableStream, RefusesToHoldMoreThanItsBounds) {
    QTemporaryDir dir;
    // Mounts stacked on a policy folder itself are kept, up to a bound.
    QByteArray stackedOnPolicies;
    for (int i = 0; i < 10000; ++i) {
        stackedOnPolicies += QByteArray::number(10000 + i) +
                             " 51 0:77 / /etc/firefox/policies rw - tmpfs tmpfs rw\n";
    }
    const MountTable stacked =
        readMountTable(paddedTable(dir, 0, 0, stackedOnPolicies), kWatched, kTableBound);
    EXPECT_EQ(stacked.read, MountTable::Read::tooLarge);
    EXPECT_LT(stacked.mostHeld, 512 * 1024);
    // One line longer than any the kernel writes for the machine's own mounts.
    const QByteArray endless = "200 51 0:78 / /home/p/" + QByteArray(300 * 1024, 'x') +
                               " rw - tmpfs tmpfs rw\n" + kHidingPolicies + '\n';
    const MountTable longLine =
        readMountTable(paddedTable(dir, 0, 0, endless), kWatched, kTableBound);
    EXPECT_EQ(longLine.read, MountTable::Read::tooLarge);
    EXPECT_LT(longLine.mostHeld, 512 * 1024);
    // A table that isn't there.
    EXPECT_EQ(readMountTable(dir.filePath(QStringLiteral("none")), kWatched, kTableBound).read,
              MountTable::Read::failed);
}

// ---- a round over the person's processes ------------------------------------

// A machine in a temporary root: its owner.conf naming uid 1000, and a
// folder shaped as /proc whose process 1 is in the machine's namespace.
class FakeMachine {
public:
    FakeMachine() {
        EXPECT_TRUE(QDir().mkpath(box.stateDir()));
        Sandbox::write(box.state(QStringLiteral("owner.conf")),
                       "uid=1000\nfolder=" + QFile::encodeName(box.home()) + '\n');
        process(1, 0, machine());
    }

    QByteArray machine() const { return "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"; }
    // A namespace's own table: a copy of the machine's with ids from `first`,
    // `pad` long mounts, then whatever `tail` holds.
    static QByteArray privateTable(int first, int pad = 0, const QByteArray& tail = {}) {
        QByteArray table = QByteArray::number(first) + " 21 8:1 / / rw - ext4 /dev/sda1 rw\n";
        const QByteArray longPath = "/home/p/" + QByteArray(4000, 'd');
        for (int i = 0; i < pad; ++i) {
            table += QByteArray::number(first + 1 + i) + ' ' + QByteArray::number(first) +
                     " 0:99 / " + longPath + " rw - tmpfs tmpfs rw\n";
        }
        return table + tail;
    }
    // A mount over the first Chromium policy folder.
    QByteArray hidingPolicies(int id) const {
        return QByteArray::number(id) + " 22 0:" + QByteArray::number(id) + " / " +
               QFile::encodeName(chromiumPolicyFolders(layout())[0]) + " rw - tmpfs tmpfs rw\n";
    }

    void process(int pid, uint uid, const QByteArray& table) {
        const QString dir = proc.filePath(QString::number(pid));
        ASSERT_TRUE(QDir().mkpath(dir));
        Sandbox::write(dir + QStringLiteral("/status"), "Name:\tsh\nUid:\t" +
                                                            QByteArray::number(uid) + '\t' +
                                                            QByteArray::number(uid) + "\t0\t0\n");
        Sandbox::write(dir + QStringLiteral("/mountinfo"), table);
    }

    Layout layout() const { return Layout::forRoot(box.root()); }
    // One round; the details it told.
    QStringList round() {
        const auto all = [this] {
            return QFile::exists(box.state(QStringLiteral("messages.log")))
                       ? messages(box)
                       : decltype(messages(box)){};
        };
        const qsizetype before = all().size();
        reportHidingMountsIn(layout(), proc.path());
        QStringList told;
        for (const auto& m : all().mid(before)) {
            EXPECT_EQ(m.event, QStringLiteral("browser-policy-tamper"));
            told.append(m.detail);
        }
        return told;
    }
    QByteArray kept() const { return Sandbox::read(box.state(QStringLiteral(".mounts-reported"))); }

    Sandbox box;
    QTemporaryDir proc;
};

// Many processes in the machine's own namespace are known by their table's
// first mount, which any process may read: none of their tables is read as
// a namespace of its own (here each hides something after that first mount,
// which a read would tell), and nothing is left for the next round.
TEST(MountRound, ThePersonsProcessesInTheMachinesNamespaceAreOneNamespace) {
    FakeMachine machine;
    for (int pid = 2; pid < 3002; ++pid) {
        machine.process(pid, 1000, machine.machine() + machine.hidingPolicies(9000 + pid));
    }
    // Two processes of one private namespace hiding a policy folder; another
    // user's namespace is theirs to keep.
    const QByteArray hiding = FakeMachine::privateTable(500, 0, machine.hidingPolicies(600));
    machine.process(4000, 1000, hiding);
    machine.process(4001, 1000, hiding);
    machine.process(4002, 1001, FakeMachine::privateTable(700, 0, machine.hidingPolicies(800)));
    const QStringList told = machine.round();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("The browser policies in ")))
        << told[0].toStdString();
    EXPECT_EQ(machine.kept(), QByteArray("600\tbrowser-policy-tamper\t500\n"));
    EXPECT_EQ(machine.round(), QStringList());
}

// A round's work is bounded by the tables and bytes it reads; what it
// doesn't reach is read first in the next round, and a namespace merely
// large is read, never told as too large.
TEST(MountRound, WhatARoundDoesntReachIsReadNext) {
    const struct Case {
        const char* name;
        int namespaces;
        int pad; // lines of some 4 KiB in each
        QList<qsizetype> toldPerRound;
        qsizetype leftEachRound;
    } cases[] = {
        {"more namespaces than a round reads", 150, 0, {64, 64, 22, 0}, 86},
        // Of some 7 MiB each: a round reads four.
        {"more bytes than a round reads", 5, 1750, {4, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        for (int i = 0; i < c.namespaces; ++i) {
            const int first = 10000 * (i + 1);
            machine.process(
                100 + i, 1000,
                FakeMachine::privateTable(first, c.pad, machine.hidingPolicies(first + 9999)));
        }
        qsizetype total = 0;
        for (const qsizetype expected : c.toldPerRound) {
            const QStringList told = machine.round();
            EXPECT_EQ(told.size(), expected);
            for (const QString& detail : told) {
                EXPECT_TRUE(detail.startsWith(QStringLiteral("The browser policies in ")))
                    << detail.toStdString();
            }
            total += told.size();
        }
        EXPECT_EQ(total, c.namespaces);
        // Those a round can't reach take their turns, round after round.
        EXPECT_EQ(machine.kept().count("next\t"), c.leftEachRound);
        EXPECT_EQ(Sandbox::read(machine.box.state(QStringLiteral("service.log")))
                      .count("left for the next round"),
                  1);
    }
}

// A table more than a round keeps, by its mounts over a watched path or by
// its length, is told once as too large to keep, in one message for all.
TEST(MountRound, TablesTooLargeToKeepAreToldOnce) {
    FakeMachine machine;
    QByteArray stacked;
    for (int i = 0; i < 2000; ++i) {
        stacked += machine.hidingPolicies(20000 + i);
    }
    machine.process(100, 1000, FakeMachine::privateTable(10000, 0, stacked));
    machine.process(101, 1000, FakeMachine::privateTable(30000, 2200));
    const QStringList told = machine.round();
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "The mount tables of 2 private namespaces of the person's programs were "
                        "too large to keep; they may cover a browser's policies.")});
    EXPECT_EQ(machine.round(), QStringList());
    EXPECT_EQ(machine.kept(), QByteArray("large\t10000\nlarge\t30000\n"));
}

} // namespace
