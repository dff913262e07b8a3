/*
 * Keeps the small files of the state folder: the two logs the relay delivers from, the service's
 * own log, the switches, the removal request and the pause, and runs the switch, log and purge
 * commands over them. A log entry passes through appendEntry, which cleans and cuts the detail,
 * appends one JSON line and then trims that log. The three commands take StateLock before they
 * change the folder; the plain functions take none here, so their callers decide what has to
 * happen under one lock. Trimming reads a log and then replaces it, so the lock has to cover both
 * steps if other processes append.
 */
#include "state/State.h"

#include "StewardKit/ModelsJson.h"
#include "StewardState/SwitchFile.h"
#include "state/Backend.h"
#include "state/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace steward::engine {
namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QDateTime now() {
    return QDateTime::currentDateTimeUtc();
}

// Converts to UTC first, so the text has whole seconds and ends in Z: 10:00:00 at +02:00 is
// written as 08:00:00Z.
QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// Counts line feeds with memchr: this runs on every entry logged, over the
// whole log.
qsizetype lineCount(const QByteArray& text) {
    qsizetype count = 0;
    const char* p = text.constData();
    const char* const end = p + text.size();
    // After a find, p moves one past the line feed. At the end of the text the length left is 0,
    // memchr gives null and the loop stops. A last line without a line feed isn't counted.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

// A line that doesn't parse counts as not waiting, so trimming may drop it and undeliveredMessages
// passes over it.
bool isUndelivered(const QByteArray& line) {
    const auto entry = fromJsonText<MessageEntry>(line);
    return entry && entry->status == kQueued;
}

// Drops the oldest delivered or unreadable lines until kMessagesKept remain
// or only undelivered ones are left; the kept lines stay byte for byte.
// Without a relay nothing is ever delivered, so every line is the machine's
// own record and the oldest go whatever their status.
void trimMessages(const Layout& layout, const QString& path) {
    const QByteArray text = readOwn(path).value_or(QByteArray());
    // With 2000 kept and a slack of 200, a log of 2200 lines is left alone and one of 2201 is cut
    // back to 2000. Most appends thus cost a count and no rewrite.
    if (lineCount(text) <= kMessagesKept + kMessagesTrimSlack) {
        return;
    }
    const bool keepUndelivered = readBackend(layout).has_value();
    QList<QByteArray> lines;
    for (const QByteArray& line : text.split('\n')) {
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    // Blank lines were counted above but not collected, so the excess can turn out zero or
    // negative here.
    qsizetype excess = lines.size() - kMessagesKept;
    if (excess <= 0) {
        return;
    }
    QByteArray kept;
    kept.reserve(text.size());
    for (const QByteArray& line : lines) {
        if (excess > 0 && !(keepUndelivered && isUndelivered(line))) {
            --excess;
            continue;
        }
        kept += line + '\n';
    }
    // The size is unchanged when no line could go, as when they all wait for the relay; the file
    // then isn't rewritten.
    if (kept.size() != text.size()) {
        writeAtomic(path, kept);
    }
}

} // namespace

namespace {

void appendEntry(const Layout& layout, const QString& file, const QString& event,
                 const QString& detail, const QString& status) {
    const QString path = layout.file(file);
    QString shown = withoutControls(detail);
    if (shown.size() > kMessageDetailMax) {
        // The limit counts UTF-16 units. If unit 1999, the last one to be kept, is the first half
        // of a surrogate pair, the cut falls one earlier, so the entry never ends in half a
        // character.
        shown.truncate(shown.at(kMessageDetailMax - 1).isHighSurrogate() ? kMessageDetailMax - 1
                                                                         : kMessageDetailMax);
    }
    const MessageEntry entry{newId(), isoTime(now()), event, shown, status};
    appendToFile(path, toJsonText(toJson(entry)) + '\n');
    trimMessages(layout, path);
}

} // namespace

// The order matters inside this code too: appendMessage takes the first name and appendReport the
// second.
QStringList outboxFiles() {
    return {stateName(statefile::kMessages), stateName(statefile::kReports)};
}

void appendMessage(const Layout& layout, const QString& event, const QString& detail,
                   const QString& status) {
    appendEntry(layout, outboxFiles().at(0), event, detail, status);
}

void appendReport(const Layout& layout, const QString& detail) {
    appendEntry(layout, outboxFiles().at(1), kSiteReported, detail, kQueued);
}

int undeliveredMessages(const Layout& layout) {
    int count = 0;
    for (const QString& file : outboxFiles()) {
        const auto text = readOwn(layout.file(file));
        // A log that gives no content is read as empty and adds nothing to the count.
        for (const QByteArray& line : text.value_or(QByteArray()).split('\n')) {
            if (!line.isEmpty() && isUndelivered(line)) {
                ++count;
            }
        }
    }
    return count;
}

void serviceLog(const Layout& layout, const QString& line) {
    const QString path = layout.file(statefile::kServiceLog);
    struct stat st {};
    // The size is checked before the append, so the file can pass the limit by one line. The
    // rename replaces an earlier ".1", so one older log is kept at most.
    if (stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_size > kServiceLogRotateAt) {
        rename(QFile::encodeName(path).constData(),
               QFile::encodeName(path + QStringLiteral(".1")).constData());
    }
    // The service's own: nobody but root reads what it refused and why.
    appendToFile(path, (isoTime(now()) + QLatin1Char(' ') + printable(line, 400)).toUtf8() + '\n',
                 0600);
}

void writeSwitch(const Layout& layout, const QString& name, bool on) {
    const std::string_view text = statefile::switchText(on);
    writeAtomic(layout.file(name), QByteArray(text.data(), qsizetype(text.size())));
}

void writeSwitch(const Layout& layout, std::string_view name, bool on) {
    writeSwitch(layout, stateName(name), on);
}

std::optional<RemovalRequest> readRemoval(const Layout& layout) {
    const auto bytes = readOwn(layout.file(statefile::kRemoval));
    return bytes ? removalFromStateText(*bytes) : std::nullopt;
}

// With no request the file is still written, with the text removalStateText gives for none; it
// isn't deleted.
void writeRemoval(const Layout& layout, const std::optional<RemovalRequest>& request) {
    writeAtomic(layout.file(statefile::kRemoval), removalStateText(request));
}

std::optional<PauseTimes> readPauseTimes(const Layout& layout) {
    const auto bytes = readOwn(layout.file(statefile::kPausedUntil));
    if (!bytes) {
        return std::nullopt;
    }
    return statefile::readPause(std::string_view(bytes->constData(), std::size_t(bytes->size())));
}

void writePause(const Layout& layout, qint64 start, qint64 end) {
    writeAtomic(layout.file(statefile::kPausedUntil),
                QByteArray::fromStdString(statefile::pauseText(start, end)));
}

// One of the three is enough, so a half-made installation counts as installed and purgeCommand
// refuses to run on it.
bool isInstalled(const Layout& layout) {
    return exists(layout.serviceUnit) || exists(layout.file(statefile::kPartnerHash)) ||
           exists(layout.file(statefile::kPartnerPending));
}

// switch adblock|safesearch on|off
int switchCommand(const Layout& layout, const QStringList& args) {
    static const std::map<QString, std::string_view> files{
        {QStringLiteral("adblock"), statefile::kAdBlockSwitch},
        {QStringLiteral("safesearch"), statefile::kSafeSearchSwitch},
    };
    // The name is looked up here first, so files.at below can't throw for an unknown switch.
    if (args.size() != 2 || !files.count(args[0]) ||
        (args[1] != QLatin1String("on") && args[1] != QLatin1String("off"))) {
        throw usage(QStringLiteral("switch adblock|safesearch on|off"));
    }
    const bool on = args[1] == QLatin1String("on");
    // Held to the end of the command, so the switch and the line that records it are written under
    // one lock.
    StateLock lock(layout.stateDir);
    writeSwitch(layout, files.at(args[0]), on);
    // Safe search is part of protection and the circle hears of it; ad
    // blocking is the person's own comfort and stays on this machine.
    if (args[0] == QLatin1String("safesearch")) {
        appendMessage(layout,
                      on ? QStringLiteral("safesearch-on") : QStringLiteral("safesearch-off"),
                      QString());
    } else {
        serviceLog(layout, QStringLiteral("ad blocking switched %1").arg(args[1]));
    }
    return 0;
}

bool isEventWord(const QString& event) {
    // The first character must be a letter or digit and up to 39 more may follow, dashes included:
    // "safesearch-on" passes, "-on" doesn't.
    static const QRegularExpression word(QStringLiteral("^[a-z0-9][a-z0-9-]{0,39}$"));
    return word.match(event).hasMatch();
}

// log EVENT DETAIL [STATUS]
int logCommand(const Layout& layout, const QStringList& args) {
    if (args.size() < 2 || args.size() > 3 || !isEventWord(args[0])) {
        throw usage(QStringLiteral("log EVENT DETAIL [STATUS]"));
    }
    // Refused with an error, where appendEntry would quietly cut it; the number equals
    // kMessageDetailMax.
    if (args[1].size() > 2000) {
        throw Failure(QStringLiteral("The message is too long."));
    }
    StateLock lock(layout.stateDir);
    if (args.size() == 3) {
        appendMessage(layout, args[0], args[1], args[2]);
    } else {
        appendMessage(layout, args[0], args[1]);
    }
    return 0;
}

// purge: once protection is removed, the state folder keeps only the
// record of the removal and the message log.
int purgeCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("purge"));
    }
    StateLock lock(layout.stateDir);
    // This has to come before the loop: the password record isInstalled looks for lies in this
    // very folder, and the loop would delete it.
    if (isInstalled(layout)) {
        throw Failure(QStringLiteral("Protection is still installed."));
    }
    const QDir state(layout.stateDir);
    // Without the Hidden and System flags, dot files, sockets and dangling links would not be
    // listed and would stay behind.
    for (const QFileInfo& entry : state.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // The lock file stays because this command holds the state lock while it deletes the rest.
        if (name == stateName(statefile::kRemoval) || name == stateName(statefile::kMessages) ||
            name == stateName(statefile::kStateLock)) {
            continue;
        }
        // A link to a folder is removed as a link; going into it would delete files outside the
        // state folder.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            removeFile(entry.filePath());
        }
    }
    return 0;
}

} // namespace steward::engine
