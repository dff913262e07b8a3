#pragma once

#include "StewardKit/Models.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace steward::engine {

// Where the service keeps things: the system locations, each under the
// sandbox root when there is one (an empty root is the real system).
struct Layout {
    QString root;
    QString stateDir;
    QString hostsFile;
    QString serviceUnit; // the watchdog's unit file, the installed marker

    static Layout forRoot(const QString& root);
    QString file(const QString& name) const { return stateDir + QLatin1Char('/') + name; }
};

// Names in the state folder that only the service itself uses.
namespace names {
inline const QString kAdditionsPath = QStringLiteral("additions.path");
inline const QString kDelayHours = QStringLiteral("delay.hours");
inline const QString kMergeStamp = QStringLiteral(".merge-stamp");
inline const QString kServiceLog = QStringLiteral("service.log");
inline const QString kRelayConf = QStringLiteral("relay.conf");
inline const QString kClaim = QStringLiteral("claim.state");
inline const QString kLists = QStringLiteral("lists");
} // namespace names

QDateTime now();
QString isoTime(const QDateTime& time);
QString newId();

// Appends one entry to the message log the app shows ("messages.log", one
// JSON object per line). The log keeps its newest entries only.
void appendMessage(const Layout& layout, const QString& event, const QString& detail,
                   const QString& status = QStringLiteral("queued"));
// One line in the service's own log, for what the user never sees (a
// refused request file, say).
void serviceLog(const Layout& layout, const QString& line);

// The switch files: "on" or "off" and a line feed.
void writeSwitch(const Layout& layout, const QString& name, bool on);

// "removal.state": the pending or decided request, or none.
std::optional<RemovalRequest> readRemoval(const Layout& layout);
void writeRemoval(const Layout& layout, const std::optional<RemovalRequest>& request);

// "paused.until": start and end in seconds since the epoch.
struct PauseTimes {
    qint64 start;
    qint64 end;
};
std::optional<PauseTimes> readPauseTimes(const Layout& layout);
void writePause(const Layout& layout, qint64 start, qint64 end);

// Whether the service is in place: the watchdog's unit file or the password
// record (or its waiting marker) exists.
bool isInstalled(const Layout& layout);

} // namespace steward::engine
