/*
 * Puts the machine's DNS behind a filter on loopback and keeps the services around it running.
 * setUpFiltering is the installation path: it starts the filter, waits for a real DNS answer, and
 * only then switches the machine's name settings to it, through systemd-resolved or through
 * resolv.conf. It also stores in the record whether services run under systemd or directly, and
 * startFilter, startWatchdog and restartServices branch on that value, so it has to run before
 * them. On a root that isn't live no service is started and only files change.
 */
#include "system/System.h"
#include "system/SystemParts.h"

#include "StewardDNSCore/Resolver.h"
#include "network/ServiceHosts.h"
#include "system/BlockPage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace steward::engine {
namespace {

// 1,048,576 bytes. The size is looked at only when the filter is started directly, and a log of
// exactly this size is kept.
constexpr qint64 kFilterLogCap = 1024 * 1024;

void startFilterDirectly(const Layout& layout) {
    const QString logPath = layout.file(statefile::kFilterLog);
    // A log that doesn't exist yet has size 0 here, so a first start passes straight through.
    if (QFileInfo(logPath).size() > kFilterLogCap) {
        removeFile(logPath);
    }
    QStringList argv;
    // As nobody, holding only the right to bind the DNS port, where the
    // system can drop rights that way.
    const QString setpriv = programs::find(QStringLiteral("setpriv"));
    // Changing ids takes root, so without root or without setpriv, argv begins at the filter
    // program itself, which then keeps the caller's account.
    if (!setpriv.isEmpty() && geteuid() == 0) {
        const QString account = QString::number(kFilterUid);
        // Ports below 1024 need net_bind_service, and a plain change away from root would lose it
        // at exec. The ambient set carries it across, and it has to be inheritable for that. The
        // closing "--" ends setpriv's own options, so "--dir" below reaches the filter.
        argv << setpriv << QStringLiteral("--reuid=") + account
             << QStringLiteral("--regid=") + account << QStringLiteral("--clear-groups")
             << QStringLiteral("--inh-caps=-all,+net_bind_service")
             << QStringLiteral("--ambient-caps=-all,+net_bind_service")
             << QStringLiteral("--bounding-set=-all,+net_bind_service") << QStringLiteral("--");
    }
    argv << layout.file(statefile::kFilterProgram) << QStringLiteral("--dir") << layout.stateDir;
    programs::startDetached(layout, argv, statefile::kFilterPid, logPath);
}

// Returns false once kFilterStartBound has passed without a valid answer; the callers turn that
// into a Failure.
bool waitForFilter() {
    return waitUntil([] { return filterAnswers(250); }, kFilterStartBound, WaitClock::machine(),
                     std::chrono::milliseconds(250));
}

} // namespace

// Builds one DNS query by hand and sends it over UDP, so the result doesn't depend on the
// machine's own resolver settings. Any failure, from no socket to a malformed reply, counts as no
// answer.
bool filterAnswers(int timeoutMs) {
    // A query for the health name, type A, class IN, recursion desired.
    QByteArray query;
    // Only the low 16 bits are kept. The reply must carry the same id, which ties it to this
    // query.
    const quint16 id = quint16(QDateTime::currentMSecsSinceEpoch() ^ getpid());
    // High byte first, as DNS wants it: an id of 0x1234 goes out as 0x12, 0x34.
    query += char(id >> 8);
    query += char(id & 0xFF);
    // Ten bytes: the flags, a question count of 1 and three zero counts. With the id they fill the
    // 12-byte DNS header.
    query += QByteArray::fromHex("01000001000000000000");
    // Each label is preceded by its length, so "a.bc" becomes 1, 'a', 2, 'b', 'c'. The name must
    // not end in a dot: the empty last label would add a second zero byte.
    for (const QByteArray& label :
         QByteArray(dns::Resolver::healthName.data(), qsizetype(dns::Resolver::healthName.size()))
             .split('.')) {
        query += char(label.size());
        query += label;
    }
    query += QByteArray::fromHex("0000010001");

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, query.constData(), size_t(query.size()), 0) == query.size()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) == 1) {
            unsigned char reply[512];
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            const QByteArray expected(reinterpret_cast<const char*>(dns::Resolver::healthV4.data()),
                                      4);
            // 16 is the 12-byte header plus the 4 address bytes, and testing it first keeps a
            // failed recv away from the indexing. Then come the id, the response bit and a zero
            // error code. The health address must be the very last bytes, so a reply with another
            // record after it doesn't count.
            answered = n >= 16 && reply[0] == (id >> 8) && reply[1] == (id & 0xFF) &&
                       (reply[2] & 0x80) && (reply[3] & 0x0F) == 0 &&
                       QByteArray(reinterpret_cast<const char*>(reply), int(n)).endsWith(expected);
        }
    }
    close(fd);
    return answered;
}

// Reports true where no filter is expected, so the guard doesn't try to start one. Otherwise a
// silent filter costs up to 3 s: 1 s, then 2 s.
bool filterUp(const SystemRecord& record, bool live) {
    if (!live || record.services == QLatin1String("none")) {
        return true;
    }
    // One missed answer is no proof: a busy machine may be slow once.
    return filterAnswers(1000) || filterAnswers(2000);
}

