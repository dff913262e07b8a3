/*
 * Routes the machine's name lookups through a local DNS filter, keeps that arrangement in repair,
 * and undoes it on removal. Setup stores its choices (route, way of starting services, trust
 * store, NetworkManager) in a SystemRecord, and the guard round and the removal act on that record
 * instead of probing the machine again. Filtering has to be set up before the watchdog starts,
 * because that step decides how services are run. The guard tests each piece, restores a broken
 * one and tests it again, while the removal takes its steps separately so that one failure doesn't
 * stop the rest. Under a sandbox root, files are placed but systemctl and the trust store tools
 * aren't run.
 */
#include "System.h"

#include "BlockPage.h"
#include "BrowserPolicies.h"
#include "ListRefresh.h"

#include "Files.h"
#include "GuardPiece.h"
#include "Lists.h"
#include "Pause.h"
#include "ServiceHosts.h"
#include "StewardDNSCore/Resolver.h"
#include "SystemPrograms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

const QString kRecordName = QStringLiteral("system.state");
// Names of the pieces that are broken and already reported, carried from one guard round to the
// next.
const QString kOpenPieces = QStringLiteral(".guard-open");
// The machine's earlier resolv.conf is kept under these two names: its content, and the link's
// target when it was a link. Removal relies on them, so they must not be overwritten with the
// service's own version.
const QString kResolvOriginal = QStringLiteral("resolv.conf.orig");
const QString kResolvLink = QStringLiteral("resolv.conf.link");
const QString kFilterPid = QStringLiteral("steward-dns.pid");
const QString kWatchdogPid = QStringLiteral("watchdog.pid");
const QString kAppsPid = QStringLiteral("steward-apps.pid");
const QString kFilterLog = QStringLiteral("steward-dns.log");
const QString kCertificate = QStringLiteral("ca/steward-ca.crt");

constexpr int kProgramLimitMs = 120000;
constexpr int kFilterStartMs = 15000;
// Checked when the filter is started directly, not while it runs, so a long-running filter can
// write past it.
constexpr qint64 kFilterLogCap = 1024 * 1024;

// resolvedRouted compares the drop-in with this text byte for byte, so changing even a comment in
// it makes an installed drop-in count as altered. "Domains=~." makes systemd-resolved prefer this
// server for all names over the servers of single network links.
const QByteArray kResolvedDropIn = "# Written by Steward: every name is looked up through its DNS\n"
                                   "# filter. Removing protection takes this file away.\n"
                                   "[Resolve]\n"
                                   "DNS=127.0.0.1\n"
                                   "Domains=~.\n";
// Compared byte for byte as well, by networkManagerKept. An edit here makes the guard rewrite the
// drop-in on machines that have the older text.
const QByteArray kNetworkManagerDropIn =
    "# Written by Steward: NetworkManager leaves /etc/resolv.conf alone while\n"
    "# protection is on. Removing protection takes this file away.\n"
    "[main]\n"
    "dns=none\n"
    "rc-manager=unmanaged\n";

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Looks at the entry itself, so a resolv.conf that links to a missing file still counts as present
// and gets kept before it is replaced.
bool entryExists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isSymlink(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads a file of the machine's configuration, following links.
std::optional<QByteArray> readMachineFile(const QString& path) {
    QFile file(path);
    // Nothing is returned only when the file can't be opened; an empty file gives an empty array.
    // setUpFiltering depends on that difference to tell an empty resolv.conf from an absent one.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// PATH is searched first, then the usual system folders, because tools such as
// update-ca-certificates live in sbin folders that a caller's PATH may lack. An empty result means
// not found.
QString findProgram(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"),
                   QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                   QStringLiteral("/bin")});
    }
    return found;
}

struct ProgramRun {
    bool ok = false;
    QString error; // its standard error, or why it could not run
};

// Blocks until the program ends, for up to 10 seconds to start and 120 seconds to finish. Input
// and output go to the null device, so a program that asks a question reads end of file instead of
// waiting for an answer. Failures come back in the result and are not thrown.
ProgramRun runProgram(const QString& name, const QStringList& arguments) {
    const QString program = findProgram(name);
    if (program.isEmpty()) {
        return {false, name + QStringLiteral(" isn't installed")};
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {false, name + QStringLiteral(" couldn't start")};
    }
    if (!process.waitForFinished(kProgramLimitMs)) {
        // The short wait collects the killed child before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(2000);
        return {false, name + QStringLiteral(" took too long")};
    }
    // The exit status is checked first, because the exit code means nothing after a crash.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (!ok && error.isEmpty()) {
        error = name + QStringLiteral(" failed");
    }
    // Only the first line of the error is passed on: "no such unit\nsee the log" becomes "no such
    // unit". A successful run has an empty error even if the program printed warnings.
    return {ok, ok ? QString() : error.section(QLatin1Char('\n'), 0, 0)};
}

// For steps that must not fail quietly. The message joins command and cause, as in "systemctl
// daemon-reload: systemctl isn't installed". Where a failure may be ignored, the callers use
// runProgram instead.
void mustRun(const QString& name, const QStringList& arguments) {
    const ProgramRun run = runProgram(name, arguments);
    if (!run.ok) {
        throw Failure(printable(
            QStringLiteral("%1 %2: %3").arg(name, arguments.join(QLatin1Char(' ')), run.error),
            300));
    }
}

