/*
 * Prepares, starts, probes and removes a small web server that runs under its own account and
 * answers on loopback port 80. makeBlockPageAuthority leaves the key and certificate that
 * startDirectly names on the server's command line. Starting and restarting go through systemd or
 * a detached setpriv process, as the system record says, and both then wait until blockPageAnswers
 * succeeds. The same probe tells the watchdog's piece whether a restart is needed. Removal stops
 * the server first and deletes the account last, after the key it owned.
 */
#include "BlockPage.h"

#include "Files.h"
#include "StewardBlockPageCore/Certificates.h"
#include "StewardBlockPageCore/Page.h"
#include "SystemPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace steward::engine {
namespace {

// Must stay the folder part of kKey: the 0700 mode, the change of owner and the final rmdir all
// act on this path.
const QString kKeyFolder = QStringLiteral("blockpage");
const QString kKey = QStringLiteral("blockpage/authority.key");
const QString kCertificate = QStringLiteral("ca/steward-ca.crt");
const QString kOldKey = QStringLiteral("ca/steward-ca.key");
const QString kPid = QStringLiteral("steward-blockpage.pid");
const QString kLog = QStringLiteral("steward-blockpage.log");
const QString kProgram = QStringLiteral("steward-blockpage");
// Counts the sleeps between probes, not the probes themselves: at 200 ms a step it allows 50
// tries.
constexpr int kStartMs = 10000;

// An empty root is the real machine. Under another root the authority's files are still made, but
// no account is created and no server started.
bool live(const Layout& layout) {
    return layout.root.isEmpty();
}

// The unit file stands for the whole installation, so it is looked for even where the server is
// started without systemd.
bool installed(const Layout& layout) {
    return QFileInfo::exists(layout.file(QStringLiteral("units/") + kBlockPageUnitName));
}

struct Account {
    uid_t uid;
    gid_t gid;
};

// The ids are copied out because getpwnam's entry lies in storage that a later lookup may
// overwrite. A missing user and a failed lookup both give nothing.
std::optional<Account> account() {
    const QByteArray name = kBlockPageUser.toUtf8();
    if (const passwd* entry = getpwnam(name.constData())) {
        return Account{entry->pw_uid, entry->pw_gid};
    }
    return std::nullopt;
}

// The processes that run as the block page's own account: any one is the
// block page's, since nothing else runs as it.
std::vector<pid_t> processesOf(uid_t uid) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        struct stat st {};
        // Entries such as "self" don't parse as numbers, and pid > 1 keeps init out of what is
        // later killed. A process that ends before the stat simply drops out.
        if (number && pid > 1 &&
            ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &st) == 0 &&
            st.st_uid == uid) {
            found.push_back(pid);
        }
    }
    return found;
}

// Ends every process of the account and waits (a few seconds at most) until
// none is left, so the account can go.
void endProcessesOf(uid_t uid) {
    // The list is read again each round, so a child forked while the others were being killed is
    // caught in the next one. 50 rounds of 100 ms make about 5 seconds, after which it returns
    // whatever is left.
    for (int round = 0; round < 50; ++round) {
        const std::vector<pid_t> left = processesOf(uid);
        if (left.empty()) {
            return;
        }
        for (const pid_t pid : left) {
            ::kill(pid, SIGKILL);
        }
        QThread::msleep(100);
    }
}

// Can be called repeatedly: an existing account is returned as it is. After useradd a second
// lookup is needed, since the system picks the ids.
Account ensureAccount() {
    if (const auto existing = account()) {
        return *existing;
    }
    programs::mustRun(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--user-group"),
                       QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                       QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                       QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"),
                       QStringLiteral("Steward block page"), kBlockPageUser});
    if (const auto made = account()) {
        return *made;
    }
    throw Failure(QStringLiteral("The block page's user couldn't be made."));
}

void waitUntilAnswering() {
    for (int waited = 0; waited < kStartMs; waited += 200) {
        if (blockPageAnswers(500)) {
            return;
        }
        QThread::msleep(200);
    }
    throw Failure(QStringLiteral("The block page (steward-blockpage) didn't answer."));
}

