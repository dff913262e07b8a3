/*
 * Posts this machine's device calls to the backend through curl and keeps the times that decide
 * when to try again. The flush, the delivery a person asks for and the claim each take the relay's
 * lock and run their requests through a Calls, with deliverHeld enrolling if needed, then sending
 * queued messages, then a heartbeat. Calls builds a body and passes it to a RelayCallFolder, which
 * holds curl's settings and answer. The state lock is taken here only to record an answer, after
 * the request has ended. The global inFlight lets the signal handler kill curl and delete the
 * folder, so just one folder can exist at a time.
 */
#include "relay/RelayDelivery.h"

#include "machine/CurlRun.h"
#include "machine/SystemPrograms.h"
#include "machine/SystemRecord.h"
#include "relay/Relay.h"
#include "state/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace steward::engine {
namespace {

constexpr qint64 kRetrySeconds = 60;
// Counted from the last success of any kind: enrolments and settled messages call relayHeard too,
// so a busy relay sends no separate heartbeat.
constexpr qint64 kHeartbeatSeconds = 3600;
// How long a delivery the person asked for waits for another to finish.
constexpr int kAskedWaitSeconds = 45;
// Given to curl as its limit and checked again by post() on the file curl wrote.
constexpr qint64 kAnswerBodyCap = 64 * 1024;

qint64 nowSecs() {
    return now().toSecsSinceEpoch();
}

// A missing or malformed file reads as 0, a time long past, so a damaged record makes a retry or
// heartbeat due instead of blocking it. Twelve digits fit a qint64 with ample room for the hour
// added later.
qint64 readSeconds(const Layout& layout, std::string_view name) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,12}$"));
    const QString text = QString::fromLatin1(readOwn(layout.file(name)).value_or("").trimmed());
    return form.match(text).hasMatch() ? text.toLongLong() : 0;
}

void writeSeconds(const Layout& layout, std::string_view name, qint64 value) {
    writeAtomic(layout.file(name), QByteArray::number(value) + '\n', 0600);
}

// ---- stopping -------------------------------------------------------------
//
// What a TERM or INT must clean up while a call folder exists, kept where
// the signal handler reaches it without allocating: the folder's paths and
// the curl running, if any.
struct CallsInFlight {
    char dir[PATH_MAX] = {};
    char config[PATH_MAX] = {};
    char answer[PATH_MAX] = {};
    // Zero means no curl is running. The handler must not pass it to kill(), where 0 would signal
    // the whole process group.
    volatile sig_atomic_t curl = 0;
    bool active = false;
    // The handlers in force before the folder was made, put back by its destructor.
    struct sigaction term {};
    struct sigaction interrupt {};
};
CallsInFlight inFlight;