// This folder exists when systemd is the running init system. Finding systemctl would not be
// enough, since it can be installed where something else started the machine.
bool systemdRunning() {
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

// Every failure reads as "not active", a missing systemctl or a timeout included.
bool unitActive(const QString& unit) {
    return runProgram(QStringLiteral("systemctl"),
                      {QStringLiteral("is-active"), QStringLiteral("--quiet"), unit})
        .ok;
}

bool unitEnabled(const QString& unit) {
    return runProgram(QStringLiteral("systemctl"),
                      {QStringLiteral("is-enabled"), QStringLiteral("--quiet"), unit})
        .ok;
}

// ---- processes started without systemd --------------------------------

// The process named in a pid file, if it is still the one we started: its
// command line names the state folder.
std::optional<pid_t> ourProcess(const Layout& layout, const QString& pidFile) {
    const auto text = readOwn(layout.file(pidFile));
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const pid_t pid = pid_t(text->trimmed().toInt(&ok));
    // Pid 1 is init, and kill() takes zero and negative numbers as whole process groups, so none
    // of these may reach stopProcess.
    if (!ok || pid <= 1) {
        return std::nullopt;
    }
    const auto cmdline =
        readMachineFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).value_or(QByteArray());
    // Pids are reused, so the number alone proves nothing. A process that has ended gives an empty
    // command line and fails here too. A command started through startKept must therefore name the
    // state folder in its arguments, or it won't be recognised later.
    if (!cmdline.contains(QFile::encodeName(layout.stateDir))) {
        return std::nullopt;
    }
    return pid;
}

// Asks with SIGTERM, then looks 50 times at 100 ms intervals, so the process has about 5 seconds
// before SIGKILL. Signal 0 sends nothing and just reports whether the pid exists. The pid file is
// removed in either case, even when it named no process of ours.
void stopProcess(const Layout& layout, const QString& pidFile) {
    if (const auto pid = ourProcess(layout, pidFile)) {
        kill(*pid, SIGTERM);
        for (int i = 0; i < 50 && kill(*pid, 0) == 0; ++i) {
            QThread::msleep(100);
        }
        if (kill(*pid, 0) == 0) {
            kill(*pid, SIGKILL);
        }
    }
    removeFile(layout.file(pidFile));
}

// Starts a program in a session of its own, detached from whoever ran the
// service, with its output appended to `logPath`.
pid_t startDetached(const QStringList& argv, const QString& logPath) {
    std::vector<QByteArray> encoded;
    for (const QString& a : argv) {
        encoded.push_back(QFile::encodeName(a));
    }
    // These pointers lead into the byte arrays of "encoded", which must stay unchanged until
    // execv. Both lists are built before the fork, because a child of a threaded process should
    // not allocate memory before it runs the new program.
    std::vector<char*> args;
    for (QByteArray& a : encoded) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const QByteArray log = QFile::encodeName(logPath);
    const pid_t pid = fork();
    if (pid < 0) {
        throw Failure(QStringLiteral("Couldn't start %1: %2").arg(argv[0], systemError(errno)));
    }
    if (pid == 0) {
        // A new session cuts the child off from the caller's terminal, so closing that terminal
        // doesn't end it.
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        // The log is opened before the new program runs. A command that gives up root through
        // setpriv can thus still write to a file that only root may open.
        const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Descriptors the parent holds, such as a lock or a socket, would otherwise stay open for
        // as long as the child lives.
        for (int fd = 3; fd < 1024; ++fd) {
            close(fd);
        }
        // An ignored signal stays ignored across execv, so the default is put back for the new
        // program.
        signal(SIGPIPE, SIG_DFL);
        execv(args[0], args.data());
        // A failed execv shows only as exit code 127 in the child. The parent has its pid by then,
        // so a returned pid doesn't prove that the program runs.
        _exit(127);
    }
    return pid;
}

// The same, its pid kept in the state folder's `pidFile`, and what an
// earlier pid there named (while still ours) stopped first.
void startKept(const Layout& layout, const QStringList& argv, const QString& pidFile,
               const QString& logPath) {
    // The old process must be gone first: its pid is about to be overwritten, and it may hold a
    // port the new one needs.
    stopProcess(layout, pidFile);
    const pid_t pid = startDetached(argv, logPath);
    writeAtomic(layout.file(pidFile), QByteArray::number(pid) + '\n');
}

void startFilterDirectly(const Layout& layout) {
    const QString logPath = layout.file(kFilterLog);
    // A log over 1 MiB is dropped whole before the start, with no older copy kept. A missing log
    // has size 0 and passes.
    if (QFileInfo(logPath).size() > kFilterLogCap) {
        removeFile(logPath);
    }
    QStringList argv;
    // As nobody, holding only the right to bind the DNS port, where the
    // system can drop rights that way.
    const QString setpriv = findProgram(QStringLiteral("setpriv"));
    // Dropping rights needs root. Without root or without setpriv, the filter runs with the
    // caller's own rights.
    if (!setpriv.isEmpty() && geteuid() == 0) {
        argv << setpriv << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
             << QStringLiteral("--clear-groups")
             << QStringLiteral("--inh-caps=-all,+net_bind_service")
             << QStringLiteral("--ambient-caps=-all,+net_bind_service")
             << QStringLiteral("--bounding-set=-all,+net_bind_service") << QStringLiteral("--");
    }
    argv << layout.file(QStringLiteral("steward-dns")) << QStringLiteral("--dir")
         << layout.stateDir;
    // setpriv replaces itself with the filter in the same process, so the kept pid is the filter's
    // own.
    startKept(layout, argv, kFilterPid, logPath);
}

// Counts rounds, not real time. With 15000 there are 60 rounds, each sleeping 250 ms and waiting
// up to 250 ms for an answer, so a silent filter takes about 30 seconds and a refused port about
// 15. One longer try of 500 ms follows.
bool waitForFilter(int totalMs) {
    for (int waited = 0; waited < totalMs; waited += 250) {
        if (filterAnswers(250)) {
            return true;
        }
        QThread::msleep(250);
    }
    return filterAnswers(500);
}

