/*
 * Takes requests out of the inbox folder, checks them and carries them out on the machine's state.
 * processInbox lists the folder once and sorts the entries into requests, junk and stale hidden
 * files; the oldest requests go first, as many as the undelivered messages leave room for. Each
 * passes through takeUp, which reads it, has parseRequest check it and applyRequest act on it, and
 * then unlinks the file. Parsing changes no state and returns a refusal as a value, whereas
 * applying may throw Failure. Clearing junk comes last and works on the same open folder
 * descriptor.
 */
#include "relay/Requests.h"

#include "StewardKit/Domain.h"
#include "relay/Relay.h"
#include "state/Files.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace steward::engine {
namespace {

// Compared with a strict "greater than": a hidden entry last modified 3600 seconds ago stays, one
// of 3601 seconds goes.
constexpr qint64 kStaleTempSeconds = 3600;
// Counted in UTF-16 units and inclusive: a value of 64 passes, one of 65 is refused.
constexpr qsizetype kShortValueMax = 64;

// The lines one action accepts. A key in neither list refuses the whole request; the reason has a
// flag of its own because it is kept in Request::reason and not among the fields.
struct ActionRule {
    QStringList required;
    QStringList optional;
    bool reason;
};

// Built on first use and never changed afterwards, so the iterator parseRequest keeps stays valid.
// An action added here needs its branch in applyRequest too: without one it would parse, change
// nothing and still be logged as carried out.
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

// A reason that is set but empty would leave a dangling ": "; parseRequest clears such reasons
// before they can get here.
QString reasonSuffix(const std::optional<QString>& reason) {
    return reason ? QStringLiteral(": ") + *reason : QString();
}

// The record is written before the message is queued, so a write that throws doesn't announce a
// request the state doesn't hold.
void applyRemovalRequest(const Layout& layout, const Request& request) {
    const bool pause = request.action == QLatin1String("request-pause");
    // The values are matched by position and must keep the order RemovalRequest expects.
    RemovalRequest record{
        newId(),        pause ? RemovalRequest::Kind::disable : RemovalRequest::Kind::remove,
        request.reason, isoTime(now()),
        std::nullopt,   std::nullopt,
        std::nullopt,   false,
        std::nullopt,   std::nullopt};
    writeRemoval(layout, record);
    // Each kind under its own event, so the circle reads what was asked;
    // the detail says why.
    const QString asked =
        pause ? QStringLiteral("Asked for a pause") : QStringLiteral("Asked to remove Steward");
    // With the reason "exam week" the detail reads "Asked for a pause: exam week"; without one it
    // is "Asked for a pause."
    appendMessage(layout, pause ? kPauseRequested : kRemovalRequested,
                  asked + (request.reason ? reasonSuffix(request.reason) : QStringLiteral(".")));
}

} // namespace

// A missing key and an empty value look the same to the caller, so parseRequest checks for
// required keys in the list itself. It also refuses repeated keys, which makes the first match the
// only one.
QString Request::field(const QString& key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

// Accepts the 8-4-4-4-12 form in capitals, such as 01234567-89AB-CDEF-0123-456789ABCDEF;
// lower-case digits are refused. A name that passes is plain ASCII without a slash or a leading
// dot, which lets takeUp put it in the log unchanged.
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

// Checks the raw bytes first, then the text line by line, then the values of the single action.
// The first failed check refuses the request as a whole, so the caller never gets part of one.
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
    if (!bytes.endsWith('\n')) {
        return refuse(QStringLiteral("does not end with a line feed"));
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a
    // further call. The decoder drops a leading byte order mark, which is why the mark is looked
    // for in the bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs in this conversion to QString, so hasError tells nothing before it.
    QString text = decoder(bytes);
    if (decoder.hasError() || bytes.startsWith("\xEF\xBB\xBF")) {
        return refuse(QStringLiteral("not UTF-8 text"));
    }
    // Without the final line feed the split yields no empty last line: "action=resume\n" gives one
    // line. A second line feed at the end does leave an empty line, refused below as not
    // key=value.
    text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));

    Request request;
    const QString& first = lines.first();
    if (!first.startsWith(QLatin1String("action="))) {
        return refuse(QStringLiteral("does not start with an action"));
    }
    request.action = first.mid(7);
    const auto rule = actionRules().find(request.action);
    if (rule == actionRules().end()) {
        // The refusal ends up in the service log, so text taken from the request goes through
        // printable first.
        return refuse(QStringLiteral("unknown action \"%1\"").arg(printable(request.action, 40)));
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both a line without "=" (-1) and an empty key (0). Only the first "=" divides:
        // "source=a=b" has the value "a=b".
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
            // The key is one of the table's own by now, so it can be quoted as it is.
            return refuse(QStringLiteral("key \"%1\" given twice").arg(key));
        }
        request.fields.append({key, value});
    }
    // Only presence counts here: "value=" gets through and is refused by the on/off check below.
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
        // The domain is replaced by its normalized form, which is what applyRequest reports. It is
        // exempt from the short limit, since a domain name can be far longer than 64 characters.
        for (auto& [k, v] : request.fields) {
            if (k == QLatin1String("domain")) {
                v = *domain;
            } else if (v.size() > kShortValueMax) {
                return refuse(QStringLiteral("\"%1\" is too long").arg(k));
            }
        }
    }
    // Cleared only after the loop: an empty "reason=" must still count as given there, or a second
    // reason line after it would be accepted.
    if (request.reason && request.reason->isEmpty()) {
        request.reason.reset();
    }
    return request;
}

