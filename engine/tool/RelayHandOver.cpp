/*
 * Passes relay calls between two processes through files: the hand-over writes a batch of request
 * bodies, and the network unit posts them with curl and leaves the answers in its own folder.
 * relayHandOver runs one round under two locks, taking answers first and preparing the next batch
 * after. networkUnit loops, posting whatever batch has no answers yet, while relayPost makes one
 * such attempt. The private record, the batch file and the answers all carry one random batch id,
 * and a call is matched to its answer by position alone. Retry and heartbeat times live in small
 * state files, so they outlast each run.
 */
#include "RelayHandOver.h"
#include "RewriteMaps.h"

#include "Files.h"
#include "ListRefresh.h"
#include "Relay.h"
#include "StewardKit/ModelsJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steward::engine {
namespace {

const QString kOutbox = QStringLiteral("relay-outbox");
const QString kBatchFile = QStringLiteral("relay-outbox/batch.json");
// The hand-over's own copy of what it asked. Answers are judged against this, not against the
// batch file, which is given to the unit's user.
const QString kBatchRecord = QStringLiteral(".relay-batch");
// Holds the identity of the last answers file turned down, not its content.
const QString kAnswersRefused = QStringLiteral(".relay-answers-refused");
// Epoch second before which no new batch is prepared; answers are still taken during the wait.
const QString kRetryAt = QStringLiteral(".relay-retry-at");
const QString kHeardAt = QStringLiteral(".relay-heard-at");
// Presence alone counts: while it exists the next batch is an enroll call, even if the device file
// is there.
const QString kEnrollDue = QStringLiteral(".relay-enroll-due");
const QByteArray kAnswersName = "relay-answers.json";

constexpr qint64 kRetrySeconds = 60;
// Counted from the last answer taken up, so a machine that keeps sending events sends no
// heartbeats.
constexpr qint64 kHeartbeatSeconds = 3600;
// A batch the unit has not answered in this time is asked again.
constexpr qint64 kUnansweredSeconds = 600;
// At most twenty calls of a few kilobytes each, and as many answers of at
// most 64 KiB each (escaped, up to twice that).
constexpr qint64 kBatchCap = 1 << 20;
// By the figures above, 20 x 64 KiB x 2 is 2.5 MiB, which leaves room for the JSON around the
// answers.
constexpr qint64 kAnswersCap = 3 << 20;
// Applied three times: as curl's own limit, when post reads the file, and again in parseAnswers,
// which doesn't rely on the unit having kept to it.
constexpr qint64 kAnswerBodyCap = 64 * 1024;

Failure usage(const QString& text) {
    return Failure(QStringLiteral("usage: ") + text, 2);
}

qint64 nowSecs() {
    return now().toSecsSinceEpoch();
}

// A file that gives no number reads as 0, so a lost retry time means no wait and a lost heard time
// means a heartbeat is due.
qint64 readSeconds(const Layout& layout, const QString& name) {
    bool ok = false;
    const qint64 value = readOwn(layout.file(name)).value_or("").trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void writeSeconds(const Layout& layout, const QString& name, qint64 value) {
    writeAtomic(layout.file(name), QByteArray::number(value) + '\n', 0600);
}

// The wait is fixed and doesn't grow with repeated failures: at second 1000 it writes 1060, and
// prepareBatch goes ahead again from 1060 on.
void backOff(const Layout& layout) {
    writeSeconds(layout, kRetryAt, nowSecs() + kRetrySeconds);
}

void heard(const Layout& layout) {
    writeSeconds(layout, kHeardAt, nowSecs());
}

bool isBatchId(const QString& id) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(id).hasMatch();
}

// Broken text and non-objects become an empty object, so callers check the fields they need and
// not a parse error.
QJsonObject objectOf(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The same lock the relay's script takes, so the hand-over and a delivery
// the person asked for never interleave.
class RelayLock {
public:
    // LOCK_NB makes a busy lock show as held() being false instead of a wait. O_CLOEXEC keeps a
    // child process from inheriting the descriptor, which would keep the lock alive after this
    // object is gone.
    explicit RelayLock(const Layout& layout)
        : fd_(::open(QFile::encodeName(layout.file(QStringLiteral(".relay.lock"))).constData(),
                     O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor also releases the flock, so there is no separate unlock; the lock
    // file itself stays.
    ~RelayLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RelayLock(const RelayLock&) = delete;
    RelayLock& operator=(const RelayLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// The folder of the network unit, opened without following a link.
struct UnitFolder {
    int fd = -1;
    // The folder's owner, taken as the user the unit runs as; the batch file is given to it.
    uid_t uid = 0;
    ~UnitFolder() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The owner comes from fstat on the open descriptor, so uid and fd describe the same folder even
// if the path is replaced meanwhile.
bool openUnitFolder(const Layout& layout, UnitFolder& folder) {
    folder.fd = ::open(QFile::encodeName(fetchedListsDir(layout)).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (folder.fd < 0 || ::fstat(folder.fd, &st) != 0) {
        return false;
    }
    folder.uid = st.st_uid;
    return true;
}

struct Call {
    QString op; // enroll, event or heartbeat
    QString id; // the message's, for an event
};

// What was asked, in the order it was asked. An answer doesn't name its call, so calls[i] is the
// only way to know what answer i is for.
struct Record {
    QString batch;
    uid_t uid = 0;
    qint64 prepared = 0;
    QList<Call> calls;
};

// Gives nothing for a damaged record as well as a missing one, so both count as no batch
// outstanding.
std::optional<Record> readBatchRecord(const Layout& layout) {
    const QJsonObject o = objectOf(readOwn(layout.file(kBatchRecord)).value_or(""));
    // A missing uid becomes uid_t(-1), which is no real user, so prepareBatch sees a changed owner
    // and asks anew.
    Record record{o.value(QStringLiteral("batch")).toString(),
                  uid_t(o.value(QStringLiteral("uid")).toInteger(-1)),
                  o.value(QStringLiteral("prepared")).toInteger(),
                  {}};
    for (const QJsonValue& v : o.value(QStringLiteral("calls")).toArray()) {
        record.calls.append({v.toObject().value(QStringLiteral("op")).toString(),
                             v.toObject().value(QStringLiteral("id")).toString()});
    }
    if (!isBatchId(record.batch) || record.calls.isEmpty()) {
        return std::nullopt;
    }
    return record;
}

// The batch file goes first, so a stop between the two steps leaves a record that can still time
// out, not a batch whose answers nothing could match.
void dropBatch(const Layout& layout) {
    removeFile(layout.file(kBatchFile));
    removeFile(layout.file(kBatchRecord));
}

struct Answer {
    int status = 0;
    QByteArray body;
};

// The unit's answers to `record`, parsed strictly: nothing at all when any
// part is not as the unit writes it.
std::optional<QList<Answer>> parseAnswers(const QByteArray& bytes, const Record& record,
                                          bool* stale) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QJsonValue batch = o.value(QStringLiteral("batch"));
    const QJsonValue answers = o.value(QStringLiteral("answers"));
    // Exactly these two members are accepted; one extra key refuses the whole file.
    if (o.size() != 2 || !batch.isString() || !isBatchId(batch.toString()) || !answers.isArray()) {
        return std::nullopt;
    }
    *stale = batch.toString() != record.batch;
    const QJsonArray list = answers.toArray();
    // Answers to another batch are well formed but not for this record. An empty list with *stale
    // set keeps them apart from nullopt, on which the caller would drop the current batch.
    if (*stale) {
        return QList<Answer>{};
    }
    // Fewer answers than calls is normal, as postBatch stops at the first call that has to wait. A
    // surplus answer would have no call to belong to.
    if (list.size() > record.calls.size()) {
        return std::nullopt;
    }
    QList<Answer> parsed;
    for (const QJsonValue& v : list) {
        const QJsonObject a = v.toObject();
        const QJsonValue status = a.value(QStringLiteral("status"));
        const QJsonValue body = a.value(QStringLiteral("body"));
        // A status that is no number becomes -1 and fails the range test. That test also runs
        // before the cast to int, so the cast can't overflow; 404.5 then fails the comparison.
        const double number = status.toDouble(-1);
        if (!v.isObject() || a.size() != 2 || !status.isDouble() || number < 0 || number > 999 ||
            number != double(int(number)) || !body.isString()) {
            return std::nullopt;
        }
        // Measured in UTF-8 bytes, as the cap is, and not in QString's UTF-16 units.
        const QByteArray text = body.toString().toUtf8();
        if (text.size() > kAnswerBodyCap) {
            return std::nullopt;
        }
        parsed.append({int(number), text});
    }
    return parsed;
}

// Applies the answers in order, as the relay's script would have taken
// them up one by one.
void applyAnswers(const Layout& layout, const Record& record, const QList<Answer>& answers) {
    // With five events asked and three answered this starts true, so the retry time is set at the
    // end even if all three were taken up.
    bool waiting = answers.size() < record.calls.size();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const Call& call = record.calls[i];
        const Answer& answer = answers[i];
        if (call.op == QLatin1String("enroll")) {
            // Has to be read before takeEnrollAnswer, which can change whether the device file
            // exists.
            const bool known = QFile::exists(layout.file(names::kRelayDevice));
            try {
                takeEnrollAnswer(layout, answer.status, answerObject(answer.body));
                removeFile(layout.file(kEnrollDue));
                heard(layout);
            } catch (const Failure&) {
                // Credentials the server forgot were dropped: the next batch
                // registers the machine again at once.
                if (!(known && answer.status == 401)) {
                    // A 401 to a machine that had no device file yet is a plain refusal and waits
                    // like other failures.
                    waiting = true;
                }
            }
        } else if (call.op == QLatin1String("event")) {
            // A message that stays queued ends the loop: no answer after it is applied, so
            // messages are marked in order.
            if (markDelivery(layout, call.id, answer.status) == QLatin1String("queued")) {
                waiting = true;
                break;
            }
            heard(layout);
        } else if (call.op == QLatin1String("heartbeat")) {
            if (answer.status != 200) {
                waiting = true;
                break;
            }
            heard(layout);
        }
    }
    // Clearing the retry time lets prepareBatch, which runs next in the same round, send at once;
    // a successful enroll can be followed by events without a pause.
    if (waiting) {
        backOff(layout);
    } else {
        removeFile(layout.file(kRetryAt));
    }
}

// What identifies one version of the answers file, so a refused one is
// logged once however many rounds look at it.
QByteArray identity(int dirFd) {
    struct stat st {};
    // An empty result means there is no file to look at, which takeAnswers treats as nothing
    // answered.
    if (::fstatat(dirFd, kAnswersName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    return QByteArray::number(qulonglong(st.st_ino)) + ' ' + QByteArray::number(st.st_size) + ' ' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

// Answers count only while a record is outstanding. Once the batch is dropped the same file may
// lie there unread, and under a later record its id makes it stale, so one set isn't applied
// twice.
void takeAnswers(const Layout& layout, const UnitFolder& folder) {
    const auto record = readBatchRecord(layout);
    if (!record) {
        return;
    }
    // Taken before the file is read. If the unit replaces the file in between, the old identity is
    // the one noted and the new file is looked at again.
    const QByteArray id = identity(folder.fd);
    if (id.isEmpty() || readOwn(layout.file(kAnswersRefused)).value_or("").trimmed() == id) {
        return; // nothing answered yet, or only what was refused before
    }
    QString why;
    const auto bytes = readUntrustedAt(folder.fd, kAnswersName, kAnswersCap, {folder.uid, 0}, &why);
    bool stale = false;
    const auto answers = bytes ? parseAnswers(*bytes, *record, &stale) : std::nullopt;
    if (!answers) {
        // Marks nothing; the messages wait for a batch asked anew.
        writeAtomic(layout.file(kAnswersRefused), id + '\n', 0600);
        serviceLog(layout, QStringLiteral("relay: the network unit's answers couldn't be used "
                                          "(%1); nothing was marked")
                               .arg(bytes ? QStringLiteral("not in their form") : why));
        // The next batch gets a fresh id, so the unit doesn't take its old answers for a reply to
        // it.
        dropBatch(layout);
        backOff(layout);
        return;
    }
    // The record stays, since the unit may still be posting the current batch.
    if (stale) {
        return;
    }
    // Dropped before the answers are applied, so a failure midway can't make the next round apply
    // them again.
    dropBatch(layout);
    applyAnswers(layout, *record, *answers);
}

// Four 32-bit words are 16 bytes, which give the 32 lowercase hex digits isBatchId asks for.
QString newBatchId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Keeps at most one batch outstanding, and writes nothing while one is in progress, while the
// retry time lies ahead or when there is nothing to send.
void prepareBatch(const Layout& layout, const Backend& backend, const UnitFolder& folder) {
    if (const auto outstanding = readBatchRecord(layout)) {
        // A batch the unit can't read (its user changed when it started
        // again) or never answered is asked anew.
        const bool unanswered = nowSecs() - outstanding->prepared >= kUnansweredSeconds;
        // A batch prepared at second 1000 is left alone at 1599 and asked again at 1600. A changed
        // folder owner ends it at once, because the batch file was given to the former user.
        if (outstanding->uid == folder.uid && !unanswered) {
            return;
        }
        if (unanswered) {
            serviceLog(layout, QStringLiteral("relay: the network unit didn't answer in ten "
                                              "minutes; its calls are asked again"));
        }
        dropBatch(layout);
    }
    if (nowSecs() < readSeconds(layout, kRetryAt)) {
        return;
    }
    const bool enrol =
        !QFile::exists(layout.file(names::kRelayDevice)) || QFile::exists(layout.file(kEnrollDue));
    QList<Call> calls;
    QJsonArray bodies;
    // relayBodyText runs before either list grows, so if it throws, bodies and calls still match
    // index by index. That call is left out and the others go on.
    const auto add = [&](const Call& call, const QStringList& args) {
        try {
            bodies.append(QString::fromUtf8(relayBodyText(layout, args)));
            calls.append(call);
        } catch (const Failure&) {
        }
    };
    if (enrol) {
        // The credentials the other calls need come with the answer.
        add({QStringLiteral("enroll"), {}}, {QStringLiteral("enroll")});
    } else {
        for (const QString& id : pendingIds(layout)) {
            add({QStringLiteral("event"), id}, {QStringLiteral("event"), id});
        }
        // Goes out alone, when no event does: with the last answer taken up at second 1000, it is
        // due from 4600 on.
        if (calls.isEmpty() && nowSecs() >= readSeconds(layout, kHeardAt) + kHeartbeatSeconds) {
            add({QStringLiteral("heartbeat"), {}}, {QStringLiteral("heartbeat")});
        }
    }
    if (calls.isEmpty()) {
        return;
    }
    const QString batch = newBatchId();
    QJsonObject out;
    out.insert(QStringLiteral("batch"), batch);
    out.insert(QStringLiteral("url"), backend.url);
    out.insert(QStringLiteral("config"), QString::fromUtf8(curlConfig(backend)));
    out.insert(QStringLiteral("calls"), bodies);
    QJsonObject record;
    record.insert(QStringLiteral("batch"), batch);
    record.insert(QStringLiteral("uid"), qint64(folder.uid));
    record.insert(QStringLiteral("prepared"), nowSecs());
    QJsonArray recorded;
    for (const Call& call : calls) {
        recorded.append(
            QJsonObject{{QStringLiteral("op"), call.op}, {QStringLiteral("id"), call.id}});
    }
    record.insert(QStringLiteral("calls"), recorded);

    const QString outbox = layout.file(kOutbox);
    struct stat st {};
    // lstat shows a link in the outbox's place as a link, so it is refused below as not being a
    // folder.
    if (::lstat(QFile::encodeName(outbox).constData(), &st) != 0) {
        if (::mkdir(QFile::encodeName(outbox).constData(), 0755) != 0) {
            throw Failure(QStringLiteral("Couldn't make %1.").arg(outbox));
        }
    } else if (!S_ISDIR(st.st_mode)) {
        throw Failure(QStringLiteral("%1 isn't a folder.").arg(outbox));
    }
    // Written before the batch file, so the unit can't answer a batch that has no record here.
    writeAtomic(layout.file(kBatchRecord), toJsonText(record) + '\n', 0600);
    // The bodies carry the device's credentials. They go to the unit's user
    // alone: posting them is that unit's whole job, it runs as a user of its
    // own with no rights, and neither the file nor the folder it leaves its
    // answers in is ever readable by the person.
    const QString path = layout.file(kBatchFile);
    writeAtomic(path, toJsonText(out) + '\n', 0400);
    // gid_t(-1) leaves the group as it is. On failure both files go, so no record is left waiting
    // ten minutes for a batch the unit couldn't read.
    if (::chown(QFile::encodeName(path).constData(), folder.uid, gid_t(-1)) != 0) {
        dropBatch(layout);
        throw Failure(QStringLiteral("Couldn't hand the relay's calls to the network unit."));
    }
}

// One call posted with curl, the body on its standard input; the answer
// capped in size. Status 0: no answer.
Answer post(const QString& config, const QString& answerPath, const QByteArray& body) {
    // A body left from an earlier call could otherwise be read as this one's when curl writes no
    // file.
    QFile::remove(answerPath);
    QProcess curl;
    // -q has to come first for curl to skip its default config file. The body goes by standard
    // input and the config by file, so neither shows in the process list. With -o taking the body,
    // standard output holds just the status from -w.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-q"),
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
                                        config,
                                        QStringLiteral("-X"),
                                        QStringLiteral("POST"),
                                        QStringLiteral("--data-binary"),
                                        QStringLiteral("@-"),
                                        QStringLiteral("-o"),
                                        answerPath,
                                        QStringLiteral("-w"),
                                        QStringLiteral("%{http_code}")});
    Answer answer;
    if (!curl.waitForStarted(10000)) {
        return answer;
    }
    curl.write(body);
    // Gives curl the end of input it reads up to; without it the request would not be sent.
    curl.closeWriteChannel();
    // Curl's own limit of 20 seconds normally ends the call first; this one is for a curl that
    // hangs.
    if (!curl.waitForFinished(60000)) {
        curl.kill();
        curl.waitForFinished(5000);
        return answer;
    }
    const QByteArray status = curl.readAllStandardOutput().trimmed();
    static const QRegularExpression three(QStringLiteral("^[0-9]{3}$"));
    // The exit code isn't looked at, so a status that arrived counts even if curl then gave up on
    // the body. Without a reply curl prints 000, which becomes 0.
    if (curl.exitStatus() == QProcess::NormalExit &&
        three.match(QString::fromLatin1(status)).hasMatch()) {
        answer.status = status.toInt();
    }
    QFile file(answerPath);
    if (answer.status != 0 && file.open(QIODevice::ReadOnly)) {
        // Asking for one byte more tells a body of exactly 65536 bytes, which is kept, from a
        // longer one, which is cleared while its status stays.
        answer.body = file.read(kAnswerBodyCap + 1);
        if (answer.body.size() > kAnswerBodyCap) {
            answer.body.clear();
        }
    }
    QFile::remove(answerPath);
    return answer;
}

// The batch posted unless `into` holds its answers already. True when it
// was posted.
bool postBatch(const Layout& layout, const QString& into) {
    QString why;
    const auto bytes = readUntrustedAt(AT_FDCWD, QFile::encodeName(layout.file(kBatchFile)),
                                       kBatchCap, {geteuid()}, &why);
    if (!bytes) {
        return false;
    }
    const QJsonObject batch = objectOf(*bytes);
    const QString id = batch.value(QStringLiteral("batch")).toString();
    const auto url = checkedBackendUrl(batch.value(QStringLiteral("url")).toString());
    const QJsonArray calls = batch.value(QStringLiteral("calls")).toArray();
    const QString answersPath = into + QLatin1Char('/') + QString::fromLatin1(kAnswersName);
    // Answers with the same id mean the batch is done, so the unit's loop doesn't post it again
    // each second until the hand-over takes them. Answers with another id are overwritten below.
    if (!isBatchId(id) || !url || calls.isEmpty() ||
        objectOf(readOwn(answersPath).value_or("")).value(QStringLiteral("batch")).toString() ==
            id) {
        return false;
    }
    const QString config = into + QStringLiteral("/.relay-curl.conf");
    writeAtomic(config,
                batch.value(QStringLiteral("config")).toString().toUtf8() +
                    curlResolveLine(layout, *url),
                0600);
    QJsonArray answers;
    for (const QJsonValue& call : calls) {
        const Answer answer =
            post(config, into + QStringLiteral("/.relay-answer"), call.toString().toUtf8());
        answers.append(QJsonObject{{QStringLiteral("status"), answer.status},
                                   {QStringLiteral("body"), QString::fromUtf8(answer.body)}});
        // The answer is appended before the stop, so the hand-over learns its status; the calls
        // after it get no entry, which is how applyAnswers knows they wait.
        if (isTransientStatus(answer.status) || answer.status == 401) {
            break; // the rest waits, as the watchdog's own delivery waits
        }
    }
    QFile::remove(config);
    // The answers may carry new credentials: the unit's own, like the batch.
    writeAtomic(answersPath,
                toJsonText(QJsonObject{{QStringLiteral("batch"), id},
                                       {QStringLiteral("answers"), answers}}) +
                    '\n',
                0600);
    return true;
}

// Reads pairs of name and value. An unknown name clears `into` and so ends in the same usage error
// as a missing --into. With `every` null, --every is unknown too.
QString intoOption(const QStringList& args, qint64* every, const QString& form) {
    QString into;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--into")) {
            into = args[i + 1];
        } else if (every && args[i] == QLatin1String("--every")) {
            *every = args[i + 1].toLongLong();
        } else {
            into.clear();
            break;
        }
    }
    // An odd count is a name without its value, which the loop passes over. Text that is no number
    // converts to 0, so "--every abc" is refused here.
    if (into.isEmpty() || args.size() % 2 != 0 || (every && *every <= 0)) {
        throw usage(form);
    }
    return into;
}

} // namespace

// No backend, a busy relay lock or no unit folder yet are ordinary states: the round does nothing
// and returns 0.
int relayHandOver(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-hand-over"));
    }
    const auto backend = readBackend(layout);
    if (!backend) {
        return 0;
    }
    // Tried before the state lock, so a round that has to give way never asks for the state.
    RelayLock relay(layout);
    if (!relay.held()) {
        return 0; // a delivery the person asked for is under way
    }
    StateLock lock(layout.stateDir);
    UnitFolder folder;
    if (!openUnitFolder(layout, folder)) {
        return 0; // the unit hasn't started yet: the messages wait for it
    }
    // This order matters: a batch still on record stops prepareBatch, and taking its answers is
    // what clears it.
    takeAnswers(layout, folder);
    prepareBatch(layout, *backend, folder);
    return 0;
}

// Returns 0 whether or not there was a batch to post.
int relayPost(const Layout& layout, const QStringList& args) {
    postBatch(layout, intoOption(args, nullptr, QStringLiteral("relay-post --into DIR")));
    return 0;
}

// Runs until the process is ended; a usage error is thrown before the loop starts. Failures inside
// are printed, and the next pass follows a second later.
int networkUnit(const Layout& layout, const QStringList& args) {
    qint64 every = 600;
    const QString into =
        intoOption(args, &every, QStringLiteral("network --into DIR [--every SECONDS]"));
    qint64 listsAt = 0;
    for (;;) {
        try {
            if (nowSecs() >= listsAt) {
                // Set before the fetch, so a fetch that throws is tried again after `every`
                // seconds, not each second. Starting from 0, the first pass fetches at once.
                listsAt = nowSecs() + every;
                fetchListsIfDue(layout, into);
                lookUpRewriteServicesInto(layout, into);
            }
            postBatch(layout, into);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        ::sleep(1);
    }
}

} // namespace steward::engine