// ---- DNS routing ----------------------------------------------------------

QStringList nameserversOf(const QByteArray& text) {
    QStringList servers;
    // Text from "#" on is cut off and blanks are folded before the words are compared, so indented
    // lines and trailing comments are handled. A "nameserver" without a value is skipped.
    for (QByteArray line : text.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        if (comment >= 0) {
            line.truncate(comment);
        }
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "nameserver") {
            servers.append(QString::fromLatin1(words[1]));
        }
    }
    return servers;
}

// Ours: the filter as the only server, the search and option lines of the
// machine's own file kept.
QByteArray ourResolvConf(const QByteArray& original) {
    QByteArray out = "# Written by Steward: names are looked up through its DNS filter.\n"
                     "# Removing protection puts the earlier file back.\n"
                     "nameserver 127.0.0.1\n";
    for (const QByteArray& line : original.split('\n')) {
        // The first word decides and the line is copied unchanged: "search lan home" comes through
        // whole, while the machine's own nameserver lines and comments drop out.
        const QByteArray word = line.simplified().split(' ').value(0);
        if (word == "search" || word == "domain" || word == "options") {
            out += line + '\n';
        }
    }
    return out;
}

// A link counts as not routed even if its target has the right content. The filter must also be
// the sole server, so a second nameserver line added later is noticed; changes to search or option
// lines are not.
bool resolvConfRouted(const SystemFiles& files) {
    if (isSymlink(files.resolvConf)) {
        return false;
    }
    const auto text = readMachineFile(files.resolvConf);
    return text && nameserversOf(*text) == QStringList{QStringLiteral("127.0.0.1")};
}

// Builds the new file from the copy in the state folder, not from the current file, so it can be
// repeated with the same result. setUpFiltering must have stored that copy first. If it is gone,
// the result holds the filter's address and no search or option lines.
void routeResolvConf(const Layout& layout, const SystemFiles& files) {
    const QByteArray original = readOwn(layout.file(kResolvOriginal)).value_or(QByteArray());
    const QByteArray ours = ourResolvConf(original);
    if (isSymlink(files.resolvConf)) {
        // A link into a manager's folder would be rewritten behind us.
        removeFile(files.resolvConf);
        writeAtomic(files.resolvConf, ours);
    } else {
        writeInPlace(files.resolvConf, ours);
    }
}

bool networkManagerKept(const SystemFiles& files) {
    return readOwn(files.networkManagerDropIn) == kNetworkManagerDropIn;
}

void keepNetworkManagerAway(const SystemFiles& files) {
    // The conf.d folder may not exist yet.
    QDir().mkpath(QFileInfo(files.networkManagerDropIn).path());
    writeAtomic(files.networkManagerDropIn, kNetworkManagerDropIn);
    if (files.live && systemdRunning() && unitActive(QStringLiteral("NetworkManager.service"))) {
        // The result is ignored: a failed reload doesn't stop setup or repair, and the drop-in
        // stays for NetworkManager's next start.
        runProgram(QStringLiteral("systemctl"),
                   {QStringLiteral("reload"), QStringLiteral("NetworkManager.service")});
    }
}

bool resolvedRouted(const SystemFiles& files) {
    return readOwn(files.resolvedDropIn) == kResolvedDropIn;
}

// The drop-in has no effect until systemd-resolved reads it again, so a failed reload on the real
// system is thrown to the caller.
void routeResolved(const SystemFiles& files) {
    QDir().mkpath(QFileInfo(files.resolvedDropIn).path());
    writeAtomic(files.resolvedDropIn, kResolvedDropIn);
    if (files.live) {
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("reload-or-restart"), QStringLiteral("systemd-resolved.service")});
    }
}

// A record without a known route counts as intact, since nothing was redirected that could be put
// back.
bool routed(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (record.route == QLatin1String("resolved")) {
        return resolvedRouted(files);
    }
    if (record.route == QLatin1String("resolv-conf")) {
        return resolvConfRouted(files) && (!record.networkManager || networkManagerKept(files));
    }
    return true;
}

void restoreRouting(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (record.route == QLatin1String("resolved")) {
        routeResolved(files);
    } else if (record.route == QLatin1String("resolv-conf")) {
        // NetworkManager is dealt with first, because it could otherwise overwrite the resolv.conf
        // written after it. Each half is repaired only if it is broken.
        if (record.networkManager && !networkManagerKept(files)) {
            keepNetworkManagerAway(files);
        }
        if (!resolvConfRouted(files)) {
            routeResolvConf(layout, files);
        }
    }
}

// ---- the certificate --------------------------------------------------------

QString anchorOf(const Layout& layout, const SystemRecord& record) {
    // Everything except "ca-trust" gets the second path, "none" included, so callers must rule out
    // "none" before they use the anchor.
    return record.trust == QLatin1String("ca-trust")
               ? layout.root + QStringLiteral("/etc/pki/ca-trust/source/anchors/steward-ca.crt")
               : layout.root + QStringLiteral("/usr/local/share/ca-certificates/steward-ca.crt");
}