// Expects a request parseRequest has passed: values aren't checked again, and an unknown action
// falls through without effect. A Failure from any step goes to the caller.
void applyRequest(const Layout& layout, const Request& request) {
    const QString& action = request.action;
    if (action == QLatin1String("youtube-comments")) {
        const bool commentsOn = request.field(QStringLiteral("value")) == QLatin1String("on");
        // The stored switch has the opposite sense of the request: value=on writes false,
        // value=off writes true.
        writeSwitch(layout, statefile::kYouTubeSwitch, !commentsOn);
        appendMessage(layout,
                      commentsOn ? QStringLiteral("youtube-comments-on")
                                 : QStringLiteral("youtube-comments-off"),
                      QString());
    } else if (action == QLatin1String("report-site")) {
        appendReport(layout,
                     request.field(QStringLiteral("domain")) + reasonSuffix(request.reason));
    } else if (action == QLatin1String("request-pause") ||
               action == QLatin1String("request-remove")) {
        applyRemovalRequest(layout, request);
    } else if (action == QLatin1String("resume")) {
        // Asked before the file is removed, since afterwards there would be no pause to see. The
        // file alone counts as a pause too, even when no times can be read; a resume without any
        // pause queues no message.
        const bool paused = readPauseTimes(layout).has_value() ||
                            QFile::exists(layout.file(statefile::kPausedUntil));
        removeFile(layout.file(statefile::kPausedUntil));
        if (paused) {
            appendMessage(layout, QStringLiteral("protection-resumed"), QString());
        }
    } else if (action == QLatin1String("cancel-request")) {
        // With no open request this does nothing. A withdrawal is only logged here; unlike the
        // other actions it queues no message.
        const auto current = readRemoval(layout);
        if (current && current->isOpen()) {
            writeRemoval(layout, std::nullopt);
            serviceLog(layout, QStringLiteral("the open request was withdrawn"));
        }
    }
}

namespace {

// The folder flag decides between rmdir and unlink in clearAway. If the entry has changed its kind
// since the listing, that call fails and the entry is left in place.
struct Entry {
    QByteArray name;
    bool folder = false;
};

// "a", "b", "c" and 12 more
QString someNames(const std::vector<QByteArray>& names) {
    constexpr size_t kShown = 3;
    QStringList shown;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) {
        shown.append(QLatin1Char('"') + printable(QString::fromUtf8(names[i]), 80) +
                     QLatin1Char('"'));
    }
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > kShown) {
        text += QStringLiteral(" and %1 more").arg(names.size() - kShown);
    }
    return text;
}

// The entry's type from the listing, asking the file system only when the
// listing doesn't say.
mode_t typeOf(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
    case DT_REG:
        return S_IFREG;
    case DT_DIR:
        return S_IFDIR;
    case DT_LNK:
        return S_IFLNK;
    case DT_UNKNOWN:
        break;
    default:
        return S_IFIFO; // something else that is no folder
    }
    struct stat st {};
    // An entry that has vanished gives 0 and so counts as no folder; clearAway then meets ENOENT,
    // which it takes as removed.
    return fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & S_IFMT : 0;
}

// Removes an entry that is no request. A folder that holds something gets a
// hidden name instead: never read, never searched, never logged again.
enum class Outcome { removed, setAside, failed };
Outcome clearAway(int dirFd, const Entry& entry) {
    if (unlinkat(dirFd, entry.name.constData(), entry.folder ? AT_REMOVEDIR : 0) == 0 ||
        errno == ENOENT) {
        return Outcome::removed;
    }
    // Only a folder that isn't empty goes on to be renamed; POSIX lets rmdir report that with
    // either of the two codes.
    if (!entry.folder || (errno != ENOTEMPTY && errno != EEXIST)) {
        return Outcome::failed;
    }
    // The prefix is what processInbox skips first in its listing. RENAME_NOREPLACE matters because
    // a plain rename would silently replace an empty folder already under that name.
    const QByteArray hidden = kSetAsidePrefix + newId().toLatin1();
    return renameat2(dirFd, entry.name.constData(), dirFd, hidden.constData(), RENAME_NOREPLACE) ==
                   0
               ? Outcome::setAside
               : Outcome::failed;
}

