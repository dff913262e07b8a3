/*
 * Sets up, starts, checks and removes two programs: the page, a web server on port 80, and the
 * signer, which alone is handed the authority's private key. makeBlockPageAuthority comes first,
 * since both programs are given the paths it fills. Starting and restarting go through launch, by
 * systemd or directly, and then wait until both answer; blockPagePart bundles the same check and
 * launch for a guard to call. Except for removal, starts and checks are gated by guarded.
 * removeBlockPage works in the opposite direction: programs, then key and folders, then accounts.
 */
#include "system/BlockPage.h"

#include "StewardBlockPageCore/Certificates.h"
#include "StewardBlockPageCore/Page.h"
#include "machine/SystemPrograms.h"
#include "state/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace steward::engine {
namespace {

// An empty root means the running machine itself. With a root set, files are still written and
// removed under it, but the callers that ask this start no program and touch no account.
bool live(const Layout& layout) {
    return layout.root.isEmpty();
}

// Judged by the copy kept in the units folder, so it also holds on a machine where the programs
// are started without systemd.
bool installed(const Layout& layout) {
    return QFileInfo::exists(layout.keptUnit(kBlockPageUnitName));
}

struct Account {
    uid_t uid;
    gid_t gid;
};

std::optional<Account> account(const QString& user) {
    const QByteArray name = user.toUtf8();
    // getpwnam returns storage that the next lookup may overwrite, so the two ids are copied out
    // at once. A failed lookup gives nothing, just as an unknown name does.
    if (const passwd* entry = getpwnam(name.constData())) {
        return Account{entry->pw_uid, entry->pw_gid};
    }
    return std::nullopt;
}

// The processes that run as one of our own accounts: any one is that
// program's, since nothing else runs as it.
std::vector<pid_t> processesOf(uid_t uid) {
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        struct stat st {};
        // Names such as "self" fail the number test, and pid 1 is left out. The owner of /proc/PID
        // is normally the user the process runs as; one that ended since the listing fails the
        // stat and is skipped.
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
    // 50 rounds with a pause of 100 ms make about five seconds. The processes are listed afresh in
    // each round, so one started in between is caught as well. If some outlast the rounds, the
    // function simply returns.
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

// Returns an existing account as it is, so calling this on every start is harmless. useradd picks
// the ids, which is why the name is looked up again afterwards. The account gets a group of its
// own, which makeBlockPageAuthority needs to let the page, and not others, reach the signer's
// folder.
Account ensureAccount(const QString& user, const QString& comment) {
    if (const auto existing = account(user)) {
        return *existing;
    }
    programs::mustRun(QStringLiteral("useradd"),
                      {QStringLiteral("--system"), QStringLiteral("--user-group"),
                       QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                       QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                       QStringLiteral("/usr/sbin/nologin"), QStringLiteral("--comment"), comment,
                       user});
    if (const auto made = account(user)) {
        return *made;
    }
    throw Failure(QStringLiteral("The user %1 couldn't be made.").arg(user));
}

Account pageAccount() {
    return ensureAccount(kBlockPageUser, QStringLiteral("Steward block page"));
}

Account signerAccount() {
    return ensureAccount(kSignerUser, QStringLiteral("Steward block page signer"));
}

bool answering(const Layout& layout) {
    // The signer is asked first: that is a quick local connect, and if it fails the page isn't
    // tried.
    return signerAnswers(layout) && blockPageAnswers(500);
}

void waitUntilAnswering(const Layout& layout) {
    if (waitUntil([&] { return answering(layout); }, kStartBound, WaitClock::machine(),
                  std::chrono::milliseconds(200))) {
        return;
    }
    // The signer is asked once more just to choose the message. If both are silent it is the
    // signer that gets named.
    throw Failure(signerAnswers(layout)
                      ? QStringLiteral("The block page (steward-blockpage) didn't answer.")
                      : QStringLiteral("The block page's signer (steward-signer) didn't answer."));
}

// The reason completes the sentence, as in "setpriv isn't installed, so the block page can't run
// as its own user."
QString required(const QString& program, const QString& why) {
    const QString path = programs::find(program);
    if (path.isEmpty()) {
        throw Failure(QStringLiteral("%1 isn't installed, so %2.").arg(program, why));
    }
    return path;
}

// The signer as its own user with no right at all, in a network namespace
// of its own that holds nothing: its socket is a file, which it still
// reaches. Then the page as its own user, with only the right to bind ports
// below 1024.
void startDirectly(const Layout& layout) {
    const Account page = pageAccount();
    const Account signer = signerAccount();
    const QString setpriv =
        required(QStringLiteral("setpriv"), QStringLiteral("the block page can't run as its own "
                                                           "user"));
    const QString unshare = required(QStringLiteral("unshare"),
                                     QStringLiteral("the block page's signer can't be kept off "
                                                    "the network"));
    for (const std::string_view log : {statefile::kBlockPageLog, statefile::kSignerLog}) {
        // A log past 1 MiB is dropped whole before the new start. A missing file has size 0 and is
        // passed over.
        if (QFileInfo(layout.file(log)).size() > 1024 * 1024) {
            removeFile(layout.file(log));
        }
    }
    // The page is stopped first and started last, so a new page comes up after the signer's start.
    programs::stop(layout, statefile::kBlockPagePid);
    QStringList signerArgv;
    // unshare has to come before setpriv: making a network namespace takes a privilege that
    // setpriv then gives up. Each of them replaces itself with the next program, so the signer
    // ends up in the same process. The signer is given the key, the certificate, the state folder
    // for its lists, and the socket to listen on.
    signerArgv << unshare << QStringLiteral("--net") << QStringLiteral("--") << setpriv
               << QStringLiteral("--reuid=%1").arg(signer.uid)
               << QStringLiteral("--regid=%1").arg(signer.gid) << QStringLiteral("--clear-groups")
               << QStringLiteral("--inh-caps=-all") << QStringLiteral("--bounding-set=-all")
               << QStringLiteral("--no-new-privs") << QStringLiteral("--")
               << layout.file(statefile::kSignerProgram) << QStringLiteral("--certificate")
               << layout.file(statefile::kCaCertificate) << QStringLiteral("--key")
               << layout.file(statefile::kAuthorityKey) << QStringLiteral("--lists")
               << layout.stateDir << QStringLiteral("--socket")
               << layout.file(statefile::kSignerSocket);
    programs::startDetached(layout, signerArgv, statefile::kSignerPid,
                            layout.file(statefile::kSignerLog));

    QStringList argv;
    // The right to bind low ports is put in the inheritable and ambient sets, since a program run
    // by an ordinary user would otherwise lose it at exec. The bounding set is cut down to the
    // same right. The page is told where the certificate and the signer's socket are, but not the
    // key.
    argv << setpriv << QStringLiteral("--reuid=%1").arg(page.uid)
         << QStringLiteral("--regid=%1").arg(page.gid) << QStringLiteral("--clear-groups")
         << QStringLiteral("--inh-caps=-all,+net_bind_service")
         << QStringLiteral("--ambient-caps=-all,+net_bind_service")
         << QStringLiteral("--bounding-set=-all,+net_bind_service") << QStringLiteral("--")
         << layout.file(statefile::kBlockPageProgram) << QStringLiteral("--certificate")
         << layout.file(statefile::kCaCertificate) << QStringLiteral("--signer")
         << layout.file(statefile::kSignerSocket);
    programs::startDetached(layout, argv, statefile::kBlockPagePid,
                            layout.file(statefile::kBlockPageLog));
}

// The group is passed apart from the owner because the signer's folder belongs to the signer but
// carries the page's group.
void giveTo(const QString& path, const Account& owner, gid_t group) {
    if (chown(QFile::encodeName(path).constData(), owner.uid, group) != 0) {
        throw Failure(QStringLiteral("Couldn't give the block page's signer its files."));
    }
}

// Three things must hold: the running machine, a kept unit, and a record that doesn't say "none".
// Otherwise start and restart do nothing, and the check in blockPagePart reports that all is well.
bool guarded(const Layout& layout, const SystemRecord& record) {
    return live(layout) && installed(layout) && record.services != QLatin1String("none");
}

// Started (or started again) without waiting for them to answer.
void launch(const Layout& layout, const SystemRecord& record, bool restart) {
    // Whatever isn't "systemd" is started directly, "none" too, so callers ask guarded first. The
    // restart flag makes no difference here, as startDirectly begins by stopping the page.
    if (record.services != QLatin1String("systemd")) {
        startDirectly(layout);
    } else if (restart) {
        // Enabling comes along with the restart, so units that were switched off also return at
        // the next boot. A restart starts a unit that isn't running.
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), kSignerUnitName, kBlockPageUnitName});
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("restart"), kSignerUnitName, kBlockPageUnitName});
    } else {
        // systemd must read the unit files again before it can enable new or changed ones. With
        // --now, units already running are left running.
        programs::mustRun(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), QStringLiteral("--now"), kSignerUnitName,
                           kBlockPageUnitName});
    }
}

} // namespace