// The bundle is what the trust store tool generates from its sources, so a new anchor shows up
// here only after refreshTrustStore has run.
QString bundleOf(const Layout& layout, const SystemRecord& record) {
    return record.trust == QLatin1String("ca-trust")
               ? layout.root + QStringLiteral("/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem")
               : layout.root + QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

// Lets two copies of a certificate be compared even if their lines are wrapped at different widths
// or end differently.
QByteArray withoutLineBreaks(QByteArray text) {
    text.replace('\r', QByteArray());
    text.replace('\n', QByteArray());
    return text;
}

// After a removal the store is rebuilt afresh: an ordinary update leaves
// the links of a certificate that is gone in place.
void refreshTrustStore(const Layout& layout, const SystemRecord& record, bool fresh = false) {
    // The tools rebuild the store of the running system, so they are left alone when the files lie
    // under a sandbox root.
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
    if (record.trust == QLatin1String("ca-trust")) {
        mustRun(QStringLiteral("update-ca-trust"), {QStringLiteral("extract")});
    } else {
        // Only this tool gets the fresh option; "update-ca-trust extract" runs the same way in
        // both cases.
        mustRun(QStringLiteral("update-ca-certificates"),
                fresh ? QStringList{QStringLiteral("--fresh")} : QStringList{});
    }
}

// Makes two checks on a live system: the anchor file must equal the kept certificate, and the
// generated bundle must contain it. The second catches a bundle that was changed or rebuilt while
// the anchor stayed. In a sandbox the first check is enough.
bool certificateTrusted(const Layout& layout, const SystemRecord& record) {
    if (record.trust == QLatin1String("none")) {
        return true;
    }
    const auto certificate = readOwn(layout.file(kCertificate));
    if (!certificate) {
        return true; // nothing to trust
    }
    if (readMachineFile(anchorOf(layout, record)) != certificate) {
        return false;
    }
    if (!SystemFiles::forLayout(layout).live) {
        return true;
    }
    // The body of the certificate, in the bundle the system's programs read.
    QByteArray body = *certificate;
    // Cuts off the BEGIN line and everything from "-----END". A body of "AAAA\nBBBB\n" is then
    // searched for as "AAAABBBB" in a bundle that has lost its line breaks too.
    body = body.mid(body.indexOf('\n') + 1);
    body.truncate(body.indexOf("-----END"));
    return withoutLineBreaks(readMachineFile(bundleOf(layout, record)).value_or(QByteArray()))
        .contains(withoutLineBreaks(body));
}

// Without a certificate in the state folder this does nothing and doesn't fail, which matches
// certificateTrusted calling that case intact. The anchor has to be written before the refresh,
// which reads it.
void placeCertificate(const Layout& layout, const SystemRecord& record) {
    const auto certificate = readOwn(layout.file(kCertificate));
    if (!certificate) {
        return;
    }
    const QString anchor = anchorOf(layout, record);
    QDir().mkpath(QFileInfo(anchor).path());
    writeAtomic(anchor, *certificate);
    refreshTrustStore(layout, record);
}

// ---- units -----------------------------------------------------------------

// The units as installed, kept in the state folder to compare against.
QString keptUnit(const Layout& layout, const QString& name) {
    return layout.file(QStringLiteral("units/") + name);
}

bool unitsInPlace(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name :
         {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(keptUnit(layout, name));
        // The kept copy is the reference, and a unit without one is skipped, so optional units
        // that were never installed raise no alarm. A missing installed file differs from its copy
        // and counts as changed.
        if (kept && readMachineFile(files.unitsDir + QLatin1Char('/') + name) != kept) {
            return false;
        }
    }
    // Right content isn't enough, since a disabled unit would not start at the next boot. The apps
    // unit is asked about only if a copy of it was kept.
    if (record.services == QLatin1String("systemd") && files.live) {
        return unitEnabled(kDnsUnitName) && unitEnabled(kWatchdogUnitName) &&
               blockPageUnitEnabled(layout) &&
               (!QFileInfo::exists(keptUnit(layout, kAppsUnitName)) || unitEnabled(kAppsUnitName));
    }
    return true;
}

void restoreUnits(const Layout& layout, const SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    for (const QString& name :
         {kDnsUnitName, kWatchdogUnitName, kBlockPageUnitName, kAppsUnitName, kNetworkUnitName}) {
        const auto kept = readOwn(keptUnit(layout, name));
        const QString path = files.unitsDir + QLatin1Char('/') + name;
        if (kept && readMachineFile(path) != kept) {
            // Masking a unit puts a link to /dev/null in its place. The link is removed so that
            // the unit comes back as a regular file.
            if (isSymlink(path)) {
                removeFile(path);
            }
            writeAtomic(path, *kept);
        }
    }
    if (record.services == QLatin1String("systemd") && files.live) {
        // systemd has to read the restored files before it can enable them. Enabling doesn't start
        // anything; a stopped filter or apps service is the business of the guard's later pieces.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), kDnsUnitName, kWatchdogUnitName});
        enableBlockPageUnit(layout);
        if (QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        }
    }
}

// ---- blocked apps -----------------------------------------------------------

// The enforcer of blocked apps, as root: only root may hold the marks.
void startAppsDirectly(const Layout& layout) {
    // An empty root is passed on as "/". The program's own path lies in the state folder, which is
    // how ourProcess recognises it later.
    startKept(layout,
              {layout.file(QStringLiteral("steward-apps")), QStringLiteral("--root"),
               layout.root.isEmpty() ? QStringLiteral("/") : layout.root},
              kAppsPid, QStringLiteral("/dev/null"));
}

// Blocking apps is optional, so a missing kept unit means there is nothing to run and counts as
// fine. With systemd the unit's state is asked; with direct starting, the pid file.
bool appsRunning(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
        return true;
    }
    if (record.services == QLatin1String("systemd")) {
        return unitActive(kAppsUnitName);
    }
    return record.services != QLatin1String("direct") || ourProcess(layout, kAppsPid).has_value();
}

void startApps(const Layout& layout, const SystemRecord& record) {
    if (!SystemFiles::forLayout(layout).live ||
        !QFileInfo::exists(keptUnit(layout, kAppsUnitName))) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("enable"), kAppsUnitName});
        // A restart also starts a stopped unit, so this one call serves the first start, the
        // repair and a changed program.
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kAppsUnitName});
    } else if (record.services == QLatin1String("direct")) {
        startAppsDirectly(layout);
    }
}

