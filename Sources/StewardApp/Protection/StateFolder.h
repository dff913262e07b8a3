#pragma once

#include "Protection/Paths.h"
#include "StewardKit/Models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <tuple>

namespace steward::state {

// Readers of the protection service's state folder. None of them fails: a
// missing, unreadable, non-UTF-8 or malformed file gives its default. Nothing
// is cached; each call reads the file again.

// The whole file as bytes, or nothing when it can't be read.
std::optional<QByteArray> readBytes(const QString& path);
// The whole file decoded as UTF-8, or nothing when it can't be read or is not
// valid UTF-8.
std::optional<QString> readText(const QString& path);
// The text trimmed of white space and line breaks at both ends.
std::optional<QString> readTrimmed(const QString& path);
// Whether the file system holds an entry at this path, of any kind (a
// dangling link counts). Never reads the file.
bool entryExists(const QString& path);

// Installed: the watchdog's unit file, else the partner-password file.
bool isInstalled(const Paths& paths);
// The service marks its lines in the hosts file with this text.
bool hostsApplied(const QString& hosts);
// Non-empty lines of the content list, else the hosts file's blocking lines.
qint64 readBlockedDomainCount(const QString& hosts, const QString& installDir);

// The non-empty line count of a list file, counted again only when the file
// is another or has changed (its device, inode, size or times differ).
// Nothing when it cannot be read or is not UTF-8.
class ListCountMemo {
public:
    std::optional<qint64> count(const QString& path);

private:
    using Key = std::tuple<quint64, quint64, qint64, qint64, qint64, qint64, qint64>;
    std::optional<Key> key_;
    std::optional<qint64> count_;
};
qint64 readBlockedDomainCount(const QString& hosts, const QString& installDir, ListCountMemo& memo);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF), as the text reader requires.
bool isUtf8(QByteArrayView bytes);
// The lines between line feeds that are not empty, an initial byte order
// mark not counting.
qint64 countNonEmptyLines(QByteArrayView bytes);
// A switch file: exactly "on" after trimming; nothing when absent.
std::optional<bool> readSwitch(const QString& path);
// The watchdog touched its heartbeat less than 300 seconds before `now`.
bool heartbeatLoaded(const QString& path, const QDateTime& now);
// The engine's version a file names (the engine folder's "VERSION" or the
// state folder's "engine.version"), read as the service reads it; 0 when the
// file is absent or names none.
qint64 readEngineVersion(const QString& path);
RelayState readRelay(const QString& path);
// Entries that decode, newest (last line) first.
QList<MessageEntry> readMessages(const QString& path);
// Known categories named in the file, in display order; `adult` alone when
// the file is absent and protection is installed.
QList<BlockCategory> readCategories(const QString& path, bool installed);
std::optional<RemovalRequest> readRemovalRequest(const QString& path);
// The approved pause: two numbers of seconds since the epoch; nothing once
// its end has passed.
std::optional<PauseWindow> readPause(const QString& path, const QDateTime& now);

// Derived answers of the state folder.
std::optional<QString> websiteFilterState(const Paths& paths);
std::optional<bool> aiAgentsBlocked(const Paths& paths);
bool awaitingStewardPassword(const Paths& paths);

} // namespace steward::state