// Can be run again at will: a certificate and key that still load are kept, so the machine's trust
// in them holds, while folders, modes and owners are set anew.
void makeBlockPageAuthority(const Layout& layout) {
    const QString folder = layout.file(statefile::kAuthorityFolder);
    const QString signerFolder = layout.file(statefile::kSignerFolder);
    QDir().mkpath(folder);
    QDir().mkpath(signerFolder);
    QDir().mkpath(layout.file(statefile::kCaFolder));
    // Set after mkpath, whose result depends on the umask, and also to correct a folder that was
    // there before.
    chmod(QFile::encodeName(folder).constData(), 0700);
    // The block page's user passes through to the socket; nobody else.
    chmod(QFile::encodeName(signerFolder).constData(), 0710);
    const auto certificate = readOwn(layout.file(statefile::kCaCertificate));
    const auto key = readOwn(layout.file(statefile::kAuthorityKey));
    // Both files must be there and load together. If one is missing or fromPem throws, a new pair
    // is made, since a certificate is of no use without its own key.
    bool keep = false;
    if (certificate && key) {
        try {
            blockpage::Authority::fromPem(certificate->toStdString(), key->toStdString());
            keep = true;
        } catch (const blockpage::CertificateError&) {
        }
    }
    // Below, 32 random bits become eight hexadecimal digits, padded with zeros on the left: 1f3
    // gives 000001f3.
    if (!keep) {
        // The name carries a few random characters, so no two machines'
        // authorities are taken for one another.
        const QString tag =
            QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
        try {
            const auto authority =
                blockpage::Authority::create(tag.toStdString(), blockpage::SystemClock::now());
            const std::string keyPem = authority.keyPem();
            // The key is readable by its owner alone, and the signer becomes that owner further
            // down. The certificate is 0644 because the page reads it under another account.
            writeAtomic(layout.file(statefile::kAuthorityKey), QByteArray::fromStdString(keyPem),
                        0600);
            writeAtomic(layout.file(statefile::kCaCertificate),
                        QByteArray::fromStdString(authority.certificatePem()), 0644);
        } catch (const blockpage::CertificateError& error) {
            throw Failure(QStringLiteral("Couldn't make the block page's certificate authority: ") +
                          QString::fromStdString(error.what()));
        }
    }
    // A key an older installation left where the block page could read it
    // signs nothing any more: the authority above is a new one.
    removeFile(layout.file(statefile::kOldCaKey));
    removeFile(layout.file(statefile::kOldPageKey));
    // rmdir takes just an empty folder, so one that holds something else stays.
    QDir().rmdir(layout.file(statefile::kOldPageKeyFolder));
    // Only root can give files away or add accounts, and a tree under another root has no use for
    // this machine's ids.
    if (live(layout) && geteuid() == 0) {
        const Account page = pageAccount();
        const Account signer = signerAccount();
        giveTo(folder, signer, signer.gid);
        giveTo(layout.file(statefile::kAuthorityKey), signer, signer.gid);
        // With mode 0710 the page's group may pass through the folder to the socket but can't list
        // what is in it.
        giveTo(signerFolder, signer, page.gid);
    }
}

