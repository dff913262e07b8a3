#pragma once

// What the files of the machine-wide setup (System*.cpp) share among
// themselves: the account the filter runs as and each part's checks and
// repairs. Not for the rest of the tool.

#include "lists/Lists.h"
#include "lists/Pause.h"
#include "machine/MachineFiles.h"
#include "machine/SystemPrograms.h"
#include "machine/SystemRecord.h"
#include "state/Files.h"
#include "system/Waiting.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace steward::engine {

// The account the filter runs as where it is started without systemd.
inline constexpr uid_t kFilterUid = 65534;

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
// Running: the process is there (it may still be starting).
bool appsRunning(const Layout& layout, const SystemRecord& record);
// Ready: the process has marked its programs.
bool appsReady(const Layout& layout, const SystemRecord& record);
// Whether the process `pid` holds an app blocker's marks: it marks its
// programs first and then watches the folders that could change them, so
// the kernel shows its fanotify group and a watch in its inotify one.
// Nothing where this process may not look into that one.
std::optional<bool> marksInPlace(pid_t pid);
// Started again, without waiting for it.
void startApps(const Layout& layout, const SystemRecord& record);
// The same while installing or updating, waiting until it is ready: one
// that isn't is said on standard output and left to the watchdog.
void startAppsOrSay(const Layout& layout, const SystemRecord& record);

// ---- the filter (System.cpp)
// The filter reads its lists before it answers: it has longer to start.
inline constexpr std::chrono::milliseconds kFilterStartBound{15000};
bool filterUp(const SystemRecord& record, bool live);
// Started again, without waiting for it to answer.
void startFilter(const Layout& layout, const SystemRecord& record);
// Started again and answering; throws Failure when it doesn't answer in
// time.
void restartFilter(const Layout& layout, const SystemRecord& record);

} // namespace steward::engine
