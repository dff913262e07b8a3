#include "relay/Relay.h"

#include "StewardKit/Domain.h"
#include "StewardKit/ModelsJson.h"
#include "StewardKit/Platform.h"
#include "network/ServiceHosts.h"
#include "state/Files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cstdio>

namespace steward::engine {
namespace {

constexpr qint64 kTokenCap = 16 * 1024;
constexpr qint64 kAnswerCap = 64 * 1024;
constexpr int kPendingPerRound = 20;
constexpr int kEventMessageBytes = 2000;

using statefile::kRelayState;

QJsonObject readObject(const QString& path) {
    const QJsonDocument doc = QJsonDocument::fromJson(readOwn(path).value_or(QByteArray()));
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool matches(const char* pattern, const QString& text) {
    const QRegularExpression form(QString::fromLatin1(pattern));
    return form.match(text).hasMatch();
}

struct Device {
    QString id;
    QString secret;
};

bool isDeviceId(const QString& id) {
    return matches("^[A-Za-z0-9-]{1,64}$", id);
}

bool isDeviceSecret(const QString& secret) {
    return matches("^[A-Za-z0-9._~+/=-]{16,128}$", secret);
}

std::optional<Device> readDevice(const Layout& layout) {
    const QJsonObject o = readObject(layout.file(statefile::kRelayDevice));
    const Device d{o.value(QStringLiteral("device_id")).toString(),
                   o.value(QStringLiteral("device_secret")).toString()};
    if (!isDeviceId(d.id) || !isDeviceSecret(d.secret)) {
        return std::nullopt;
    }
    return d;
}

Device requireDevice(const Layout& layout) {
    const auto device = readDevice(layout);
    if (!device) {
        throw Failure(QStringLiteral("This machine isn't registered with Steward's server yet."));
    }
    return *device;
}

void writeDevice(const Layout& layout, const Device& device) {
    QJsonObject o;
    o.insert(QStringLiteral("device_id"), device.id);
    o.insert(QStringLiteral("device_secret"), device.secret);
    // Whoever holds the secret can speak for this machine in its circle.
    writeAtomic(layout.file(statefile::kRelayDevice), toJsonText(o) + '\n', 0600);
}

void withDevice(QJsonObject& body, const Device& device) {
    body.insert(QStringLiteral("device_id"), device.id);
    body.insert(QStringLiteral("device_secret"), device.secret);
}

// The machine's model as its firmware names it ("ThinkPad X1 Carbon"), or empty.
QString modelName(const Layout& layout) {
    QFile file(layout.root + QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

// The label the app chose, else the machine's model, else its host name.
QString deviceLabel(const Layout& layout) {
    QString label =
        readObject(layout.file(statefile::kRelayConf)).value(QStringLiteral("label")).toString();
    if (label.trimmed().isEmpty()) {
        label = modelName(layout);
    }
    if (label.trimmed().isEmpty()) {
        label = QSysInfo::machineHostName();
    }
    if (label.trimmed().isEmpty()) {
        label = QStringLiteral("This computer");
    }
    return printable(label, 200);
}

// A text cut to at most `bytes` bytes of UTF-8, never inside a character.
QString cutToBytes(const QString& text, int bytes) {
    QString cut = text;
    while (cut.toUtf8().size() > bytes) {
        cut.chop(cut.size() > 1 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return cut;
}

struct LogLine {
    QByteArray raw;
    std::optional<MessageEntry> entry;
};

QList<LogLine> readLog(const Layout& layout, const QString& file) {
    QList<LogLine> lines;
    for (const QByteArray& line : readOwn(layout.file(file)).value_or("").split('\n')) {
        if (!line.isEmpty()) {
            lines.append({line, fromJsonText<MessageEntry>(line)});
        }
    }
    return lines;
}

// Every file the relay delivers from, one after the other.
QList<LogLine> readOutbox(const Layout& layout) {
    QList<LogLine> lines;
    for (const QString& file : outboxFiles()) {
        lines += readLog(layout, file);
    }
    return lines;
}

bool isQueued(const LogLine& line) {
    return line.entry && line.entry->status == QLatin1String("queued");
}

int httpStatus(const QString& text) {
    bool ok = false;
    const int status = text.toInt(&ok);
    if (!ok || text.size() != 3 || status < 0 || status > 999) {
        throw usage(QStringLiteral("an HTTP status of three digits (000: no answer)"));
    }
    return status;
}

// The relay talks to the backend again after a failed call: a status of 0
// (no answer), a time-out, too many requests, or a server error.
bool isTransient(int status) {
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

QJsonObject readAnswer() {
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0 && bytes.size() <= kAnswerCap) {
        bytes.append(buffer, qsizetype(n));
    }
    return answerObject(bytes);
}

QString unreachable(int status, const QString& what) {
    if (status == 0) {
        return QStringLiteral("Couldn't reach Steward's server to %1.").arg(what);
    }
    if (status >= 500) {
        return QStringLiteral("Steward's server had a problem (%1). Try again shortly.")
            .arg(status);
    }
    return QStringLiteral("Steward's server refused to %1 (%2).").arg(what).arg(status);
}

// Notes in the relay state what the backend knows this machine as, so the app
// can tell it apart in the account's list of devices. A relay state that is
// not there yet (or unreadable) is left for the enrolment command to write.
void recordEnrolment(const Layout& layout, const QString& id) {
    const QString path = layout.file(kRelayState);
    auto relay = fromJsonText<RelayState>(readOwn(path).value_or(QByteArray()));
    if (!relay) {
        return;
    }
    const QString label = deviceLabel(layout);
    if (relay->deviceID == id && relay->deviceLabel == label) {
        return;
    }
    relay->deviceID = id;
    relay->deviceLabel = label;
    writeAtomic(path, toJsonText(toJson(*relay)) + '\n');
}

int answerEnroll(const Layout& layout, int status) {
    const QJsonObject answer = readAnswer();
    StateLock lock(layout.stateDir);
    takeEnrollAnswer(layout, status, answer);
    return 0;
}

int answerClaim(const Layout& layout, int status) {
    const QJsonObject answer = readAnswer();
    StateLock lock(layout.stateDir);
    takeClaimAnswer(layout, status, answer);
    return 0;
}

// A site the user reported goes to the circle's site reports rather than
// its events: the log's detail is the domain, then ": " and the reason.
bool siteReport(QJsonObject& body, const MessageEntry& entry) {
    if (entry.event != kSiteReported) {
        return false;
    }
    const qsizetype cut = entry.detail.indexOf(QLatin1String(": "));
    const auto domain = normalizeDomain(cut < 0 ? entry.detail : entry.detail.left(cut));
    if (!domain) {
        return false;
    }
    body.insert(QStringLiteral("op"), QStringLiteral("report"));
    body.insert(QStringLiteral("domain"), *domain);
    if (cut >= 0 && cut + 2 < entry.detail.size()) {
        body.insert(QStringLiteral("note"),
                    cutToBytes(entry.detail.mid(cut + 2), kEventMessageBytes));
    }
    body.insert(QStringLiteral("source"), QStringLiteral("user"));
    return true;
}

} // namespace

bool isTransientStatus(int status) {
    return isTransient(status);
}

QJsonObject answerObject(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return doc.isObject() && bytes.size() <= kAnswerCap ? doc.object() : QJsonObject();
}

void takeEnrollAnswer(const Layout& layout, int status, const QJsonObject& answer) {
    const auto stored = readDevice(layout);
    if (status == 401 && stored) {
        // The server no longer knows these credentials (a backend that was
        // reset, say): the next round registers the machine anew.
        removeFile(layout.file(statefile::kRelayDevice));
        serviceLog(layout, QStringLiteral("relay: the server no longer knows this machine; "
                                          "it registers again"));
        throw Failure(QStringLiteral("Steward's server no longer knows this machine."));
    }
    if (status != 200) {
        serviceLog(layout, QStringLiteral("relay: enrolment answered %1").arg(status));
        throw Failure(unreachable(status, QStringLiteral("register this machine")));
    }
    const QString id = answer.value(QStringLiteral("device_id")).toString();
    const QString secret = answer.value(QStringLiteral("device_secret")).toString();
    if (stored) {
        if (id != stored->id) {
            throw Failure(QStringLiteral("Steward's server answered for another device."));
        }
        recordEnrolment(layout, id);
        return;
    }
    if (!isDeviceId(id) || !isDeviceSecret(secret)) {
        throw Failure(QStringLiteral("Steward's server sent an answer the relay can't use."));
    }
    writeDevice(layout, {id, secret});
    recordEnrolment(layout, id);
    serviceLog(layout, QStringLiteral("relay: registered as device %1").arg(id));
}

void takeClaimAnswer(const Layout& layout, int status, const QJsonObject& answer) {
    if (status == 200) {
        const QString owner = answer.value(QStringLiteral("owner_id")).toString();
        if (!isDeviceId(owner)) {
            throw Failure(QStringLiteral("Steward's server sent an answer the relay can't use."));
        }
        QJsonObject record;
        record.insert(QStringLiteral("claimed_at"), isoTime(now()));
        record.insert(QStringLiteral("owner_id"), owner);
        writeAtomic(layout.file(statefile::kClaim), toJsonText(record) + '\n');
        serviceLog(layout, QStringLiteral("relay: this machine was linked to an account"));
        return;
    }
    serviceLog(layout, QStringLiteral("relay: the claim answered %1").arg(status));
    if (status == 401) {
        throw Failure(QStringLiteral("Steward's server didn't accept the account's sign-in; "
                                     "sign in again."));
    }
    if (status == 409) {
        throw Failure(QStringLiteral("This machine is linked to another account."));
    }
    throw Failure(unreachable(status, QStringLiteral("link this machine")));
}

QString severityOf(const QString& event) {
    static const QStringList warnings{
        kPauseRequested, kRemovalRequested, QStringLiteral("uninstall-authorized"),
        QStringLiteral("protection-paused"), QStringLiteral("safesearch-off")};
    const QString key = event.toLower();
    if (key.contains(QLatin1String("tamper"))) {
        return QStringLiteral("critical");
    }
    return warnings.contains(key) ? QStringLiteral("warning") : QStringLiteral("info");
}

QByteArray readAccessToken() {
    QByteArray token;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        token.append(buffer, qsizetype(n));
        if (token.size() > kTokenCap) {
            throw Failure(QStringLiteral("The access token is too long."));
        }
    }
    token = token.trimmed();
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._~+/=-]+$"));
    if (token.isEmpty() || !form.match(QString::fromLatin1(token)).hasMatch()) {
        throw Failure(QStringLiteral("No access token was given on standard input."));
    }
    return token;
}

// relay-setup [--check] [URL KEY]: the backend's address and its
// publishable key, kept in "relay.conf"; neither given leaves everything as
// it is. With --check it only judges them, so the installer refuses bad
// ones before it writes anything.
int relaySetup(const Layout& layout, const QStringList& given) {
    QStringList args = given;
    const bool checkOnly = !args.isEmpty() && args[0] == QLatin1String("--check");
    if (checkOnly) {
        args.removeFirst();
    }
    if (!args.isEmpty() && args.size() != 2) {
        throw usage(QStringLiteral("relay-setup [--check] [URL KEY]"));
    }
    if (args.isEmpty()) {
        return 0;
    }
    const QString& key = args[1];
    const auto base = checkedBackendUrl(args[0]);
    if (!base) {
        throw Failure(QStringLiteral("The server's address must be an https address, or an http "
                                     "address on this machine (loopback)."));
    }
    if (!isPublishableKey(key)) {
        throw Failure(QStringLiteral("The server's key isn't a publishable key."));
    }
    if (checkOnly) {
        return 0;
    }
    StateLock lock(layout.stateDir);
    QJsonObject conf = readObject(layout.file(statefile::kRelayConf));
    if (conf.value(QStringLiteral("backend_url")).toString() != *base) {
        // Credentials of one server mean nothing to another.
        removeFile(layout.file(statefile::kRelayDevice));
        removeFile(layout.file(statefile::kClaim));
    }
    conf.insert(QStringLiteral("backend_url"), *base);
    conf.insert(QStringLiteral("publishable_key"), key);
    writeAtomic(layout.file(statefile::kRelayConf), toJsonText(conf) + '\n');
    return 0;
}

// relay-curl-config: the request settings of a device call (address and
// headers) in curl's configuration form; status 3 when no backend is set up.
int relayCurlConfig(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-curl-config"));
    }
    const auto backend = readBackend(layout);
    if (!backend) {
        throw Failure(QStringLiteral("No server is set up for the relay."), 3);
    }
    const QByteArray text = curlConfig(*backend) + curlResolveLine(layout, backend->url);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

QByteArray curlConfig(const Backend& backend) {
    // Both values were checked against alphabets without quotes, backslashes
    // or line breaks, so they stand inside the quotes as they are.
    QByteArray text;
    text += "url = \"" + backend.url.toUtf8() + "/functions/v1/device\"\n";
    text += "header = \"apikey: " + backend.key.toUtf8() + "\"\n";
    text += "header = \"Authorization: Bearer " + backend.key.toUtf8() + "\"\n";
    text += "header = \"Content-Type: application/json\"\n";
    if (backend.url.startsWith(QLatin1String("http://"))) {
        text += "noproxy = \"*\"\n";
    }
    return text;
}

QByteArray curlResolveLine(const Layout& layout, const QString& url) {
    // The backend's name as the DNS servers the service keeps give it, not
    // as the hosts file or the filter would.
    const QString entry = curlResolveEntry(layout, url);
    return entry.isEmpty() ? QByteArray() : "resolve = \"" + entry.toUtf8() + "\"\n";
}

// relay-body enroll | claim | event ID: the JSON body of one device call on
// standard output (claim: with the access token from standard input).
int relayBody(const Layout& layout, const QStringList& args) {
    const QByteArray text = relayBodyText(layout, args);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

QByteArray relayBodyText(const Layout& layout, const QStringList& args) {
    const QString op = args.value(0);
    QJsonObject body;
    body.insert(QStringLiteral("op"), op);
    if (op == QLatin1String("enroll") && args.size() == 1) {
        const auto relay = fromJsonText<RelayState>(readOwn(layout.file(kRelayState)).value_or(""))
                               .value_or(RelayState{false, {}, {}, {}});
        if (const auto device = readDevice(layout)) {
            withDevice(body, *device);
        } else {
            body.insert(QStringLiteral("platform"), thisPlatform());
        }
        body.insert(QStringLiteral("label"), deviceLabel(layout));
        body.insert(QStringLiteral("stewards"), QJsonArray::fromStringList(relay.partners));
        body.insert(QStringLiteral("members"), QJsonArray::fromStringList(relay.members));
    } else if (op == QLatin1String("claim") && args.size() == 1) {
        const QByteArray token = readAccessToken();
        withDevice(body, requireDevice(layout));
        body.insert(QStringLiteral("access_token"), QString::fromLatin1(token));
    } else if (op == QLatin1String("event") && args.size() == 2) {
        const Device device = requireDevice(layout);
        std::optional<MessageEntry> entry;
        for (const LogLine& line : readOutbox(layout)) {
            if (isQueued(line) && line.entry->id == args[1]) {
                entry = line.entry;
            }
        }
        if (!entry) {
            throw Failure(QStringLiteral("No queued message has that id."));
        }
        withDevice(body, device);
        if (siteReport(body, *entry)) {
            return toJsonText(body);
        }
        body.insert(QStringLiteral("category"), QStringLiteral("protection"));
        body.insert(QStringLiteral("event_key"), entry->event);
        body.insert(QStringLiteral("severity"), severityOf(entry->event));
        if (!entry->detail.isEmpty()) {
            body.insert(QStringLiteral("message"), cutToBytes(entry->detail, kEventMessageBytes));
        }
    } else if (op == QLatin1String("heartbeat") && args.size() == 1) {
        withDevice(body, requireDevice(layout));
    } else {
        throw usage(QStringLiteral("relay-body enroll | claim | event ID | heartbeat"));
    }
    return toJsonText(body);
}

// relay-answer enroll|claim STATUS: takes up the server's answer (on
// standard input) to a device call.
int relayAnswer(const Layout& layout, const QStringList& args) {
    if (args.size() != 2 ||
        (args[0] != QLatin1String("enroll") && args[0] != QLatin1String("claim"))) {
        throw usage(QStringLiteral("relay-answer enroll|claim STATUS < ANSWER"));
    }
    const int status = httpStatus(args[1]);
    return args[0] == QLatin1String("enroll") ? answerEnroll(layout, status)
                                              : answerClaim(layout, status);
}

// relay-pending: the ids of the oldest messages still to be delivered, one
// a line.
int relayPending(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("relay-pending"));
    }
    for (const QString& id : pendingIds(layout)) {
        std::printf("%s\n", id.toUtf8().constData());
    }
    return 0;
}

QStringList pendingIds(const Layout& layout) {
    // Oldest first across both files (their times are all of one form).
    QList<MessageEntry> queued;
    for (const LogLine& line : readOutbox(layout)) {
        if (isQueued(line)) {
            queued.append(*line.entry);
        }
    }
    std::stable_sort(queued.begin(), queued.end(),
                     [](const MessageEntry& a, const MessageEntry& b) { return a.ts < b.ts; });
    QStringList ids;
    for (const MessageEntry& entry : queued.mid(0, kPendingPerRound)) {
        ids.append(entry.id);
    }
    return ids;
}

// relay-mark ID STATUS: the delivery of one message as the server answered
// it; prints the message's status afterwards ("sent", "failed", or "queued"
// to try again later).
int relayMark(const Layout& layout, const QStringList& args) {
    if (args.size() != 2) {
        throw usage(QStringLiteral("relay-mark ID STATUS"));
    }
    const int status = httpStatus(args[1]);
    StateLock lock(layout.stateDir);
    const QString outcome = markDelivery(layout, args[0], status);
    std::printf("%s\n", outcome.toUtf8().constData());
    return 0;
}

QString markDelivery(const Layout& layout, const QString& id, int status) {
    QString outcome = QStringLiteral("failed");
    if (status >= 200 && status <= 299) {
        outcome = QStringLiteral("sent");
    } else if (isTransient(status) || status == 401) {
        outcome = QStringLiteral("queued");
    }
    if (status == 401) {
        removeFile(layout.file(statefile::kRelayDevice));
        serviceLog(layout, QStringLiteral("relay: the server no longer knows this machine; "
                                          "it registers again"));
    } else if (outcome != QLatin1String("sent")) {
        serviceLog(
            layout,
            QStringLiteral("relay: a message was answered %1; it is %2").arg(status).arg(outcome));
    }
    for (const QString& file : outboxFiles()) {
        QList<LogLine> lines = readLog(layout, file);
        bool found = false;
        for (LogLine& line : lines) {
            if (isQueued(line) && line.entry->id == id) {
                line.entry->status = outcome;
                line.raw = toJsonText(toJson(*line.entry));
                found = true;
            }
        }
        if (found && outcome != QLatin1String("queued")) {
            QByteArray text;
            for (const LogLine& line : lines) {
                text += line.raw + '\n';
            }
            writeAtomic(layout.file(file), text);
        }
    }
    return outcome;
}

} // namespace steward::engine