// Makes only calls that are allowed in a signal handler. _exit runs no destructors, so the folder
// is cleared by hand, files first because rmdir needs it empty. SIGTERM (15) ends the process with
// status 143.
extern "C" void stopCalls(int signal) {
    const pid_t curl = pid_t(inFlight.curl);
    if (curl > 0) {
        ::kill(curl, SIGKILL);
        // Waiting until curl is gone keeps it from writing the answer file again after the unlink
        // below.
        while (::waitpid(curl, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::unlink(inFlight.config);
    ::unlink(inFlight.answer);
    ::rmdir(inFlight.dir);
    ::_exit(128 + signal);
}

bool copyPath(char (&into)[PATH_MAX], const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    // Equal length is refused too, because the copy includes the terminating zero: with a PATH_MAX
    // of 4096, the longest path taken is 4095 bytes.
    if (bytes.size() >= PATH_MAX) {
        return false;
    }
    std::memcpy(into, bytes.constData(), size_t(bytes.size()) + 1);
    return true;
}

// TERM and INT held back while a curl starts, so none arrives before its
// process is known to the handler; the curl itself starts with them let
// through.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        ::sigprocmask(SIG_BLOCK, &stops, &before_);
    }
    // Restores the earlier mask instead of simply unblocking, so a signal the caller had blocked
    // stays blocked. A stop that arrived meanwhile is delivered here.
    ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// ---- a run's calls ---------------------------------------------------------

bool backendNamed(const Layout& layout) {
    // A cheap text search that spares taking the lock when no server is named; readBackend in
    // Calls::begin() decides whether the settings are usable.
    return readOwn(layout.file(statefile::kRelayConf)).value_or("").contains("\"backend_url\"");
}

// How long the person's delivery waits for the relay's lock; tests shorten
// it with STEWARD_RELAY_LOCK_WAIT (seconds, at most the usual 45).
int askedWaitSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("STEWARD_RELAY_LOCK_WAIT", &ok);
    // "0" means a single attempt and "30" waits 30 seconds; "60", "-1", text or an unset variable
    // all give 45.
    return ok && seconds >= 0 && seconds < kAskedWaitSeconds ? seconds : kAskedWaitSeconds;
}

// The requests of one run, sharing one folder and one set of settings. begin() must have returned
// true before call() or enrol(), which use the folder unchecked. The layout is held by reference
// and must outlive this object.
class Calls {
public:
    explicit Calls(const Layout& layout) : layout_(layout) {}

    // The private folder and the request settings; false when no server
    // is set up. Throws Failure when the folder can't be made.
    bool begin() {
        // relayClaim begins before deliverHeld does so again; the second call keeps the same
        // folder.
        if (folder_) {
            return true;
        }
        const auto backend = readBackend(layout_);
        if (!backend) {
            return false;
        }
        folder_.emplace(layout_.stateDir);
        folder_->setConfig(curlConfig(*backend) + curlResolveLine(layout_, backend->url));
        return true;
    }

    // One device call (relay-body's arguments); throws Failure when its
    // body can't be made.
    RelayAnswer call(const QStringList& args) {
        return folder_->post(relayBodyText(layout_, args));
    }

    // Registers this machine, or brings its label and circle up to date.
    bool enrol() {
        // Noted before the attempt, which may itself delete the file. Only credentials that were
        // there and are now gone earn a second try; a first registration that fails, or a failure
        // that leaves them in place, returns false.
        const bool known = QFile::exists(layout_.file(statefile::kRelayDevice));
        try {
            enrolOnce();
        } catch (const Failure&) {
            // Credentials the server forgot (the answer dropped them): one
            // fresh registration.
            if (!known || QFile::exists(layout_.file(statefile::kRelayDevice))) {
                return false;
            }
            try {
                enrolOnce();
            } catch (const Failure&) {
                return false;
            }
        }
        // Cleared only after success, so a failed enrolment is tried again on the next run.
        removeFile(layout_.file(statefile::kRelayEnrollDue));
        relayHeard(layout_);
        return true;
    }

private:
    void enrolOnce() {
        const RelayAnswer answer = call({QStringLiteral("enroll")});
        StateLock lock(layout_.stateDir);
        takeEnrollAnswer(layout_, answer.status, answerObject(answer.body));
    }

    const Layout& layout_;
    std::optional<RelayCallFolder> folder_;
};

// Delivers the queued messages, oldest first, and checks in with the server
// once an hour. The caller holds the relay's lock.
void deliverHeld(const Layout& layout, Calls& calls) {
    // These messages are about to be posted from here, so the batch handed to the network unit is
    // taken back first.
    withdrawRelayBatch(layout);
    const QStringList ids = pendingIds(layout);
    const bool enrol = !QFile::exists(layout.file(statefile::kRelayDevice)) ||
                       QFile::exists(layout.file(statefile::kRelayEnrollDue));
    if (ids.isEmpty() && !enrol && !relayHeartbeatDue(layout)) {
        return;
    }
    if (!calls.begin()) {
        return;
    }
    // The calls below need credentials the server accepts, so a failed enrolment ends the run with
    // the messages still queued.
    if (enrol && !calls.enrol()) {
        relayBackOff(layout);
        return;
    }
    for (const QString& id : ids) {
        RelayAnswer answer;
        try {
            answer = calls.call({QStringLiteral("event"), id});
        } catch (const Failure&) {
            continue; // no longer queued
        }
        // Starts as queued so that a Failure while locking or marking counts as undelivered and
        // leads to the back-off.
        QString outcome = kQueued;
        try {
            StateLock lock(layout.stateDir);
            outcome = markDelivery(layout, id, answer.status);
        } catch (const Failure&) {
        }
        // The first message that stays queued ends the run, so later ones don't overtake it.
        if (outcome == kQueued) {
            relayBackOff(layout);
            return;
        }
        relayHeard(layout);
    }
    // Asked again because a message or enrolment above may just have restarted the hour.
    if (relayHeartbeatDue(layout)) {
        RelayAnswer answer;
        try {
            answer = calls.call({QStringLiteral("heartbeat")});
        } catch (const Failure&) {
            return;
        }
        if (answer.status != 200) {
            relayBackOff(layout);
            return;
        }
        relayHeard(layout);
    }
    // Reached only when no call asked for a back-off, so the retry time can go.
    relayCaughtUp(layout);
}

} // namespace

// ---- RelayCallFolder -------------------------------------------------------

