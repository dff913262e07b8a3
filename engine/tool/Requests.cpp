/*
 * Takes requests left as files in an inbox folder, checks them against a strict line format and
 * carries out those that pass. processInbox sorts the well-named files by age and hands their
 * bytes to parseRequest, which gives either a Request or a Refusal with its reason; applyRequest
 * then changes state and appends messages. A request gets one try: its file is removed whether it
 * was applied, refused or failed. applyRequest repeats none of the parser's checks, so it needs a
 * request that came through parseRequest.
 */
#include "Requests.h"

#include "Files.h"
#include "StewardKit/Domain.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace steward::engine {
namespace {

// Bounds the work of one run; requests beyond it stay in the inbox for a later one.
constexpr int kRequestsPerRun = 200;
constexpr qint64 kStaleTempSeconds = 3600;
constexpr qsizetype kShortValueMax = 64;

// What an action may carry besides its own line. The reason has a flag because it is stored in
// Request::reason, apart from the fields the two lists describe.
struct ActionRule {
    QStringList required;
    QStringList optional;
    bool reason;
};

// A new action needs a rule here and a branch in applyRequest; with the rule alone it would be
// accepted and then do nothing.
const std::map<QString, ActionRule>& actionRules() {
    static const std::map<QString, ActionRule> rules{
        {QStringLiteral("youtube-comments"), {{QStringLiteral("value")}, {}, false}},
        {QStringLiteral("report-site"),
         {{QStringLiteral("domain")}, {QStringLiteral("source")}, true}},
        {QStringLiteral("request-pause"), {{}, {}, true}},
        {QStringLiteral("request-remove"), {{}, {}, true}},
        {QStringLiteral("resume"), {{}, {}, false}},
        {QStringLiteral("cancel-request"), {{}, {}, false}},
    };
    return rules;
}

Refusal refuse(const QString& why) {
    return Refusal{why};
}

// The reason "spam" gives ": spam", and no reason gives nothing, so the result can be appended as
// it is.
QString reasonSuffix(const std::optional<QString>& reason) {
    return reason ? QStringLiteral(": ") + *reason : QString();
}

void applyRemovalRequest(const Layout& layout, const Request& request) {
    const bool pause = request.action == QLatin1String("request-pause");
    // The values go in by position, so a change to the order of RemovalRequest's fields has to be
    // followed here.
    RemovalRequest record{
        newId(),        pause ? RemovalRequest::Kind::disable : RemovalRequest::Kind::remove,
        request.reason, isoTime(now()),
        std::nullopt,   std::nullopt,
        std::nullopt,   false,
        std::nullopt,   std::nullopt};
    // Stored before the message is appended, so if storing throws, no message tells of a request
    // that isn't there.
    writeRemoval(layout, record);
    appendMessage(layout,
                  pause ? QStringLiteral("pause-requested") : QStringLiteral("removal-requested"),
                  request.reason.value_or(QString()));
}

} // namespace