// ---- the filter --------------------------------------------------------------

bool filterUp(const SystemRecord& record, bool live) {
    // When no service was started, or in a sandbox, there is no filter to ask, and silence must
    // not look like damage.
    if (!live || record.services == QLatin1String("none")) {
        return true;
    }
    // One missed answer is no proof: a busy machine may be slow once.
    return filterAnswers(1000) || filterAnswers(2000);
}

// Returns only once the filter answers, and throws if it stays silent. That a process was started
// says nothing yet about whether it serves names.
void restartFilter(const Layout& layout, const SystemRecord& record) {
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("restart"), kDnsUnitName});
    } else {
        startFilterDirectly(layout);
    }
    if (!waitForFilter(kFilterStartMs)) {
        throw Failure(QStringLiteral("steward-dns didn't answer after a restart."));
    }
}

// ---- pieces reported once ----------------------------------------------------

QSet<QString> openPieces(const Layout& layout) {
    QSet<QString> pieces;
    for (const QByteArray& line : readOwn(layout.file(kOpenPieces)).value_or("").split('\n')) {
        if (!line.isEmpty()) {
            pieces.insert(QString::fromUtf8(line));
        }
    }
    return pieces;
}

// A QSet has no fixed order, so the names are sorted to give the same set the same bytes. The file
// is then written only when the set has changed, not in every round.
void writeOpenPieces(const Layout& layout, const QSet<QString>& pieces) {
    QStringList sorted(pieces.begin(), pieces.end());
    sorted.sort();
    const QByteArray text = sorted.isEmpty() ? QByteArray() : sorted.join('\n').toUtf8() + '\n';
    if (readOwn(layout.file(kOpenPieces)).value_or(QByteArray()) != text) {
        writeAtomic(layout.file(kOpenPieces), text);
    }
}

} // namespace

// No file means filtering was never set up, and nothing is returned. In a file that exists, lines
// without a key are skipped and unknown keys ignored; a missing key keeps the struct's default, so
// a record written partway through setup can be read.
std::optional<SystemRecord> SystemRecord::read(const Layout& layout) {
    const auto text = readOwn(layout.file(kRecordName));
    if (!text) {
        return std::nullopt;
    }
    SystemRecord record;
    for (const QByteArray& line : text->split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) {
            continue;
        }
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "route") {
            record.route = value;
        } else if (key == "services") {
            record.services = value;
        } else if (key == "trust") {
            record.trust = value;
        } else if (key == "network-manager") {
            record.networkManager = value == QLatin1String("yes");
        }
    }
    return record;
}

// Writes all four values each time. Setup calls this after each decision, so that after an
// interruption the record tells the removal what has been touched so far.
void SystemRecord::write(const Layout& layout) const {
    writeAtomic(layout.file(kRecordName),
                ("route=" + route + "\nservices=" + services + "\ntrust=" + trust +
                 "\nnetwork-manager=" + (networkManager ? "yes" : "no") + '\n')
                    .toUtf8());
}

// The empty root is what makes a layout live, and the other functions consult that flag before
// they touch running services. The units folder is derived from the watchdog's unit path, so all
// units lie side by side.
SystemFiles SystemFiles::forLayout(const Layout& layout) {
    SystemFiles f;
    const QString r = layout.root;
    f.live = r.isEmpty();
    f.resolvConf = r + QStringLiteral("/etc/resolv.conf");
    f.resolvedDropIn = r + QStringLiteral("/etc/systemd/resolved.conf.d/steward.conf");
    f.networkManagerDir = r + QStringLiteral("/etc/NetworkManager");
    f.networkManagerDropIn = f.networkManagerDir + QStringLiteral("/conf.d/90-steward-dns.conf");
    f.unitsDir = QFileInfo(layout.serviceUnit).path();
    f.dnsUnit = f.unitsDir + QLatin1Char('/') + kDnsUnitName;
    f.watchdogUnit = layout.serviceUnit;
    return f;
}

// Asks the server on loopback port 53 for the health name and accepts only the health address as
// the answer. Another DNS server on that port, which doesn't know the name, therefore doesn't pass
// for the filter.
bool filterAnswers(int timeoutMs) {
    // A query for the health name, type A, class IN, recursion desired.
    QByteArray query;
    // The id is sent as two bytes and must come back unchanged, so a reply to some other query
    // isn't accepted.
    const quint16 id = quint16(QDateTime::currentMSecsSinceEpoch() ^ getpid());
    query += char(id >> 8);
    query += char(id & 0xFF);
    query += QByteArray::fromHex("01000001000000000000");
    for (const QByteArray& label :
         QByteArray(dns::Resolver::healthName.data(), qsizetype(dns::Resolver::healthName.size()))
             .split('.')) {
        // DNS writes a name as labels with a length byte before each: "a.bc" becomes 1, a, 2, b,
        // c.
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
    // Connecting a UDP socket sends nothing, but limits replies to that one address. It also makes
    // the kernel report a closed port as an error, so a stopped filter is usually noticed at once
    // and not after the full timeout.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, query.constData(), size_t(query.size()), 0) == query.size()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) == 1) {
            unsigned char reply[512];
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            const QByteArray expected(reinterpret_cast<const char*>(dns::Resolver::healthV4.data()),
                                      4);
            // 16 bytes are the least that a 12-byte header and a 4-byte address can take. The
            // reply must repeat the id, have the response bit set and carry error code 0. The
            // address is looked for at the very end, where the data of the last record lies.
            answered = n >= 16 && reply[0] == (id >> 8) && reply[1] == (id & 0xFF) &&
                       (reply[2] & 0x80) && (reply[3] & 0x0F) == 0 &&
                       QByteArray(reinterpret_cast<const char*>(reply), int(n)).endsWith(expected);
        }
    }
    close(fd);
    return answered;
}