RelayCallFolder::RelayCallFolder(const QString& parent) {
    if (inFlight.active) {
        throw Failure(QStringLiteral("The relay's calls are already under way."));
    }
    QByteArray name = QFile::encodeName(parent + QStringLiteral("/.relay.XXXXXX"));
    // The 16 spare bytes cover the longest name added below, "/curl.conf" with its zero (11
    // bytes), so the copyPath calls can't fail. mkdtemp fills in the X's in place, which is why
    // dir_ is read from name afterwards.
    if (name.size() + 16 >= PATH_MAX || !::mkdtemp(name.data())) {
        throw Failure(QStringLiteral("The relay couldn't make its private folder."));
    }
    dir_ = QFile::decodeName(name);
    copyPath(inFlight.dir, dir_);
    copyPath(inFlight.config, dir_ + QStringLiteral("/curl.conf"));
    copyPath(inFlight.answer, dir_ + QStringLiteral("/answer"));
    inFlight.curl = 0;
    // The paths and flags are set before the handlers are installed, since a signal may arrive at
    // once.
    inFlight.active = true;
    struct sigaction stop {};
    stop.sa_handler = stopCalls;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, &inFlight.term);
    ::sigaction(SIGINT, &stop, &inFlight.interrupt);
}

RelayCallFolder::~RelayCallFolder() {
    // Removed while the stop handlers are still installed, so a TERM during the removal still
    // clears the folder.
    QDir(dir_).removeRecursively();
    ::sigaction(SIGTERM, &inFlight.term, nullptr);
    ::sigaction(SIGINT, &inFlight.interrupt, nullptr);
    inFlight.active = false;
}

void RelayCallFolder::setConfig(const QByteArray& text) {
    // The address and headers go in a file for the owner alone, since command-line arguments can
    // show in process listings.
    writeAtomic(dir_ + QStringLiteral("/curl.conf"), text, 0600);
}

// Sends one body on curl's standard input. A status of 0 in the result means no usable HTTP
// answer, and the body is then empty.
RelayAnswer RelayCallFolder::post(const QByteArray& body) {
    const QString answerPath = dir_ + QStringLiteral("/answer");
    // An answer left by an earlier call must not be taken for this one's.
    QFile::remove(answerPath);
    RelayAnswer answer;
    // -q has to come first for curl to ignore its default configuration file. The body goes to a
    // file through -o, leaving only the status from -w on standard output. The 20-second limit
    // normally ends a request well before runCurl's 60.
    const QStringList arguments{QStringLiteral("-q"),
                                QStringLiteral("-sS"),
                                QStringLiteral("--proto"),
                                QStringLiteral("=http,https"),
                                QStringLiteral("--max-time"),
                                QStringLiteral("20"),
                                QStringLiteral("--connect-timeout"),
                                QStringLiteral("10"),
                                QStringLiteral("--max-filesize"),
                                QString::number(kAnswerBodyCap),
                                QStringLiteral("-K"),
                                dir_ + QStringLiteral("/curl.conf"),
                                QStringLiteral("-X"),
                                QStringLiteral("POST"),
                                QStringLiteral("--data-binary"),
                                QStringLiteral("@-"),
                                QStringLiteral("-o"),
                                answerPath,
                                QStringLiteral("-w"),
                                QStringLiteral("%{http_code}")};
    // TERM and INT wait until the handler knows curl's process.
    std::optional<StopSignalsHeld> held(std::in_place);
    const process::Finished done =
        runCurl(arguments, std::chrono::seconds(60), {body, true, [&held](pid_t pid) {
                                                          inFlight.curl = sig_atomic_t(pid);
                                                          held.reset();
                                                      }});
    // Needed when curl never started and the callback didn't run; otherwise it does nothing.
    held.reset();
    // A finished process's number can be reused, so the handler must no longer see it.
    inFlight.curl = 0;
    if (done.end == process::Finished::End::timedOut) {
        return answer;
    }
    const QByteArray status = QByteArray::fromStdString(done.output).trimmed();
    static const QRegularExpression three(QStringLiteral("^[0-9]{3}$"));
    // Curl's exit code isn't looked at, only that it exited. With no response it prints "000",
    // which passes the form and gives 0.
    if (done.end == process::Finished::End::exited &&
        three.match(QString::fromLatin1(status)).hasMatch()) {
        answer.status = status.toInt();
    }
    QFile file(answerPath);
    if (answer.status != 0 && file.open(QIODevice::ReadOnly)) {
        // Reading one byte past the cap tells a full answer from an oversized one: 65536 bytes are
        // kept, 65537 are dropped while the status stays.
        answer.body = file.read(kAnswerBodyCap + 1);
        if (answer.body.size() > kAnswerBodyCap) {
            answer.body.clear();
        }
    }
    QFile::remove(answerPath);
    return answer;
}

