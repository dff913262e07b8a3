#include "relay/RelayHandOver.h"
#include "lists/RewriteMaps.h"

#include "StewardKit/ModelsJson.h"
#include "lists/ListRefresh.h"
#include "relay/Relay.h"
#include "relay/RelayDelivery.h"
#include "state/Files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

const QByteArray kAnswersName = "relay-answers.json";

// A batch the unit has not answered in this time is asked again.
constexpr qint64 kUnansweredSeconds = 600;
// At most twenty calls of a few kilobytes each, and as many answers of at
// most 64 KiB each (escaped, up to twice that).
constexpr qint64 kBatchCap = 1 << 20;
constexpr qint64 kAnswersCap = 3 << 20;
constexpr qint64 kAnswerBodyCap = 64 * 1024;

qint64 nowSecs() {
    return now().toSecsSinceEpoch();
}

bool isBatchId(const QString& id) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(id).hasMatch();
}

QJsonObject objectOf(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The folder of the network unit, opened without following a link.
struct UnitFolder {
    int fd = -1;
    uid_t uid = 0;
    ~UnitFolder() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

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

struct Record {
    QString batch;
    uid_t uid = 0;
    qint64 prepared = 0;
    QList<Call> calls;
};

std::optional<Record> readBatchRecord(const Layout& layout) {
    const QJsonObject o = objectOf(readOwn(layout.file(statefile::kRelayBatchRecord)).value_or(""));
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

using Answer = RelayAnswer;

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
    if (o.size() != 2 || !batch.isString() || !isBatchId(batch.toString()) || !answers.isArray()) {
        return std::nullopt;
    }
    *stale = batch.toString() != record.batch;
    const QJsonArray list = answers.toArray();
    if (*stale) {
        return QList<Answer>{};
    }
    if (list.size() > record.calls.size()) {
        return std::nullopt;
    }
    QList<Answer> parsed;
    for (const QJsonValue& v : list) {
        const QJsonObject a = v.toObject();
        const QJsonValue status = a.value(QStringLiteral("status"));
        const QJsonValue body = a.value(QStringLiteral("body"));
        const double number = status.toDouble(-1);
        if (!v.isObject() || a.size() != 2 || !status.isDouble() || number < 0 || number > 999 ||
            number != double(int(number)) || !body.isString()) {
            return std::nullopt;
        }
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
    bool waiting = answers.size() < record.calls.size();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const Call& call = record.calls[i];
        const Answer& answer = answers[i];
        if (call.op == QLatin1String("enroll")) {
            const bool known = QFile::exists(layout.file(statefile::kRelayDevice));
            try {
                takeEnrollAnswer(layout, answer.status, answerObject(answer.body));
                removeFile(layout.file(statefile::kRelayEnrollDue));
                relayHeard(layout);
            } catch (const Failure&) {
                // Credentials the server forgot were dropped: the next batch
                // registers the machine again at once.
                if (!(known && answer.status == 401)) {
                    waiting = true;
                }
            }
        } else if (call.op == QLatin1String("event")) {
            if (markDelivery(layout, call.id, answer.status) == QLatin1String("queued")) {
                waiting = true;
                break;
            }
            relayHeard(layout);
        } else if (call.op == QLatin1String("heartbeat")) {
            if (answer.status != 200) {
                waiting = true;
                break;
            }
            relayHeard(layout);
        }
    }
    if (waiting) {
        relayBackOff(layout);
    } else {
        relayCaughtUp(layout);
    }
}

// What identifies one version of the answers file, so a refused one is
// logged once however many rounds look at it.
QByteArray identity(int dirFd) {
    struct stat st {};
    if (::fstatat(dirFd, kAnswersName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    return QByteArray::number(qulonglong(st.st_ino)) + ' ' + QByteArray::number(st.st_size) + ' ' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

void takeAnswers(const Layout& layout, const UnitFolder& folder) {
    const auto record = readBatchRecord(layout);
    if (!record) {
        return;
    }
    const QByteArray id = identity(folder.fd);
    if (id.isEmpty() ||
        readOwn(layout.file(statefile::kRelayAnswersRefused)).value_or("").trimmed() == id) {
        return; // nothing answered yet, or only what was refused before
    }
    QString why;
    const auto bytes = readUntrustedAt(folder.fd, kAnswersName, kAnswersCap, {folder.uid, 0}, &why);
    bool stale = false;
    const auto answers = bytes ? parseAnswers(*bytes, *record, &stale) : std::nullopt;
    if (!answers) {
        // Marks nothing; the messages wait for a batch asked anew.
        writeAtomic(layout.file(statefile::kRelayAnswersRefused), id + '\n', 0600);
        serviceLog(layout, QStringLiteral("relay: the network unit's answers couldn't be used "
                                          "(%1); nothing was marked")
                               .arg(bytes ? QStringLiteral("not in their form") : why));
        withdrawRelayBatch(layout);
        relayBackOff(layout);
        return;
    }
    if (stale) {
        return;
    }
    withdrawRelayBatch(layout);
    applyAnswers(layout, *record, *answers);
}

QString newBatchId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

void prepareBatch(const Layout& layout, const Backend& backend, const UnitFolder& folder) {
    if (const auto outstanding = readBatchRecord(layout)) {
        // A batch the unit can't read (its user changed when it started
        // again) or never answered is asked anew.
        const bool unanswered = nowSecs() - outstanding->prepared >= kUnansweredSeconds;
        if (outstanding->uid == folder.uid && !unanswered) {
            return;
        }
        if (unanswered) {
            serviceLog(layout, QStringLiteral("relay: the network unit didn't answer in ten "
                                              "minutes; its calls are asked again"));
        }
        withdrawRelayBatch(layout);
    }
    if (!relayRetryDue(layout)) {
        return;
    }
    const bool enrol = !QFile::exists(layout.file(statefile::kRelayDevice)) ||
                       QFile::exists(layout.file(statefile::kRelayEnrollDue));
    QList<Call> calls;
    QJsonArray bodies;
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
        if (calls.isEmpty() && relayHeartbeatDue(layout)) {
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

    const QString outbox = layout.file(statefile::kRelayOutbox);
    struct stat st {};
    if (::lstat(QFile::encodeName(outbox).constData(), &st) != 0) {
        if (::mkdir(QFile::encodeName(outbox).constData(), 0755) != 0) {
            throw Failure(QStringLiteral("Couldn't make %1.").arg(outbox));
        }
    } else if (!S_ISDIR(st.st_mode)) {
        throw Failure(QStringLiteral("%1 isn't a folder.").arg(outbox));
    }
    writeAtomic(layout.file(statefile::kRelayBatchRecord), toJsonText(record) + '\n', 0600);
    // The bodies carry the device's credentials. They go to the unit's user
    // alone: posting them is that unit's whole job, it runs as a user of its
    // own with no rights, and neither the file nor the folder it leaves its
    // answers in is ever readable by the person.
    const QString path = layout.file(statefile::kRelayBatch);
    writeAtomic(path, toJsonText(out) + '\n', 0400);
    if (::chown(QFile::encodeName(path).constData(), folder.uid, gid_t(-1)) != 0) {
        withdrawRelayBatch(layout);
        throw Failure(QStringLiteral("Couldn't hand the relay's calls to the network unit."));
    }
}

// The batch posted unless `into` holds its answers already. True when it
// was posted.
bool postBatch(const Layout& layout, const QString& into) {
    QString why;
    const auto bytes =
        readUntrustedAt(AT_FDCWD, QFile::encodeName(layout.file(statefile::kRelayBatch)), kBatchCap,
                        {geteuid()}, &why);
    if (!bytes) {
        return false;
    }
    const QJsonObject batch = objectOf(*bytes);
    const QString id = batch.value(QStringLiteral("batch")).toString();
    const auto url = checkedBackendUrl(batch.value(QStringLiteral("url")).toString());
    const QJsonArray calls = batch.value(QStringLiteral("calls")).toArray();
    const QString answersPath = into + QLatin1Char('/') + QString::fromLatin1(kAnswersName);
    if (!isBatchId(id) || !url || calls.isEmpty() ||
        objectOf(readOwn(answersPath).value_or("")).value(QStringLiteral("batch")).toString() ==
            id) {
        return false;
    }
    QJsonArray answers;
    {
        RelayCallFolder folder(into);
        folder.setConfig(batch.value(QStringLiteral("config")).toString().toUtf8() +
                         curlResolveLine(layout, *url));
        for (const QJsonValue& call : calls) {
            const Answer answer = folder.post(call.toString().toUtf8());
            answers.append(QJsonObject{{QStringLiteral("status"), answer.status},
                                       {QStringLiteral("body"), QString::fromUtf8(answer.body)}});
            if (isTransientStatus(answer.status) || answer.status == 401) {
                break; // the rest waits, as the watchdog's own delivery waits
            }
        }
    }
    // The answers may carry new credentials: the unit's own, like the batch.
    writeAtomic(answersPath,
                toJsonText(QJsonObject{{QStringLiteral("batch"), id},
                                       {QStringLiteral("answers"), answers}}) +
                    '\n',
                0600);
    return true;
}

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
    if (into.isEmpty() || args.size() % 2 != 0 || (every && *every <= 0)) {
        throw usage(form);
    }
    return into;
}

} // namespace

int relayHandOver(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-hand-over"));
    }
    const auto backend = readBackend(layout);
    if (!backend) {
        return 0;
    }
    RelayLock relay(layout, 0);
    if (!relay.held()) {
        return 0; // a delivery the person asked for is under way
    }
    StateLock lock(layout.stateDir);
    UnitFolder folder;
    if (!openUnitFolder(layout, folder)) {
        return 0; // the unit hasn't started yet: the messages wait for it
    }
    takeAnswers(layout, folder);
    prepareBatch(layout, *backend, folder);
    return 0;
}

int relayPost(const Layout& layout, const QStringList& args) {
    postBatch(layout, intoOption(args, nullptr, QStringLiteral("relay-post --into DIR")));
    return 0;
}

int networkUnit(const Layout& layout, const QStringList& args) {
    qint64 every = 600;
    const QString into =
        intoOption(args, &every, QStringLiteral("network --into DIR [--every SECONDS]"));
    qint64 listsAt = 0;
    for (;;) {
        try {
            if (nowSecs() >= listsAt) {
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