void trustCertificate(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    // A sandbox gets the first kind whatever tools the machine has, so its result doesn't depend
    // on the host. On a live system this tool also wins if both are installed.
    if (!files.live || !findProgram(QStringLiteral("update-ca-certificates")).isEmpty()) {
        record.trust = QStringLiteral("ca-certificates");
    } else if (!findProgram(QStringLiteral("update-ca-trust")).isEmpty()) {
        record.trust = QStringLiteral("ca-trust");
    } else {
        std::fputs("No system trust store tool was found, so the block page's certificate is "
                   "trusted only where the app adds it.\n",
                   stdout);
        record.trust = QStringLiteral("none");
        record.write(layout);
        return;
    }
    // Recorded before the certificate is placed. If the tool then fails, the removal still knows
    // where the anchor lies.
    record.write(layout);
    placeCertificate(layout, record);
}

// Starts the filter, waits for its answer, and only then changes where names are looked up. The
// record is saved before each step that alters the machine, so a failure partway can be undone by
// removeFromSystem. A sandbox skips the services and just gets the files.
void setUpFiltering(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    bool forwarded = false;
    if (files.live) {
        if (systemdRunning()) {
            record.services = QStringLiteral("systemd");
            record.write(layout);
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
        if (!waitForFilter(kFilterStartMs)) {
            throw Failure(QStringLiteral("The DNS filter (steward-dns) didn't start, so the "
                                         "machine's DNS settings were left as they were."));
        }
        // The result is held until the route has been changed and is handed to confirmForwarding
        // then. In a sandbox it stays false.
        forwarded = requireForwarding(layout);
    }

    if (files.live && systemdRunning() &&
        QFileInfo(QStringLiteral("/run/systemd/resolve")).isDir() &&
        unitActive(QStringLiteral("systemd-resolved.service"))) {
        record.route = QStringLiteral("resolved");
        record.write(layout);
        routeResolved(files);
        confirmForwarding(forwarded);
        // On this route resolv.conf is left alone, so no copy of it is kept; removal just deletes
        // the drop-in.
        return;
    }
    if (!files.live && !entryExists(files.resolvConf)) {
        return; // a sandbox without DNS settings of its own
    }
    // What was there before, kept once: a later run would find ours.
    if (!entryExists(layout.file(kResolvOriginal))) {
        if (isSymlink(files.resolvConf)) {
            // The link's own text, not where it leads, so it is put back as
            // the same link.
            char target[4096];
            // readlink adds no terminating zero, so its return value is the length of the text. A
            // failure leaves no link file, and removal then works from the content.
            const ssize_t n = readlink(QFile::encodeName(files.resolvConf).constData(), target,
                                       sizeof target - 1);
            if (n > 0) {
                writeAtomic(layout.file(kResolvLink), QByteArray(target, int(n)) + '\n');
            }
        }
        const auto original = readMachineFile(files.resolvConf);
        // This copy marks the keeping as done, and the link's text is written before it. A run
        // interrupted between the two starts over, since the mark is still missing.
        writeAtomic(layout.file(kResolvOriginal), original.value_or(QByteArray()));
        // An empty copy could also stand for an empty file. The extra marker tells the removal to
        // delete resolv.conf rather than leave an empty one.
        if (!original) {
            writeAtomic(layout.file(QStringLiteral("resolv.conf.absent")), QByteArray());
        }
    }
    record.route = QStringLiteral("resolv-conf");
    // The folder decides, not the running service, so a NetworkManager that is installed but
    // stopped is kept away as well.
    record.networkManager = QFileInfo(files.networkManagerDir).isDir();
    record.write(layout);
    if (record.networkManager) {
        // This comes before resolv.conf is written, or NetworkManager could replace the new file
        // straight away.
        keepNetworkManagerAway(files);
    }
    routeResolvConf(layout, files);
    confirmForwarding(forwarded);
}

// Relies on record.services, which setUpFiltering has set. The apps enforcer is started first on
// both paths, so callers needn't start it themselves.
void startWatchdog(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    if (!files.live) {
        return;
    }
    startApps(layout, record);
    if (record.services == QLatin1String("systemd")) {
        mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("enable"), QStringLiteral("--now"), kWatchdogUnitName});
        return;
    }
    // The script's path lies in the state folder, so ourProcess can recognise the watchdog by its
    // command line.
    startKept(layout,
              {QStringLiteral("/bin/bash"), layout.file(QStringLiteral("steward-service.sh")),
               QStringLiteral("run"), QStringLiteral("5")},
              kWatchdogPid, QStringLiteral("/dev/null"));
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
        // try-restart affects only units that are running; one that was stopped stays stopped.
        // startApps below differs, as it also starts a stopped unit.
        mustRun(QStringLiteral("systemctl"),
                {QStringLiteral("try-restart"), kDnsUnitName, kWatchdogUnitName});
        startBlockPageOrSay(layout, record, true);
        startApps(layout, record);
    } else if (record.services == QLatin1String("direct")) {
        restartFilter(layout, record);
        startBlockPageOrSay(layout, record, true);
        // startWatchdog takes a record it could change, while this one is const, so it gets a
        // copy. It starts the apps enforcer too, which is why this branch has no startApps of its
        // own.
        SystemRecord copy = record;
        startWatchdog(layout, copy);
    }
}

