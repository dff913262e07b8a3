/*
 * Turns the files of the service's state folder into typed values for the app. The byte and text
 * readers come first: a read that fails partway or text that is not valid UTF-8 yields nothing,
 * and the later readers turn that into their own default or pass it on. Parsing is left to the
 * shared statefile and JSON helpers, while the UTF-8 check and the line counts are done here on
 * raw bytes. Callers pass in the current time and the paths. The one thing kept between calls is
 * what a ListCountMemo holds, and its owner decides how long that lives.
 */
#include "Protection/StateFolder.h"

#include "StewardKit/ModelsJson.h"
#include "StewardKit/StateNames.h"
#include "StewardKit/Text.h"
#include "StewardState/Categories.h"
#include "StewardState/EngineVersion.h"
#include "StewardState/PauseFile.h"
#include "StewardState/SwitchFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace steward::state {
namespace {

QString file(const QString& dir, std::string_view name) {
    return dir + QLatin1Char('/') + stateName(name);
}

// Borrows the array's memory without copying it, so the view must not outlive `bytes`.
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

// A time past what a date holds reads as the furthest date, so an end the
// resolver honours however large it is keeps the pause running here too.
QDateTime fromEpochSeconds(double seconds) {
    constexpr double kFurthestMs = 9.2e18; // just inside a 64-bit millisecond count
    // Clamping comes before rounding because llround has no defined result outside 64 bits. An end
    // of 1e18 seconds becomes 1e21 ms and is cut to 9.2e18, just under the limit of about
    // 9.223e18.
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
    // readAll has no failure result of its own: a read that breaks off midway still returns the
    // bytes it got. Checking the error keeps a truncated file from being taken for the whole one.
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
    // Stateless makes a sequence cut off at the end of the input an error. Otherwise the decoder
    // would hold it back, waiting for more bytes, and hasError would miss it.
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
    // lstat looks at the link itself and not its target. Every failure reads as absent, including
    // a parent folder that may not be searched.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isInstalled(const Paths& paths) {
    return entryExists(paths.serviceUnit) || entryExists(paths.stateFile(statefile::kPartnerHash));
}

bool hostsApplied(const QString& hosts) {
    return hosts.contains(QLatin1String("STEWARD START"));
}

// Walks the bytes once without making text. The lead byte fixes the sequence length and the range
// allowed for the second byte; bytes after that need only be in 80 to BF. Empty input is valid.
bool isUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Plain ASCII eight bytes at a time: most list files are nothing else.
        if (end - p >= 8) {
            quint64 word;
            // memcpy reads the word at whatever alignment `p` has. The mask keeps the top bit of
            // each of the eight bytes, so zero means all are ASCII. Otherwise one character is
            // checked below and the fast path is tried again after it.
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = c == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length test must come first: it keeps p[1] and the loop below from reading past the
        // end. For E0 80 80 the length fits, but 80 is below the low bound A0, so the sequence is
        // refused.
        if (end - p < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

// Jumps from line feed to line feed and counts the stretches that hold at least one byte: "a\n\nb"
// gives 2. The last line needs no line feed. Only a line feed ends a line, so one holding a lone
// space or carriage return counts.
qint64 countNonEmptyLines(QByteArrayView bytes) {
    // The text reader drops an initial byte order mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    qint64 count = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const void* found = std::memchr(p, '\n', size_t(end - p));
        const char* lineEnd = found ? static_cast<const char*>(found) : end;
        count += lineEnd > p ? 1 : 0;
        p = lineEnd + 1;
    }
    return count;
}

// Stats the file on each call and opens it only when its identity differs from the remembered one.
// One memo holds one file, so alternating between two paths would count anew each time.
std::optional<qint64> ListCountMemo::count(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // Forgetting the key makes the next successful stat count afresh, even if the same file
        // comes back.
        key_.reset();
        return std::nullopt;
    }
    // The service replaces the list by renaming a new file over it, and any
    // write changes its size or times: the same identity is the same bytes.
    const Key key{st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    if (key_ && *key_ == key) {
        return count_;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        key_.reset();
        return std::nullopt;
    }
    std::optional<qint64> counted;
    const qint64 size = file.size();
    // An empty file is answered here because a mapping of zero length fails. Other files are
    // mapped to avoid copying a large list, with a plain read as the fallback.
    if (size == 0) {
        counted = 0;
    } else if (uchar* mapped = file.map(0, size)) {
        const QByteArrayView bytes(reinterpret_cast<const char*>(mapped), size);
        if (isUtf8(bytes)) {
            counted = countNonEmptyLines(bytes);
        }
        // The view points into the mapping, so the count has to be finished before this.
        file.unmap(mapped);
    } else if (const auto bytes = readBytes(path); bytes && isUtf8(*bytes)) {
        counted = countNonEmptyLines(*bytes);
    }
    // The key was taken before the file was opened. If the list is replaced in between, the new
    // count sits under the old key and the next call counts again. A result of nothing is stored
    // too, so a list that is not UTF-8 isn't scanned again until it changes.
    key_ = key;
    count_ = counted;
    return counted;
}

qint64 readBlockedDomainCount(const QString& hosts, const QString& installDir) {
    // This memo lives for one call, so this overload counts afresh each time. Repeated callers
    // gain from passing a memo they keep.
    ListCountMemo memo;
    return readBlockedDomainCount(hosts, installDir, memo);
}

qint64 readBlockedDomainCount(const QString& hosts, const QString& installDir,
                              ListCountMemo& memo) {
    // Every non-empty line counts, comments included: the list is not parsed
    // here. It is counted in its bytes, with no text made of it, and only
    // again once the file has changed, as refreshes come every few seconds;
    // a list that is not UTF-8 counts as unread.
    if (const auto count = memo.count(file(installDir, statefile::kContentList));
        count && *count > 0) {
        return *count;
    }
    // Reached when the list gave nothing or zero.
    qint64 count = 0;
    const QStringView text(hosts);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        const QStringView line = text.sliced(start, end - start);
        const bool blocking = line.startsWith(QLatin1String("127.0.0.1 ")) ||
                              line.startsWith(QLatin1String("0.0.0.0 "));
        if (blocking && !line.contains(QLatin1String(" www."))) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

// Nothing means the state is unknown, which callers can tell apart from a switch that was read and
// is off.
std::optional<bool> readSwitch(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes || !isUtf8(*bytes)) {
        return std::nullopt;
    }
    return statefile::switchOn(view(*bytes));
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

qint64 readEngineVersion(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) {
        return 0;
    }
    return statefile::parseEngineVersion(
               std::string_view(bytes->constData(), std::size_t(bytes->size())))
        .value_or(0);
}

// A file that cannot be read and one that does not decode both give the same empty state, so
// callers cannot tell them apart.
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
    // Each line is decoded on its own, so a malformed one is skipped without losing the rest.
    // Walking backwards puts the last line first.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (auto entry = fromJsonText<MessageEntry>(it->toUtf8())) {
            entries.append(*entry);
        }
    }
    return entries;
}