// A successful connect is the whole test; no request is sent, so it shows that the signer listens,
// not that it can sign. The socket type has to match the signer's own, or the connect fails.
bool signerAnswers(const Layout& layout) {
    const QByteArray path = QFile::encodeName(layout.file(statefile::kSignerSocket));
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // The comparison leaves room for the closing zero, which the zeroed structure already holds.
    // On Linux the field has 108 bytes, so the longest path that fits has 107.
    if (std::size_t(path.size()) >= sizeof to.sun_path) {
        return false;
    }
    std::memcpy(to.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    const bool answers = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return answers;
}

// Asks the page on this machine for "/" over plain HTTP. The timeout covers each wait by itself,
// not the whole exchange, so a reply that comes in pieces can take longer than timeoutMs.
bool blockPageAnswers(int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto waitFor = [&](short events) {
        pollfd p{fd, events, 0};
        // A timeout gives 0 and a failed poll gives -1, so both count as no. POLLHUP isn't
        // refused: a server that has answered and closed may have left data still to be read.
        return poll(&p, 1, timeoutMs) == 1 && !(p.revents & (POLLERR | POLLNVAL));
    };
    QByteArray reply;
    // HTTP/1.0 without keep-alive has the server close after its reply, which ends the reading
    // loop. Names under ".invalid" are reserved and belong to no real site.
    const QByteArray request = "GET / HTTP/1.0\r\nHost: steward-health.invalid\r\n\r\n";
    // On a non-blocking socket the connect usually reports EINPROGRESS; it is finished once the
    // socket can be written, and a refused one shows up as POLLERR. MSG_NOSIGNAL turns a closed
    // connection into an error where SIGPIPE would end the process. A request sent in part counts
    // as no answer.
    if ((connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS) &&
        waitFor(POLLOUT) &&
        send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char chunk[4096];
        // The limit of 64 KiB keeps an endless reply from another server on the port from filling
        // memory. It is checked before a read, so one last chunk may go past it.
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
    // The title is checked along with the status, because some other web server on port 80 could
    // answer 200 too.
    return reply.startsWith("HTTP/1.1 200") && reply.contains(title);
}

void startBlockPage(const Layout& layout, const SystemRecord& record) {
    if (guarded(layout, record)) {
        launch(layout, record, false);
        waitUntilAnswering(layout);
    }
}

void restartBlockPage(const Layout& layout, const SystemRecord& record) {
    if (guarded(layout, record)) {
        launch(layout, record, true);
        waitUntilAnswering(layout);
    }
}

// A Failure is printed and goes no further, so the caller carries on without the page; other
// exceptions still pass through. The flush puts the line out before whatever is printed next by
// another program.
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

bool blockPageUnitEnabled(const Layout& layout) {
    // With no kept unit there is nothing to enable, so the answer is yes and a caller sees nothing
    // to repair.
    return !installed(layout) ||
           (programs::unitEnabled(kBlockPageUnitName) && programs::unitEnabled(kSignerUnitName));
}

// Enables both units for the next boot without starting them; launch is what starts them.
void enableBlockPageUnit(const Layout& layout) {
    if (installed(layout)) {
        programs::mustRun(QStringLiteral("systemctl"),
                          {QStringLiteral("enable"), kSignerUnitName, kBlockPageUnitName});
    }
}

// The callbacks capture the layout and record by copy, since they are called after this function
// has returned. The check allows the page a second try with longer waits, 1000 ms and then 2000
// ms, but a signer that refuses the connect fails it at once.
GuardedPart blockPagePart(const Layout& layout, const SystemRecord& record) {
    return {QStringLiteral("block page"),
            QStringLiteral("blockpage-tamper"),
            QStringLiteral("The block page (steward-blockpage) had stopped answering; it was "
                           "started again."),
            QStringLiteral("The block page (steward-blockpage) stopped answering and couldn't "
                           "be started again."),
            [layout, record] {
                // One missed answer is no proof: a busy machine may be slow once.
                return !guarded(layout, record) ||
                       (signerAnswers(layout) &&
                        (blockPageAnswers(1000) || blockPageAnswers(2000)));
            },
            [layout, record] {
                if (guarded(layout, record)) {
                    // Calls launch and not restartBlockPage, so it returns without waiting and
                    // throws no failure over a late answer; the callback after it tells whether
                    // both answer.
                    launch(layout, record, true);
                }
            },
            [layout] { return answering(layout); }};
}

// The order matters: the programs stop before their files go, and the accounts go last, once
// nothing runs as them. Files and folders already gone are no obstacle, so a removal that broke
// off can be run again.
void removeBlockPage(const Layout& layout, const SystemRecord& record) {
    if (live(layout)) {
        if (record.services == QLatin1String("systemd")) {
            // The result isn't looked at: units that are already gone must not keep the rest from
            // being removed.
            programs::runs(QStringLiteral("systemctl"),
                           {QStringLiteral("disable"), QStringLiteral("--now"), kBlockPageUnitName,
                            kSignerUnitName});
        } else if (record.services == QLatin1String("direct")) {
            programs::stop(layout, statefile::kBlockPagePid);
            programs::stop(layout, statefile::kSignerPid);
        }
    }
    // Without the key nobody can sign for the machine's trust any more.
    removeFile(layout.file(statefile::kAuthorityKey));
    removeFile(layout.file(statefile::kOldPageKey));
    removeFile(layout.file(statefile::kSignerSocket));
    for (const std::string_view folder :
         {statefile::kAuthorityFolder, statefile::kOldPageKeyFolder, statefile::kSignerFolder}) {
        // rmdir removes only an empty folder, so an unexpected file inside makes it stay. The
        // check after it then reports the folder by name, and the accounts are kept because the
        // failure leaves the function here.
        QDir().rmdir(layout.file(folder));
        if (QFileInfo::exists(layout.file(folder))) {
            throw Failure(QStringLiteral("The block page's folder %1 couldn't be removed.")
                              .arg(layout.file(folder)));
        }
    }
    if (live(layout) && geteuid() == 0) {
        // The programs stopped above; a copy started a moment before (a
        // round of the watchdog) may still be going.
        for (const QString& user : {kBlockPageUser, kSignerUser}) {
            // An account that doesn't exist is skipped. For one that does, its processes end
            // first, because userdel refuses to delete a user who still has some running.
            if (const auto who = account(user)) {
                endProcessesOf(who->uid);
                programs::mustRun(QStringLiteral("userdel"), {user});
            }
        }
    }
}

} // namespace steward::engine