// ---- RelayLock -------------------------------------------------------------

RelayLock::RelayLock(const Layout& layout, int waitSeconds)
    : fd_(::open(QFile::encodeName(layout.file(statefile::kRelayLock)).constData(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
        return;
    }
    // The lock is tried before the deadline is looked at, so a wait of 0 still makes one attempt.
    // flock has no timeout of its own, hence the polling every 50 ms.
    const QDeadlineTimer deadline(qint64(waitSeconds) * 1000);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        // Only a busy lock or an interruption is worth another try; other errors leave held_
        // false.
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            return;
        }
        ::usleep(50 * 1000);
    }
}

// Closing the descriptor releases the lock. The file stays, because deleting it could let two
// processes lock different files under one name.
RelayLock::~RelayLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// ---- the relay's times and hand-over --------------------------------------

void relayBackOff(const Layout& layout) {
    writeSeconds(layout, statefile::kRelayRetryAt, nowSecs() + kRetrySeconds);
}

void relayCaughtUp(const Layout& layout) {
    removeFile(layout.file(statefile::kRelayRetryAt));
}

void relayHeard(const Layout& layout) {
    writeSeconds(layout, statefile::kRelayHeardAt, nowSecs());
}

bool relayRetryDue(const Layout& layout) {
    return nowSecs() >= readSeconds(layout, statefile::kRelayRetryAt);
}

bool relayHeartbeatDue(const Layout& layout) {
    // With no record the sum is 3600, long past, so a heartbeat is due at once.
    return nowSecs() >= readSeconds(layout, statefile::kRelayHeardAt) + kHeartbeatSeconds;
}

void withdrawRelayBatch(const Layout& layout) {
    removeFile(layout.file(statefile::kRelayBatch));
    removeFile(layout.file(statefile::kRelayBatchRecord));
}

bool networkUnitPosts(const Layout& layout) {
    // True only on the real root with systemd running and the network unit's file beside the
    // service's; delivery is then left to that unit.
    return layout.root.isEmpty() && programs::systemdRunning() &&
           QFileInfo::exists(QFileInfo(layout.serviceUnit).path() + QLatin1Char('/') +
                             kNetworkUnitName);
}

void deliverAsked(const Layout& layout) {
    if (networkUnitPosts(layout) || !backendNamed(layout)) {
        return;
    }
    // The retry time isn't consulted, so a person's request goes out even during a back-off. If
    // the lock can't be had, the messages stay queued.
    RelayLock lock(layout, askedWaitSeconds());
    if (!lock.held()) {
        return;
    }
    Calls calls(layout);
    deliverHeld(layout, calls);
}

// ---- the verbs -------------------------------------------------------------

int relayClaim(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-claim < TOKEN"));
    }
    if (!QFile::exists(layout.file(statefile::kRelayConf))) {
        throw Failure(QStringLiteral("This machine isn't enrolled with the relay yet."));
    }
    Calls calls(layout);
    // Checked before the lock, so a machine without a server is told at once instead of after the
    // wait.
    if (!calls.begin()) {
        throw Failure(QStringLiteral("No Steward server is set up for this machine, so it can't "
                                     "be linked to an account."));
    }
    RelayLock lock(layout, askedWaitSeconds());
    if (!lock.held()) {
        throw Failure(QStringLiteral("The relay is busy; try again."));
    }
    // Done here as well because deliverHeld isn't called when the network unit posts.
    withdrawRelayBatch(layout);
    // The server must know this machine (and accept its credentials)
    // before the account can take it.
    if (!calls.enrol()) {
        throw Failure(QStringLiteral("Couldn't reach Steward's server to link this machine."));
    }
    // The token goes from standard input into the body.
    const RelayAnswer answer = calls.call({QStringLiteral("claim")});
    {
        StateLock state(layout.stateDir);
        takeClaimAnswer(layout, answer.status, answerObject(answer.body));
    }
    // What waited for the machine to be linked goes out now.
    if (!networkUnitPosts(layout)) {
        // The link is already recorded, so a failed delivery must not make the claim look failed.
        try {
            deliverHeld(layout, calls);
        } catch (const Failure&) {
        }
    }
    return 0;
}

int relayFlush(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-flush"));
    }
    if (!backendNamed(layout)) {
        return 0;
    }
    RelayLock lock(layout, 0);
    // The retry time is read under the lock, so a back-off just written by the previous holder
    // counts. A busy lock means another run is at work, and this one leaves quietly.
    if (!lock.held() || !relayRetryDue(layout)) {
        return 0;
    }
    Calls calls(layout);
    deliverHeld(layout, calls);
    return 0;
}

} // namespace steward::engine