// An absent file and an empty one differ: the first may give the defaults, while a readable file
// naming no known category gives an empty list.
QList<BlockCategory> readCategories(const QString& path, bool installed) {
    const std::optional<QString> text = readText(path);
    if (!text) {
        return installed ? defaultBlockCategories() : QList<BlockCategory>{};
    }
    QSet<QString> named;
    for (const std::string& name : statefile::parseCategories(text->toStdString())) {
        named.insert(QString::fromStdString(name));
    }
    QList<BlockCategory> result;
    // Looping over the known categories, not the names, sets the order, drops unknown names and
    // makes duplicates harmless.
    for (const BlockCategory category : allBlockCategories()) {
        if (named.contains(rawValue(category))) {
            result.append(category);
        }
    }
    return result;
}

std::optional<RemovalRequest> readRemovalRequest(const QString& path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes ? removalFromStateText(*bytes) : std::nullopt;
}

std::optional<PauseWindow> readPause(const QString& path, const QDateTime& now) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    const auto times = statefile::readPause(view(*bytes));
    if (!times) {
        return std::nullopt;
    }
    PauseWindow window{fromEpochSeconds(times->start), fromEpochSeconds(times->end)};
    // The end is exclusive: at exactly that moment the pause is over. The start is not checked, so
    // a pause still to come is returned as well and the caller must test whether it is running.
    if (now >= window.end) {
        return std::nullopt;
    }
    return window;
}

// Nothing means the filter does not apply, because the engine mode is unread or other than "dns".
// In "dns" mode an unreadable filter state is reported as "off".
std::optional<QString> websiteFilterState(const Paths& paths) {
    if (readTrimmed(paths.stateFile(statefile::kEngineMode)) != QStringLiteral("dns")) {
        return std::nullopt;
    }
    return readTrimmed(paths.stateFile(statefile::kFilterState)).value_or(QStringLiteral("off"));
}

std::optional<bool> aiAgentsBlocked(const Paths& paths) {
    return readSwitch(paths.stateFile(statefile::kAiAgentsSwitch));
}

// The partner-password file wins: once it exists, a leftover pending file no longer counts.
bool awaitingStewardPassword(const Paths& paths) {
    return entryExists(paths.stateFile(statefile::kPartnerPending)) &&
           !entryExists(paths.stateFile(statefile::kPartnerHash));
}

} // namespace steward::state