void startDirectly(const Layout& layout) {
    const Account who = ensureAccount();
    QStringList argv;
    const QString setpriv = programs::find(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        throw Failure(QStringLiteral("setpriv isn't installed, so the block page can't run as "
                                     "its own user."));
    }
    // An ordinary user can't normally bind port 80, so one capability is kept. It has to be
    // inheritable to be ambient, and ambient to survive the exec of a plain program under the new
    // uid. Everything after "--" is the server's own command line.
    argv << setpriv << QStringLiteral("--reuid=%1").arg(who.uid)
         << QStringLiteral("--regid=%1").arg(who.gid) << QStringLiteral("--clear-groups")
         << QStringLiteral("--inh-caps=-all,+net_bind_service")
         << QStringLiteral("--ambient-caps=-all,+net_bind_service")
         << QStringLiteral("--bounding-set=-all,+net_bind_service") << QStringLiteral("--")
         << layout.file(kProgram) << QStringLiteral("--certificate") << layout.file(kCertificate)
         << QStringLiteral("--key") << layout.file(kKey);
    // A log of more than 1 MiB is dropped before the start; a missing one has size 0 and passes.
    if (QFileInfo(layout.file(kLog)).size() > 1024 * 1024) {
        removeFile(layout.file(kLog));
    }
    programs::startDetached(layout, argv, kPid, layout.file(kLog));
}

} // namespace

// Running it again keeps a pair that still loads, so a certificate the machine already trusts
// isn't replaced needlessly.
void makeBlockPageAuthority(const Layout& layout) {
    const QString folder = layout.file(kKeyFolder);
    QDir().mkpath(folder);
    QDir().mkpath(layout.file(QStringLiteral("ca")));
    // Closed to others before any key is written into it, and set again on each run in case the
    // folder already existed.
    chmod(QFile::encodeName(folder).constData(), 0700);
    const auto certificate = readOwn(layout.file(kCertificate));
    const auto key = readOwn(layout.file(kKey));
    bool keep = false;
    if (certificate && key) {
        try {
            blockpage::Authority::fromPem(certificate->toStdString(), key->toStdString());
            keep = true;
        } catch (const blockpage::CertificateError&) {
        }
    }
    // Reached when either file is absent or the pair is refused. The tag is padded to eight hex
    // digits: 0xabc becomes "00000abc".
    if (!keep) {
        // The name carries a few random characters, so no two machines'
        // authorities are taken for one another.
        const QString tag =
            QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
        try {
            const auto authority =
                blockpage::Authority::create(tag.toStdString(), blockpage::SystemClock::now());
            const std::string keyPem = authority.keyPem();
            // The private key is readable by its owner alone, while the certificate goes to
            // another folder with mode 0644 so that others can read it.
            writeAtomic(layout.file(kKey), QByteArray::fromStdString(keyPem), 0600);
            writeAtomic(layout.file(kCertificate),
                        QByteArray::fromStdString(authority.certificatePem()), 0644);
        } catch (const blockpage::CertificateError& error) {
            throw Failure(QStringLiteral("Couldn't make the block page's certificate authority: ") +
                          QString::fromStdString(error.what()));
        }
    }
    removeFile(layout.file(kOldKey));
    // Root has just made the folder and key with owner-only modes, so the server's account
    // couldn't open them without this change of owner.
    if (live(layout) && geteuid() == 0) {
        const Account who = ensureAccount();
        for (const QString& path : {folder, layout.file(kKey)}) {
            if (chown(QFile::encodeName(path).constData(), who.uid, who.gid) != 0) {
                throw Failure(QStringLiteral("Couldn't give the block page its key."));
            }
        }
    }
}

// The timeout applies to each wait, not to the whole exchange, so a server that trickles its reply
// can take longer than timeoutMs.
bool blockPageAnswers(int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection shows up as POLLERR and fails here. POLLHUP is let through, because
    // data may still be waiting after the other side hangs up.
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        return poll(&p, 1, timeoutMs) == 1 && !(p.revents & (POLLERR | POLLNVAL));
    };
    QByteArray reply;
    const QByteArray request = "GET / HTTP/1.0\r\nHost: steward-health.invalid\r\n\r\n";
    // The socket doesn't block, so a connect still under way reports EINPROGRESS and is finished
    // by the wait for POLLOUT. MSG_NOSIGNAL turns a closed connection into an error instead of a
    // SIGPIPE that would end the tool.
    if ((connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) &&
        waitFor(POLLOUT) &&
        send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char chunk[4096];
        // Reading ends when the server closes, a wait runs out or 64 KiB are reached; the last
        // chunk may go slightly past that.
        while (reply.size() < 64 * 1024 && waitFor(POLLIN)) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            reply.append(chunk, int(n));
        }
    }
    close(fd);
    const QByteArray title =
        "<title>" +
        QByteArray(blockpage::kPageTitle.data(), qsizetype(blockpage::kPageTitle.size())) +
        "</title>";
    // The title is checked as well as the status, so another web server on port 80 doesn't pass
    // for the block page.
    return reply.startsWith("HTTP/1.1 200") && reply.contains(title);
}

