#include "Protection/StateFolder.h"

#include "StewardKit/ModelsJson.h"
#include "StewardKit/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace steward::state {
namespace {

QString file(const QString& dir, const char* name) {
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// The number form of "paused.until": plain decimal notation, optionally with
// a fraction and an exponent. Spelled-out infinities and hexadecimal floats
// are not times.
const QRegularExpression& decimalNumber() {
    static const QRegularExpression re(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return re;
}

// A time past what a date holds reads as the furthest date, so an end the
// resolver honours however large it is keeps the pause running here too.
QDateTime fromEpochSeconds(double seconds) {
    constexpr double kFurthestMs = 9.2e18; // just inside a 64-bit millisecond count
    const double ms = std::clamp(seconds * 1000.0, -kFurthestMs, kFurthestMs);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

} // namespace

std::optional<QByteArray> readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> readText(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> readTrimmed(const QString& path) {
    const std::optional<QString> text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    return trimmedWhitespaceAndNewlines(*text);
}

bool entryExists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isInstalled(const Paths& paths) {
    return entryExists(paths.serviceUnit) ||
           entryExists(paths.stateFile(QStringLiteral("partner.hash")));
}

bool hostsApplied(const QString& hosts) {
    return hosts.contains(QLatin1String("STEWARD START"));
}

qint64 readBlockedDomainCount(const QString& hosts, const QString& installDir) {
    if (const auto list = readText(file(installDir, "master-blocklist.txt"))) {
        // Every non-empty line counts, comments included: the list is not parsed here.
        const qint64 count = list->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
        if (count > 0) {
            return count;
        }
    }
    qint64 count = 0;
    for (const QString& line : hosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const bool blocking = line.startsWith(QLatin1String("127.0.0.1 ")) ||
                              line.startsWith(QLatin1String("0.0.0.0 "));
        if (blocking && !line.contains(QLatin1String(" www."))) {
            ++count;
        }
    }
    return count;
}

std::optional<bool> readSwitch(const QString& path) {
    const std::optional<QString> word = readTrimmed(path);
    if (!word) {
        return std::nullopt;
    }
    return *word == QLatin1String("on");
}

bool heartbeatLoaded(const QString& path, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    const QDateTime touched = info.lastModified();
    if (!touched.isValid()) {
        return false;
    }
    // A time in the future also counts: the difference is then negative.
    return now.toMSecsSinceEpoch() - touched.toMSecsSinceEpoch() < 300'000;
}

qint64 parseWholeNumber(const QString& trimmed) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(trimmed).hasMatch()) {
        return 0;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    return ok ? value : 0;
}

qint64 readWholeNumber(const QString& path) {
    const std::optional<QString> text = readTrimmed(path);
    return text ? parseWholeNumber(*text) : 0;
}

RelayState readRelay(const QString& path) {
    if (const auto bytes = readBytes(path)) {
        if (auto relay = fromJsonText<RelayState>(*bytes)) {
            return *relay;
        }
    }
    return RelayState{false, {}, {}, {}};
}

QList<MessageEntry> readMessages(const QString& path) {
    QList<MessageEntry> entries;
    const std::optional<QString> text = readText(path);
    if (!text) {
        return entries;
    }
    const QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (auto entry = fromJsonText<MessageEntry>(it->toUtf8())) {
            entries.append(*entry);
        }
    }
    return entries;
}

QList<BlockCategory> readCategories(const QString& path, bool installed) {
    const std::optional<QString> text = readText(path);
    if (!text) {
        return installed ? defaultBlockCategories() : QList<BlockCategory>{};
    }
    static const QRegularExpression separators(QStringLiteral("[, \t\n]"));
    const QStringList pieces = text->split(separators, Qt::SkipEmptyParts);
    const QSet<QString> named(pieces.cbegin(), pieces.cend());
    QList<BlockCategory> result;
    for (const BlockCategory category : allBlockCategories()) {
        if (named.contains(rawValue(category))) {
            result.append(category);
        }
    }
    return result;
}

std::optional<RemovalRequest> readRemovalRequest(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue request = doc.object().value(QLatin1String("request"));
    if (request.isUndefined() || request.isNull()) {
        return std::nullopt;
    }
    return fromJson<RemovalRequest>(request);
}

std::optional<PauseWindow> readPause(const QString& path, const QDateTime& now) {
    const std::optional<QString> text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    static const QRegularExpression separators(QStringLiteral("[ \t\n]"));
    QList<double> numbers;
    for (const QString& piece : text->split(separators, Qt::SkipEmptyParts)) {
        if (!decimalNumber().match(piece).hasMatch()) {
            continue;
        }
        bool ok = false;
        const double value = piece.toDouble(&ok); // always the C locale's form
        if (ok && std::isfinite(value)) {
            numbers.append(value);
        }
    }
    if (numbers.size() != 2) {
        return std::nullopt;
    }
    PauseWindow window{fromEpochSeconds(numbers[0]), fromEpochSeconds(numbers[1])};
    if (now >= window.end) {
        return std::nullopt;
    }
    return window;
}

std::optional<QString> websiteFilterState(const Paths& paths) {
    if (readTrimmed(paths.stateFile(QStringLiteral("engine-mode"))) != QStringLiteral("dns")) {
        return std::nullopt;
    }
    return readTrimmed(paths.stateFile(QStringLiteral("dns-filter.state")))
        .value_or(QStringLiteral("off"));
}

std::optional<bool> aiAgentsBlocked(const Paths& paths) {
    return readSwitch(paths.stateFile(QStringLiteral("ai-agents.state")));
}

bool awaitingStewardPassword(const Paths& paths) {
    return entryExists(paths.stateFile(QStringLiteral("partner.pending"))) &&
           !entryExists(paths.stateFile(QStringLiteral("partner.hash")));
}

} // namespace steward::state