// An absent key and an empty value look the same to the caller, which is why parseRequest checks
// for required keys in the fields themselves.
QString Request::field(const QString& key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

// Accepts the 8-4-4-4-12 form of a UUID in upper case only. Slashes and dots fail too, so a name
// that passes can't lead out of the folder.
bool isRequestName(const QByteArray& name) {
    if (name.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Checks go from the whole file to its lines and then to the values, and the first that fails
// decides the refusal. A request that passes is "action=report-site" and then
// "domain=example.com", each ended by a line feed.
std::variant<Request, Refusal> parseRequest(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return refuse(QStringLiteral("empty"));
    }
    if (bytes.size() > kRequestCap) {
        return refuse(QStringLiteral("too large"));
    }
    if (bytes.contains('\0') || bytes.contains('\r')) {
        return refuse(QStringLiteral("holds a NUL or carriage-return character"));
    }
    // A file cut off in the middle of a line is caught here.
    if (!bytes.endsWith('\n')) {
        return refuse(QStringLiteral("does not end with a line feed"));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    // The decoder converts when its result becomes a QString, so its error state counts only after
    // the line above. It drops a leading byte order mark, which is therefore looked for in the raw
    // bytes.
    if (decoder.hasError() || bytes.startsWith("\xEF\xBB\xBF")) {
        return refuse(QStringLiteral("not UTF-8 text"));
    }
    // Without the last line feed split gives no empty line at the end. An empty line elsewhere has
    // no equals sign and is refused.
    text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));

    Request request;
    const QString& first = lines.first();
    if (!first.startsWith(QLatin1String("action="))) {
        return refuse(QStringLiteral("does not start with an action"));
    }
    // Skips the 7 characters of "action=". The rest must match a rule exactly, so a trailing space
    // makes the action unknown.
    request.action = first.mid(7);
    const auto rule = actionRules().find(request.action);
    if (rule == actionRules().end()) {
        return refuse(QStringLiteral("unknown action \"%1\"").arg(printable(request.action, 40)));
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The position is -1 without an equals sign and 0 with an empty key. Later signs belong to
        // the value: "source=a=b" gives the key source and the value a=b.
        if (eq <= 0) {
            return refuse(QStringLiteral("line %1 is not key=value").arg(i + 1));
        }
        const QString key = line.left(eq);
        const QString value = withoutControls(line.mid(eq + 1));
        if (key == QLatin1String("action")) {
            return refuse(QStringLiteral("a second action line"));
        }
        if (key == QLatin1String("reason")) {
            if (!rule->second.reason) {
                return refuse(QStringLiteral("a reason the action does not take"));
            }
            if (request.reason) {
                return refuse(QStringLiteral("a second reason"));
            }
            request.reason = value;
            continue;
        }
        if (!rule->second.required.contains(key) && !rule->second.optional.contains(key)) {
            return refuse(QStringLiteral("unknown key \"%1\"").arg(printable(key, 40)));
        }
        if (std::any_of(request.fields.cbegin(), request.fields.cend(),
                        [&](const auto& f) { return f.first == key; })) {
            return refuse(QStringLiteral("key \"%1\" given twice").arg(key));
        }
        request.fields.append({key, value});
    }
    // Asks only that the key is there; whether its value will do is judged for each action below.
    for (const QString& key : rule->second.required) {
        if (!std::any_of(request.fields.cbegin(), request.fields.cend(),
                         [&](const auto& f) { return f.first == key; })) {
            return refuse(QStringLiteral("missing \"%1\"").arg(key));
        }
    }

    if (request.action == QLatin1String("youtube-comments")) {
        const QString value = request.field(QStringLiteral("value"));
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            return refuse(QStringLiteral("value is neither on nor off"));
        }
    }
    if (request.action == QLatin1String("report-site")) {
        const auto domain = normalizeDomain(request.field(QStringLiteral("domain")));
        if (!domain) {
            return refuse(QStringLiteral("the reported site is not a domain"));
        }
        // The domain is replaced by its normalized form, which is what the message will show.
        // Other fields may have 64 UTF-16 units; one of 65 refuses the request.
        for (auto& [k, v] : request.fields) {
            if (k == QLatin1String("domain")) {
                v = *domain;
            } else if (v.size() > kShortValueMax) {
                return refuse(QStringLiteral("\"%1\" is too long").arg(k));
            }
        }
    }
    // Done after the loop, so a second reason line is still refused when the first one was empty.
    if (request.reason && request.reason->isEmpty()) {
        request.reason.reset();
    }
    return request;
}

void applyRequest(const Layout& layout, const Request& request) {
    const QString& action = request.action;
    if (action == QLatin1String("youtube-comments")) {
        const bool commentsOn = request.field(QStringLiteral("value")) == QLatin1String("on");
        // The switch stands for the restriction, so it is the reverse of the request: value=on
        // writes false.
        writeSwitch(layout, QStringLiteral("youtube-restricted.state"), !commentsOn);
        appendMessage(layout,
                      commentsOn ? QStringLiteral("youtube-comments-on")
                                 : QStringLiteral("youtube-comments-off"),
                      QString());
    } else if (action == QLatin1String("report-site")) {
        appendMessage(layout, QStringLiteral("site-reported"),
                      request.field(QStringLiteral("domain")) + reasonSuffix(request.reason));
    } else if (action == QLatin1String("request-pause") ||
               action == QLatin1String("request-remove")) {
        applyRemovalRequest(layout, request);
    } else if (action == QLatin1String("resume")) {
        // Has to be read before the file is removed. A file that yields no times still counts as a
        // pause, and resuming when nothing was paused adds no message.
        const bool paused = readPauseTimes(layout).has_value() ||
                            QFile::exists(layout.file(QStringLiteral("paused.until")));
        removeFile(layout.file(QStringLiteral("paused.until")));
        if (paused) {
            appendMessage(layout, QStringLiteral("protection-resumed"), QString());
        }
    } else if (action == QLatin1String("cancel-request")) {
        const auto current = readRemoval(layout);
        // With no open request nothing is written and no message is sent, so cancelling twice does
        // no more than cancelling once.
        if (current && current->isOpen()) {
            writeRemoval(layout, std::nullopt);
            appendMessage(layout, QStringLiteral("request-cancelled"), QString());
        }
    }
}