// Doesn't wait for the filter: restartFilter does that itself, and the guard does it through the
// part's ready check. Any value other than "systemd" takes the direct path.
void startFilter(const Layout& layout, const SystemRecord& record) {
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kDnsUnitName});
    } else {
        startFilterDirectly(layout);
    }
}

void restartFilter(const Layout& layout, const SystemRecord& record) {
    startFilter(layout, record);
    if (!waitForFilter()) {
        throw Failure(QStringLiteral("steward-dns didn't answer after a restart."));
    }
}

void setUpFiltering(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    bool forwarded = false;
    if (files.live) {
        if (systemdRunning()) {
            record.services = QStringLiteral("systemd");
            // Written before the units are touched, so a failure in the next steps leaves a record
            // that already names systemd.
            record.write(layout);
            // systemd has to read the unit files again before enabling, or it could work from
            // definitions it loaded earlier.
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("enable"), QStringLiteral("--now"), kDnsUnitName});
        } else {
            record.services = QStringLiteral("direct");
            record.write(layout);
            startFilterDirectly(layout);
        }
        // The machine's DNS moves to the filter only once it answers, so a
        // filter that can't start never leaves the machine without names.
        if (!waitForFilter()) {
            throw Failure(QStringLiteral("The DNS filter (steward-dns) didn't start, so the "
                                         "machine's DNS settings were left as they were."));
        }
        // Taken while the machine still has its old DNS settings; confirmForwarding gets the
        // result after the switch. It stays false when the root isn't live.
        forwarded = requireForwarding(layout);
    }

    if (files.live && systemdRunning() &&
        QFileInfo(QStringLiteral("/run/systemd/resolve")).isDir() &&
        unitActive(QStringLiteral("systemd-resolved.service"))) {
        // This route returns before the resolv.conf copies below are made, so those are saved only
        // on the other route.
        record.route = QStringLiteral("resolved");
        record.write(layout);
        routeResolved(files);
        confirmForwarding(forwarded);
        return;
    }
    if (!files.live && !entryExists(files.resolvConf)) {
        return; // a sandbox without DNS settings of its own
    }
    // What was there before, kept once: a later run would find ours.
    if (!entryExists(layout.file(statefile::kResolvOriginal))) {
        if (isSymlink(files.resolvConf)) {
            // The link's own text, not where it leads, so it is put back as
            // the same link.
            char target[4096];
            // readlink adds no terminating zero, so the length comes from n. The link is saved
            // before kResolvOriginal, whose presence stops later runs: a run cut short between the
            // two saves both again.
            const ssize_t n = readlink(QFile::encodeName(files.resolvConf).constData(), target,
                                       sizeof target - 1);
            if (n > 0) {
                writeAtomic(layout.file(statefile::kResolvLink), QByteArray(target, int(n)) + '\n');
            }
        }
        const auto original = readMachineFile(files.resolvConf);
        writeAtomic(layout.file(statefile::kResolvOriginal), original.value_or(QByteArray()));
        // An empty saved copy could also mean an empty file; this marker tells that nothing could
        // be read.
        if (!original) {
            writeAtomic(layout.file(statefile::kResolvAbsent), QByteArray());
        }
    }
    record.route = QStringLiteral("resolv-conf");
    record.networkManager = QFileInfo(files.networkManagerDir).isDir();
    record.write(layout);
    // Comes before resolv.conf is written, because NetworkManager may otherwise write that file
    // itself.
    if (record.networkManager) {
        keepNetworkManagerAway(files);
    }
    routeResolvConf(layout, files);
    confirmForwarding(forwarded);
}

// Needs record.services already set: anything but "systemd" starts the watchdog as a detached
// process.
void startWatchdog(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (!files.live) {
        return;
    }
    startAppsOrSay(layout, record);
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), QStringLiteral("--now"), kWatchdogUnitName});
        return;
    }
    programs::startDetached(layout,
                            {layout.file(statefile::kTool), QStringLiteral("--root"),
                             QStringLiteral("/"), QStringLiteral("watch"),
                             QStringLiteral("--every"), QStringLiteral("5")},
                            statefile::kWatchdogPid, QStringLiteral("/dev/null"));
    std::fputs("systemd isn't running here, so the DNS filter and the watchdog were started "
               "directly; they won't start again by themselves after a restart.\n",
               stdout);
}

void restartServices(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        // try-restart touches only units that are running; a stopped one stays stopped.
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("try-restart"), kDnsUnitName, kWatchdogUnitName});
        startBlockPageOrSay(layout, record, true);
        startAppsOrSay(layout, record);
    } else if (record.services == QLatin1String("direct")) {
        restartFilter(layout, record);
        startBlockPageOrSay(layout, record, true);
        // startWatchdog wants a record it may change and this one is const; changes to the copy
        // are dropped. It also starts the apps part, so this branch doesn't.
        SystemRecord copy = record;
        startWatchdog(layout, copy);
    }
}

} // namespace steward::engine
