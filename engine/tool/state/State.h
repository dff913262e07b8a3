#pragma once

#include "StewardKit/Models.h"
#include "StewardKit/StateNames.h"
#include "StewardState/PauseFile.h"
#include "state/Layout.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>

namespace steward::engine {

QDateTime now();
QString isoTime(const QDateTime& time);
QString newId();

// The message log the app shows ("messages.log", one JSON object per line,
// oldest first) keeps its newest kMessagesKept entries, and every entry
// still waiting for delivery (status "queued") whatever its age: trimming
// takes the oldest delivered (or unreadable) lines only. It is trimmed once
// it is kMessagesTrimSlack lines over, so an entry costs one appended line
// and the log is rewritten once in that many.
//
// Undelivered entries are bounded where they come from: the inbox, the one
// way a user without the password adds entries, waits while
// kUndeliveredInboxLimit of them wait for the relay (see processInbox);
// every other entry comes from a password-holder's operation or from the
// service itself. On a machine set up without a relay nothing is ever sent
// and nothing waits: there the log keeps its newest kMessagesKept entries,
// whatever their status.
constexpr int kMessagesKept = 2000;
constexpr int kMessagesTrimSlack = 200;
constexpr int kUndeliveredInboxLimit = kMessagesKept;
// The longest detail an entry keeps, in characters: what the relay would
// deliver at most, and what the "log" command accepts.
constexpr int kMessageDetailMax = 2000;
inline const QString kQueued = QStringLiteral("queued");

// The events of the two requests to loosen protection: a pause, and the
// removal of protection. The circle phrases each its own way.
inline const QString kPauseRequested = QStringLiteral("pause-requested");
inline const QString kRemovalRequested = QStringLiteral("unlock-requested");

// Appends one entry to the message log.
void appendMessage(const Layout& layout, const QString& event, const QString& detail,
                   const QString& status = kQueued);
// A site the user reported goes to the circle's site reports, never to its
// activity: it waits for the relay in "reports.log", entries of the same
// form (event "site-reported"), kept and trimmed by the same rules, so the
// message log the app shows holds only what the activity has words for.
inline const QString kSiteReported = QStringLiteral("site-reported");
void appendReport(const Layout& layout, const QString& detail);
// The files whose entries the relay delivers, in this order.
QStringList outboxFiles();
// The number of entries of both still waiting for delivery.
int undeliveredMessages(const Layout& layout);

// The service's own log ("service.log"), for what the user never sees (a
// refused request file, say): one appended line each; past
// kServiceLogRotateAt bytes the file moves to "service.log.1" whole and a
// new one starts.
constexpr qint64 kServiceLogRotateAt = 256 * 1024;
void serviceLog(const Layout& layout, const QString& line);

// The switch files (StewardState/SwitchFile.h).
void writeSwitch(const Layout& layout, const QString& name, bool on);
void writeSwitch(const Layout& layout, std::string_view name, bool on);

// "removal.state": the pending or decided request, or none.
std::optional<RemovalRequest> readRemoval(const Layout& layout);
void writeRemoval(const Layout& layout, const std::optional<RemovalRequest>& request);

// "paused.until" (StewardState/PauseFile.h): start and end in seconds since
// the epoch.
using PauseTimes = statefile::PauseTimes;
std::optional<PauseTimes> readPauseTimes(const Layout& layout);
void writePause(const Layout& layout, qint64 start, qint64 end);

// Whether the service is in place: the watchdog's unit file or the password
// record (or its waiting marker) exists.
bool isInstalled(const Layout& layout);

// The state folder's own commands, each given the arguments after its name.
// switch adblock|safesearch on|off
int switchCommand(const Layout& layout, const QStringList& args);
// log EVENT DETAIL [STATUS]: one entry of the message log.
int logCommand(const Layout& layout, const QStringList& args);
// An event's name as the log takes it: a word of lower-case letters, digits
// and dashes.
bool isEventWord(const QString& event);
// purge: once protection is removed, the state folder keeps only the record
// of the removal and the message log.
int purgeCommand(const Layout& layout, const QStringList& args);

} // namespace steward::engine
