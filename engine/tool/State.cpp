/*
 * Reads and writes the service's small state files at the places a Layout fixes. The paths are
 * built once from the root, and the other functions name their files relative to the state folder.
 * Files are written whole through writeAtomic, so adding one log line means reading the old text
 * first. The readers return nothing both for a missing file and for content of the wrong shape, so
 * a caller can't tell the two apart.
 */
#include "State.h"

#include "Files.h"
#include "StewardKit/ModelsJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUuid>

#include <cstdlib>
#include <sys/stat.h>

namespace steward::engine {
namespace {

constexpr int kMessagesKept = 2000;
constexpr qint64 kServiceLogRotateAt = 256 * 1024;

// lstat looks at the entry itself, so a link that leads nowhere still counts as existing.
bool exists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

Layout Layout::forRoot(const QString& root) {
    QString r = root;
    // "/" is cut down to the empty root, the real system, and "/srv/box/" becomes "/srv/box", so
    // joining the paths below adds no double slash.
    while (r.endsWith(QLatin1Char('/'))) {
        r.chop(1);
    }
    return {r, r + QStringLiteral("/var/lib/steward"), r + QStringLiteral("/etc/hosts"),
            r + QStringLiteral("/etc/systemd/system/steward-watchdog.service")};
}

QDateTime now() {
    return QDateTime::currentDateTimeUtc();
}

QString isoTime(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void appendMessage(const Layout& layout, const QString& event, const QString& detail,
                   const QString& status) {
    const QString path = layout.file(QStringLiteral("messages.log"));
    QList<QByteArray> lines;
    if (const auto old = readOwn(path)) {
        for (const QByteArray& line : old->split('\n')) {
            if (!line.isEmpty()) {
                lines.append(line);
            }
        }
    }
    const MessageEntry entry{newId(), isoTime(now()), event, withoutControls(detail), status};
    lines.append(toJsonText(toJson(entry)));
    // The oldest lines go first: with 2001 lines, mid(1) drops one and keeps 2000.
    if (lines.size() > kMessagesKept) {
        lines = lines.mid(lines.size() - kMessagesKept);
    }
    writeAtomic(path, lines.join('\n') + '\n');
}

void serviceLog(const Layout& layout, const QString& line) {
    const QString path = layout.file(names::kServiceLog);
    QByteArray text = readOwn(path).value_or(QByteArray());
    // The size is checked before the new line is added, so the log can pass 262144 bytes by one
    // line. The next call then moves it to ".1", over what was kept there.
    if (text.size() > kServiceLogRotateAt) {
        writeAtomic(path + QStringLiteral(".1"), text);
        text.clear();
    }
    text += (isoTime(now()) + QLatin1Char(' ') + printable(line, 400)).toUtf8() + '\n';
    writeAtomic(path, text);
}

void writeSwitch(const Layout& layout, const QString& name, bool on) {
    writeAtomic(layout.file(name), on ? "on\n" : "off\n");
}

std::optional<RemovalRequest> readRemoval(const Layout& layout) {
    const auto bytes = readOwn(layout.file(QStringLiteral("removal.state")));
    if (!bytes) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject()) {
        return std::nullopt;
    }
    return fromJson<RemovalRequest>(doc.object().value(QStringLiteral("request")));
}

// Having no request is stored as a null under "request"; the file itself stays.
void writeRemoval(const Layout& layout, const std::optional<RemovalRequest>& request) {
    QJsonObject top;
    top.insert(QStringLiteral("request"),
               request ? toJson(*request) : QJsonValue(QJsonValue::Null));
    writeAtomic(layout.file(QStringLiteral("removal.state")), toJsonText(top) + '\n');
}

std::optional<PauseTimes> readPauseTimes(const Layout& layout) {
    const auto bytes = readOwn(layout.file(QStringLiteral("paused.until")));
    if (!bytes) {
        return std::nullopt;
    }
    // simplified() folds line feeds and repeated spaces, so "100  200\n" gives two pieces. Numbers
    // may carry a fraction, which the cast cuts off: "100.7" becomes 100.
    const QList<QByteArray> pieces = bytes->simplified().split(' ');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    bool okStart = false;
    bool okEnd = false;
    const double start = pieces[0].toDouble(&okStart);
    const double end = pieces[1].toDouble(&okEnd);
    if (!okStart || !okEnd) {
        return std::nullopt;
    }
    return PauseTimes{qint64(start), qint64(end)};
}

void writePause(const Layout& layout, qint64 start, qint64 end) {
    writeAtomic(layout.file(QStringLiteral("paused.until")),
                QByteArray::number(start) + ' ' + QByteArray::number(end) + '\n');
}

// One of the three is enough, so an installation that got only partway counts as installed too.
bool isInstalled(const Layout& layout) {
    return exists(layout.serviceUnit) || exists(layout.file(QStringLiteral("partner.hash"))) ||
           exists(layout.file(QStringLiteral("partner.pending")));
}

} // namespace steward::engine