void guardRound(const Layout& layout) {
    const auto record = SystemRecord::read(layout);
    if (!record) {
        return;
    }
    const SystemFiles files = SystemFiles::forLayout(layout);
    // The block holds the sites the last merge kept, exactly as it kept them,
    // and nothing during a running pause.
    const auto hostsIntact = [&] {
        // The expected block is built from an empty file and only the blocks are compared, so
        // other lines in the hosts file may change freely. An unreadable hosts file counts as
        // intact here.
        const auto hosts = readHosts(layout);
        return !hosts || hostsBlock(*hosts) == hostsBlock(hostsForNow(layout, {}));
    };
    const auto restoreHosts = [&] {
        const auto hosts = readHosts(layout);
        if (!hosts) {
            throw Failure(QStringLiteral("The hosts file can't be read."));
        }
        // The current text is handed in, read afresh, so the block is renewed in the file as it is
        // now.
        writeHosts(layout, hostsForNow(layout, *hosts));
    };

    // The order matters: units are repaired before the filter and the apps, whose restart goes
    // through them, and the filter is brought back before names are routed to it. The first field
    // is also stored in the list of open pieces, so renaming a piece makes a fault that was
    // already reported count as new.
    const std::vector<Piece> pieces = {
        {QStringLiteral("units"), QStringLiteral("service-tamper"),
         QStringLiteral("The protection service's units were changed or switched off; they "
                        "were put back."),
         QStringLiteral("The protection service's units were changed or switched off and "
                        "couldn't be put back."),
         [&] { return unitsInPlace(layout, *record); }, [&] { restoreUnits(layout, *record); }},
        {QStringLiteral("filter"), QStringLiteral("dns-filter-tamper"),
         QStringLiteral("The DNS filter (steward-dns) had stopped answering; it was started "
                        "again."),
         QStringLiteral("The DNS filter (steward-dns) stopped answering and couldn't be "
                        "started again."),
         [&] { return filterUp(*record, files.live); }, [&] { restartFilter(layout, *record); }},
        {QStringLiteral("apps"), QStringLiteral("apps-tamper"),
         QStringLiteral("Blocking apps (steward-apps) had stopped; it was started again."),
         QStringLiteral("Blocking apps (steward-apps) stopped and couldn't be started again."),
         [&] { return appsRunning(layout, *record); }, [&] { startApps(layout, *record); }},
        {QStringLiteral("routing"), QStringLiteral("dns-tamper"),
         QStringLiteral("The DNS settings were changed; names go through the filter again."),
         QStringLiteral("The DNS settings were changed and couldn't be put back."),
         [&] { return routed(layout, *record); }, [&] { restoreRouting(layout, *record); }},
        {QStringLiteral("hosts"), QStringLiteral("hosts-tamper"),
         QStringLiteral("The block list in the hosts file was changed; it was put back."),
         QStringLiteral("The block list in the hosts file was changed and couldn't be put "
                        "back."),
         hostsIntact, restoreHosts},
        {QStringLiteral("certificate"), QStringLiteral("ca-untrust"),
         QStringLiteral("The block page's certificate was taken out of the trust store; it "
                        "was put back."),
         QStringLiteral("The block page's certificate was taken out of the trust store and "
                        "couldn't be put back."),
         [&] { return certificateTrusted(layout, *record); },
         [&] { placeCertificate(layout, *record); }},
    };
    // The block page and the browser policies supply their own pieces and are checked last, by the
    // same loop.
    std::vector<Piece> guarded = pieces;
    guarded.push_back(blockPagePiece(layout, *record));
    guarded.push_back(browserPoliciesPiece(layout));

    QSet<QString> open = openPieces(layout);
    for (const Piece& piece : guarded) {
        if (piece.intact()) {
            // Forgetting an intact piece means its next fault is reported again.
            open.remove(piece.name);
            continue;
        }
        QString why;
        try {
            // Only a Failure is caught, so that one piece that can't be restored doesn't keep the
            // later ones from being checked.
            piece.restore();
        } catch (const Failure& failure) {
            why = QString::fromStdString(failure.what());
        }
        // A restore that ran without an error isn't taken as proof; the same test must now pass.
        const bool back = why.isEmpty() && piece.intact();
        if (!back && !why.isEmpty()) {
            serviceLog(layout, QStringLiteral("%1 not put back: %2").arg(piece.name, why));
        }
        // A piece that stays broken is told once, not every round.
        if (!open.contains(piece.name)) {
            appendMessage(layout, piece.event, back ? piece.restored : piece.unrestored);
        }
        if (back) {
            open.remove(piece.name);
        } else {
            open.insert(piece.name);
        }
    }
    writeOpenPieces(layout, open);
}

