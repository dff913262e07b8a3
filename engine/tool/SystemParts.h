#pragma once

// What the files of the machine-wide setup (System*.cpp) share among
// themselves: the account the filter runs as, small readers of the machine's
// files, and each piece's checks and repairs. Not for the rest of the tool.

#include "Files.h"
#include "Lists.h"
#include "Pause.h"
#include "System.h"
#include "SystemPrograms.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace steward::engine {

// The account the filter runs as where it is started without systemd.
inline constexpr uid_t kFilterUid = 65534;

inline QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

inline bool entryExists(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline bool isSymlink(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads a file of the machine's configuration, following links.
inline std::optional<QByteArray> readMachineFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

using programs::mustRun;
using programs::systemdRunning;
using programs::unitActive;
using programs::unitEnabled;

// ---- DNS routing (SystemRouting.cpp)
void routeResolvConf(const Layout& layout, const SystemFiles& files);
void keepNetworkManagerAway(const SystemFiles& files);
// NetworkManager told to read its settings again, where it runs.
void reloadNetworkManager(const SystemFiles& files);
void routeResolved(const SystemFiles& files);
bool routed(const Layout& layout, const SystemRecord& record);
void restoreRouting(const Layout& layout, const SystemRecord& record);

// ---- the certificate (SystemCertificate.cpp)
// Where the certificate is placed for the trust store to take it in.
QString anchorOf(const Layout& layout, const SystemRecord& record);
void refreshTrustStore(const Layout& layout, const SystemRecord& record, bool fresh = false);
bool certificateTrusted(const Layout& layout, const SystemRecord& record);
void placeCertificate(const Layout& layout, const SystemRecord& record);

// ---- units and the enforcer of blocked apps (SystemUnits.cpp)
bool unitsInPlace(const Layout& layout, const SystemRecord& record);
void restoreUnits(const Layout& layout, const SystemRecord& record);
bool appsRunning(const Layout& layout, const SystemRecord& record);
void startApps(const Layout& layout, const SystemRecord& record);

// ---- the filter (System.cpp)
bool filterUp(const SystemRecord& record, bool live);
void restartFilter(const Layout& layout, const SystemRecord& record);

} // namespace steward::engine