// Returns how many requests were dealt with, refused ones included; hidden files and wrongly named
// ones don't count. A folder that can't be opened gives 0, like an empty one.
int processInbox(const Layout& layout) {
    const QByteArray inboxPath = QFile::encodeName(layout.file(QStringLiteral("inbox")));
    // Names are resolved against this descriptor, so replacing the path later doesn't redirect the
    // reads and removals. A link in the inbox's place isn't followed.
    const int dirFd = open(inboxPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return 0;
    }
    struct stat dirStat {};
    fstat(dirFd, &dirStat);
    // Requests come from the user the inbox belongs to (or root).
    const std::set<uid_t> owners{0, dirStat.st_uid, geteuid()};

    // closedir also closes the descriptor that fdopendir was given, so the listing gets a
    // duplicate and dirFd stays usable for the second loop.
    const int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            close(listFd);
        }
        close(dirFd);
        return 0;
    }
    const qint64 nowSeconds = now().toSecsSinceEpoch();
    // Pairs compare from the left: seconds, then nanoseconds, then the name, so requests with
    // equal times still have a fixed order.
    std::vector<std::pair<std::pair<qint64, qint64>, QByteArray>> requests;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (name.startsWith('.')) {
            // A request still being written; one left behind by a crash goes.
            if (nowSeconds - qint64(st.st_mtim.tv_sec) > kStaleTempSeconds) {
                // A folder needs AT_REMOVEDIR, and goes only if it is empty.
                unlinkat(dirFd, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
            }
            continue;
        }
        if (!isRequestName(name)) {
            serviceLog(layout, QStringLiteral("inbox: removed \"%1\": not a request name")
                                   .arg(printable(QString::fromUtf8(name), 80)));
            if (unlinkat(dirFd, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
                serviceLog(layout, QStringLiteral("inbox: could not remove it"));
            }
            continue;
        }
        requests.push_back({{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)}, name});
    }
    closedir(dir);
    // Sorted before the cut, so the oldest are taken: with 250 waiting, the newest 50 stay.
    std::sort(requests.begin(), requests.end());
    if (requests.size() > size_t(kRequestsPerRun)) {
        requests.resize(kRequestsPerRun);
    }

    int taken = 0;
    for (const auto& [stamp, name] : requests) {
        QString why;
        const auto bytes = readUntrustedAt(dirFd, name, kRequestCap, owners, &why);
        const QString label = QString::fromLatin1(name);
        if (!bytes) {
            serviceLog(layout, QStringLiteral("inbox: refused %1: %2").arg(label, why));
        } else {
            const auto parsed = parseRequest(*bytes);
            if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
                serviceLog(layout,
                           QStringLiteral("inbox: refused %1: %2").arg(label, refusal->why));
            } else {
                const auto& request = std::get<Request>(parsed);
                // A Failure is logged and the loop goes on, so one request that can't be applied
                // doesn't hold up those after it.
                try {
                    applyRequest(layout, request);
                    serviceLog(layout, QStringLiteral("inbox: %1 %2").arg(label, request.action));
                } catch (const Failure& failure) {
                    serviceLog(layout, QStringLiteral("inbox: %1 %2 not applied: %3")
                                           .arg(label, request.action,
                                                QString::fromStdString(failure.what())));
                }
            }
        }
        // Looked up again because the entry may have changed since the listing, and a folder can
        // bear a valid request name.
        struct stat st {};
        const bool isDir =
            fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        // ENOENT means the file is gone already, which is the result wanted, so it isn't logged.
        if (unlinkat(dirFd, name.constData(), isDir ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
            serviceLog(layout, QStringLiteral("inbox: could not remove %1").arg(label));
        }
        ++taken;
    }
    close(dirFd);
    return taken;
}

} // namespace steward::engine