// How many requests the inbox may take up now, with a change logged once.
int roomForRequests(const Layout& layout, size_t requests) {
    // The marker's existence is the whole state, and it outlasts the process, so a restart while
    // requests wait doesn't log the change again.
    const QString marker = layout.file(statefile::kInboxWaiting);
    const bool wasWaiting = QFile::exists(marker);
    // Without a relay nothing is ever sent, so waiting would stop every
    // request for good: entries there are this machine's own record.
    const bool relay = (requests || wasWaiting) && readBackend(layout).has_value();
    // Without a relay the count is 0, so a marker left from earlier is removed in this round and
    // requests are taken up again.
    const int undelivered = relay ? undeliveredMessages(layout) : 0;
    const int room = std::max(0, kUndeliveredInboxLimit - undelivered);
    if (room == 0 && !wasWaiting) {
        serviceLog(layout, QStringLiteral("inbox: %1 messages wait for delivery; requests wait "
                                          "until the relay has sent them")
                               .arg(undelivered));
        writeAtomic(marker, QByteArray());
    } else if (room > 0 && wasWaiting) {
        serviceLog(layout, QStringLiteral("inbox: messages delivered; requests are taken up "
                                          "again"));
        removeFile(marker);
    }
    // Bounded by the room as well as by the round's limit: with three places left at most three
    // requests go, even if each of them queues a message.
    return std::min(room, kRequestsPerTick);
}

void takeUp(const Layout& layout, int dirFd, const std::set<uid_t>& owners,
            const QByteArray& name) {
    QString why;
    const auto bytes = readUntrustedAt(dirFd, name, kRequestCap, owners, &why);
    // Callers pass only names isRequestName accepted, so Latin-1 loses nothing.
    const QString label = QString::fromLatin1(name);
    if (!bytes) {
        serviceLog(layout, QStringLiteral("inbox: refused %1: %2").arg(label, why));
    } else {
        const auto parsed = parseRequest(*bytes);
        if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
            serviceLog(layout, QStringLiteral("inbox: refused %1: %2").arg(label, refusal->why));
        } else {
            const auto& request = std::get<Request>(parsed);
            // A Failure ends this request alone: it is logged, its file is removed like a refused
            // one, and the rest of the round goes on.
            try {
                applyRequest(layout, request);
                serviceLog(layout, QStringLiteral("inbox: %1 %2").arg(label, request.action));
            } catch (const Failure& failure) {
                serviceLog(layout,
                           QStringLiteral("inbox: %1 %2 not applied: %3")
                               .arg(label, request.action, QString::fromStdString(failure.what())));
            }
        }
    }
    // Folders never get here: what remains under the name is a file of
    // some kind, which unlinking removes without following it.
    if (unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT) {
        serviceLog(layout, QStringLiteral("inbox: could not remove %1").arg(label));
    }
}

} // namespace