// Undoes the setup from the record, and from default values if there is none. The names of failed
// steps are returned for the caller to show; an empty list means every step went through.
QStringList removeFromSystem(const Layout& layout) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    const SystemRecord record = SystemRecord::read(layout).value_or(SystemRecord{});
    QStringList failed;
    // Each step runs in here, so its Failure is logged and noted and the next step still gets its
    // turn.
    const auto attempt = [&](const QString& what, const std::function<void()>& work) {
        try {
            work();
        } catch (const Failure& failure) {
            serviceLog(layout, QStringLiteral("%1 not put back: %2")
                                   .arg(what, QString::fromStdString(failure.what())));
            failed.append(what);
        }
    };

    // DNS first goes back to the servers of before, while the filter still
    // answers, so the machine is never without names.
    attempt(QStringLiteral("the DNS settings"), [&] {
        if (record.route == QLatin1String("resolved")) {
            removeFile(files.resolvedDropIn);
            if (files.live) {
                mustRun(QStringLiteral("systemctl"), {QStringLiteral("reload-or-restart"),
                                                      QStringLiteral("systemd-resolved.service")});
            }
        } else if (record.route == QLatin1String("resolv-conf")) {
            const auto link = readOwn(layout.file(kResolvLink));
            const auto original = readOwn(layout.file(kResolvOriginal));
            // The link is checked first, because setup stores the content beside it and writing
            // that back would turn the link into a regular file. Next comes the marker for an
            // absent file, then the content. With none of the three, the step fails and leaves
            // resolv.conf as it is.
            if (link) {
                removeFile(files.resolvConf);
                // symlink() refuses a path that exists, hence the removal just before. trimmed()
                // takes off the line feed that setup added to the target.
                if (symlink(link->trimmed().constData(),
                            QFile::encodeName(files.resolvConf).constData()) != 0) {
                    throw Failure(QStringLiteral("Couldn't link %1: %2")
                                      .arg(files.resolvConf, systemError(errno)));
                }
            } else if (entryExists(layout.file(QStringLiteral("resolv.conf.absent")))) {
                removeFile(files.resolvConf);
            } else if (original) {
                writeInPlace(files.resolvConf, *original);
            } else {
                throw Failure(QStringLiteral("The earlier DNS settings weren't kept."));
            }
            if (record.networkManager) {
                // Done after resolv.conf is back, so NetworkManager takes over again from the
                // restored state.
                removeFile(files.networkManagerDropIn);
                if (files.live && systemdRunning() &&
                    unitActive(QStringLiteral("NetworkManager.service"))) {
                    runProgram(
                        QStringLiteral("systemctl"),
                        {QStringLiteral("reload"), QStringLiteral("NetworkManager.service")});
                }
            }
        }
    });

    attempt(QStringLiteral("the DNS filter"), [&] {
        if (!files.live) {
            return;
        }
        if (record.services == QLatin1String("systemd")) {
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("disable"), QStringLiteral("--now"), kDnsUnitName});
        } else if (record.services == QLatin1String("direct")) {
            stopProcess(layout, kFilterPid);
        }
    });

    attempt(QStringLiteral("the hosts file"), [&] {
        const auto hosts = readHosts(layout);
        // A hosts file without the block's start marker isn't rewritten at all.
        if (hosts && hosts->contains("STEWARD START")) {
            writeHosts(layout, hostsWithoutBlock(*hosts));
        }
    });

    attempt(QStringLiteral("the block page"), [&] { removeBlockPage(layout, record); });
    attempt(QStringLiteral("the browser policies"), [&] { removeBrowserPolicies(layout); });

    attempt(QStringLiteral("the certificate trust"), [&] {
        if (record.trust == QLatin1String("none")) {
            return;
        }
        const QString anchor = anchorOf(layout, record);
        // If the anchor is already gone, the slow rebuild of the trust store is skipped, as on a
        // second removal.
        if (entryExists(anchor)) {
            removeFile(anchor);
            refreshTrustStore(layout, record, true);
        }
    });

    // Its marks go with it: the kernel drops them once it has stopped.
    attempt(QStringLiteral("the blocking of apps"), [&] {
        // systemctl reports an error when told to disable a unit that doesn't exist, so an apps
        // service that was never installed must not reach that call.
        const bool installed = entryExists(files.unitsDir + QLatin1Char('/') + kAppsUnitName);
        if (installed && files.live && record.services == QLatin1String("systemd")) {
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("disable"), QStringLiteral("--now"), kAppsUnitName});
        } else if (files.live && record.services == QLatin1String("direct")) {
            stopProcess(layout, kAppsPid);
        }
        removeFile(files.unitsDir + QLatin1Char('/') + kAppsUnitName);
    });

    attempt(QStringLiteral("the service units"), [&] {
        if (files.live && record.services == QLatin1String("systemd")) {
            // The result is ignored, so a failure here doesn't keep the unit files from being
            // deleted. The watchdog itself runs on until the last step.
            runProgram(QStringLiteral("systemctl"), {QStringLiteral("disable"), kWatchdogUnitName});
        }
        removeFile(files.dnsUnit);
        removeFile(files.unitsDir + QLatin1Char('/') + kBlockPageUnitName);
        removeFile(files.watchdogUnit);
        removeNetworkUnit(layout, files.unitsDir);
        if (files.live && record.services == QLatin1String("systemd")) {
            // Comes after the deletions, so that systemd drops the units whose files are gone.
            mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        }
    });

    // The watchdog goes last: it may be what runs this removal's parent.
    attempt(QStringLiteral("the watchdog"), [&] {
        if (!files.live) {
            return;
        }
        if (record.services == QLatin1String("systemd")) {
            // With --no-block the stop is only queued. Waiting for it could mean waiting for the
            // end of the very process tree this removal runs in.
            mustRun(QStringLiteral("systemctl"),
                    {QStringLiteral("--no-block"), QStringLiteral("stop"), kWatchdogUnitName});
        } else if (record.services == QLatin1String("direct")) {
            stopProcess(layout, kWatchdogPid);
        }
    });
    return failed;
}

namespace programs {

void mustRun(const QString& name, const QStringList& arguments) {
    // The qualified name is needed: a plain mustRun would find this function itself and call it
    // without end.
    engine::mustRun(name, arguments);
}
// Gives just success or failure; the error text is dropped, so use mustRun where the cause
// matters.
bool runs(const QString& name, const QStringList& arguments) {
    return runProgram(name, arguments).ok;
}
QString find(const QString& name) {
    return findProgram(name);
}
bool unitEnabled(const QString& unit) {
    return engine::unitEnabled(unit);
}
// Unlike the internal function of the same name, this keeps the pid and stops the earlier process
// first. The command line must contain the state folder's path, or stop() won't recognise the
// process.
void startDetached(const Layout& layout, const QStringList& argv, const QString& pidFile,
                   const QString& logPath) {
    startKept(layout, argv, pidFile, logPath);
}
void stop(const Layout& layout, const QString& pidFile) {
    stopProcess(layout, pidFile);
}

} // namespace programs

} // namespace steward::engine