void startBlockPage(const Layout& layout, const SystemRecord& record) {
    if (!live(layout) || !installed(layout) || record.services == QLatin1String("none")) {
        return;
    }
    // The reload makes systemd read the unit file as it is now. With "enable --now" a unit that is
    // already running is left running, unlike in restartBlockPage.
    if (record.services == QLatin1String("systemd")) {
        programs::mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), QStringLiteral("--now"), kBlockPageUnitName});
    } else {
        startDirectly(layout);
    }
    waitUntilAnswering();
}

// Enabling comes first so that a unit someone disabled also returns at the next boot; "restart"
// starts a stopped unit too.
void restartBlockPage(const Layout& layout, const SystemRecord& record) {
    if (!live(layout) || !installed(layout) || record.services == QLatin1String("none")) {
        return;
    }
    if (record.services == QLatin1String("systemd")) {
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), kBlockPageUnitName});
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("restart"), kBlockPageUnitName});
    } else {
        startDirectly(layout);
    }
    waitUntilAnswering();
}

// Turns a Failure into a printed line so the caller can carry on; other exceptions still pass
// through.
void startBlockPageOrSay(const Layout& layout, const SystemRecord& record, bool restart) {
    try {
        if (restart) {
            restartBlockPage(layout, record);
        } else {
            startBlockPage(layout, record);
        }
    } catch (const Failure& failure) {
        std::printf("The block page couldn't start (%s); the watchdog keeps trying.\n",
                    failure.what());
        std::fflush(stdout);
    }
}

// True when nothing is installed, so a caller has nothing to put right.
bool blockPageUnitEnabled(const Layout& layout) {
    return !installed(layout) || programs::unitEnabled(kBlockPageUnitName);
}

void enableBlockPageUnit(const Layout& layout) {
    if (installed(layout)) {
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), kBlockPageUnitName});
    }
}

// Both functions capture the layout and record by copy, so the piece can outlive the references
// passed in here.
Piece blockPagePiece(const Layout& layout, const SystemRecord& record) {
    return {QStringLiteral("block page"),
            QStringLiteral("blockpage-tamper"),
            QStringLiteral("The block page (steward-blockpage) had stopped answering; it was "
                           "started again."),
            QStringLiteral("The block page (steward-blockpage) stopped answering and couldn't "
                           "be started again."),
            [layout, record] {
                // Where no server is meant to run, the piece counts as intact and no restart is
                // tried.
                if (!live(layout) || !installed(layout) ||
                    record.services == QLatin1String("none")) {
                    return true;
                }
                // One missed answer is no proof: a busy machine may be slow once.
                return blockPageAnswers(1000) || blockPageAnswers(2000);
            },
            [layout, record] { restartBlockPage(layout, record); }};
}

void removeBlockPage(const Layout& layout, const SystemRecord& record) {
    if (live(layout)) {
        if (record.services == QLatin1String("systemd")) {
            programs::runs(
                QStringLiteral("systemctl"),
                {QStringLiteral("disable"), QStringLiteral("--now"), kBlockPageUnitName});
        } else if (record.services == QLatin1String("direct")) {
            programs::stop(layout, kPid);
        }
    }
    // Without the key nobody can sign for the machine's trust any more.
    removeFile(layout.file(kKey));
    // rmdir takes away an empty folder and nothing else, so any other file left inside leads to
    // the failure below, before the account is touched.
    QDir().rmdir(layout.file(kKeyFolder));
    if (QFileInfo::exists(layout.file(kKeyFolder))) {
        throw Failure(QStringLiteral("The block page's key folder couldn't be removed."));
    }
    if (live(layout) && geteuid() == 0) {
        if (const auto who = account()) {
            // The page stopped above; a copy of it started a moment before
            // (a round of the watchdog) may still be going.
            endProcessesOf(who->uid);
            programs::mustRun(QStringLiteral("userdel"), {kBlockPageUser});
        }
    }
}

} // namespace steward::engine