// A missing inbox, or a link or file in its place, gives back an untouched round. The requests are
// dealt with before the junk, so junk can't use up their share.
InboxRound processInbox(const Layout& layout) {
    InboxRound round;
    const QByteArray inboxPath = QFile::encodeName(layout.file(statefile::kInbox));
    const int dirFd = open(inboxPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return round;
    }
    struct stat dirStat {};
    // Asked of the open descriptor, so the owner is that of the folder being listed even if the
    // path is replaced meanwhile.
    fstat(dirFd, &dirStat);
    // Requests come from the user the inbox belongs to (or root).
    const std::set<uid_t> owners{0, dirStat.st_uid, geteuid()};

    // fdopendir takes over the descriptor it gets and closedir closes it. The duplicate leaves
    // dirFd open for the reading and removing that follow the listing.
    const int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) {
            close(listFd);
        }
        close(dirFd);
        return round;
    }
    // One pass over the listing; only request names and hidden entries are
    // looked at more closely (their times), so junk costs little beyond its
    // removal, which is bounded per round.
    const qint64 nowSeconds = now().toSecsSinceEpoch();
    using Stamp = std::pair<qint64, qint64>;
    // Pairs compare by modification time to the nanosecond, then by name, so requests with equal
    // times still have a fixed order.
    std::vector<std::pair<Stamp, QByteArray>> requests;
    std::vector<Entry> junk;
    std::vector<Entry> stale;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || name.startsWith(kSetAsidePrefix)) {
            continue;
        }
        const bool hidden = name.startsWith('.');
        const bool requestName = !hidden && isRequestName(name);
        if (!hidden && !requestName) {
            // Entries beyond the limit are passed over and stay in the folder for a later round.
            if (junk.size() < size_t(kJunkPerTick)) {
                junk.push_back({name, typeOf(dirFd, entry) == S_IFDIR});
            }
            continue;
        }
        // Saves a stat when the listing already tells a folder; where it gives no type, the
        // S_ISDIR test below catches it.
        if (requestName && entry->d_type == DT_DIR) {
            if (junk.size() < size_t(kJunkPerTick)) {
                junk.push_back({name, true});
            }
            continue;
        }
        struct stat st {};
        if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (hidden) {
            // A request still being written; one left behind by a crash goes.
            if (nowSeconds - qint64(st.st_mtim.tv_sec) > kStaleTempSeconds &&
                stale.size() < size_t(kJunkPerTick)) {
                stale.push_back({name, S_ISDIR(st.st_mode)});
            }
        } else if (S_ISDIR(st.st_mode)) {
            if (junk.size() < size_t(kJunkPerTick)) {
                junk.push_back({name, true});
            }
        } else {
            // Links and other special files under a request name come here as well; takeUp leaves
            // it to readUntrustedAt to accept or refuse them.
            requests.push_back({{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)}, name});
        }
    }
    closedir(dir);

    // Called even when there are no requests, so that a marker can be cleared once the messages
    // are delivered.
    const size_t room = size_t(roomForRequests(layout, requests.size()));
    const size_t taking = std::min(room, requests.size());
    // Only the part to be taken needs order: with 500 requests and room for five, the five oldest
    // come to the front and the rest stay unsorted.
    std::partial_sort(requests.begin(), requests.begin() + qsizetype(taking), requests.end());
    for (size_t i = 0; i < taking; ++i) {
        takeUp(layout, dirFd, owners, requests[i].second);
        ++round.taken;
    }
    round.waiting = int(requests.size() - taking);

    std::vector<QByteArray> removed;
    std::vector<QByteArray> setAside;
    std::vector<QByteArray> failed;
    // Shared by both loops, although each list alone may reach the limit: a full junk list leaves
    // nothing for the stale entries, which wait for a later round. The test looks at the value
    // before lowering it, so a budget of 3 allows exactly three entries.
    int budget = kJunkPerTick;
    for (const Entry& entry : junk) {
        if (budget-- <= 0) {
            break;
        }
        switch (clearAway(dirFd, entry)) {
        case Outcome::removed:
            removed.push_back(entry.name);
            break;
        case Outcome::setAside:
            setAside.push_back(entry.name);
            break;
        case Outcome::failed:
            failed.push_back(entry.name);
            break;
        }
    }
    for (const Entry& entry : stale) {
        if (budget-- <= 0) {
            break;
        }
        // Left silently, as they were made by the app: only a folder that
        // holds something is worth a line.
        if (clearAway(dirFd, entry) == Outcome::setAside) {
            setAside.push_back(entry.name);
        }
    }
    close(dirFd);

    // Counts junk only; stale hidden entries that were removed appear neither here nor in the log.
    round.removed = int(removed.size());
    round.setAside = int(setAside.size());
    if (!removed.empty()) {
        serviceLog(
            layout,
            QStringLiteral("inbox: removed %1: %2")
                .arg(removed.size() == 1
                         ? QStringLiteral("1 entry that is not a request")
                         : QStringLiteral("%1 entries that are not requests").arg(removed.size()),
                     someNames(removed)));
    }
    if (!setAside.empty()) {
        // All values go in through one arg call, so a "%1" within an entry's name stays text;
        // chained calls could fill it in.
        serviceLog(layout, QStringLiteral("inbox: set aside %1 that hold%2 files, unread (now "
                                          "\"%3…\"): %4")
                               .arg(setAside.size() == 1
                                        ? QStringLiteral("1 folder")
                                        : QStringLiteral("%1 folders").arg(setAside.size()),
                                    setAside.size() == 1 ? QStringLiteral("s") : QString(),
                                    QString::fromLatin1(kSetAsidePrefix), someNames(setAside)));
    }
    if (!failed.empty()) {
        // The names are filled in last, after the count, for the same reason.
        serviceLog(layout, QStringLiteral("inbox: could not remove %1: %2")
                               .arg(failed.size())
                               .arg(someNames(failed)));
    }
    return round;
}

} // namespace steward::engine
