#pragma once

#include "StewardKit/StateNames.h"

#include <QProcessEnvironment>
#include <QString>

#include <string_view>

namespace steward {

// Every file-system location the protection control reads or writes, decided
// once. The system locations are the real ones unless STEWARD_ROOT names a
// sandbox folder, which is then put in front of each of them (tests and the
// demo run the whole protection service inside such a folder). The per-user
// folder is the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
// The protection service's helper program takes the same system locations
// from the same names (StewardState/Names.h).
struct Paths {
    // The real system locations.
    static inline const QString kStateDir = stateName(statefile::kFolder);
    // The watchdog's unit file: the service counts as installed while it is
    // there.
    static inline const QString kServiceUnit = stateName(statefile::kInstalledMarker);
    static inline const QString kHostsFile = QStringLiteral("/etc/hosts");
    static inline const QString kDataDirUnderHome = QStringLiteral(".local/share");
    static inline const QString kUserDirName = QStringLiteral("steward");
    static inline const QString kProductNameFile = QStringLiteral("/sys/class/dmi/id/product_name");

    QString root;        // the sandbox folder, empty for the real system
    QString stateDir;    // the protection service's state folder
    QString serviceUnit; // present once the service is installed
    QString hostsFile;
    QString homeDir;
    QString userDir;         // the per-user folder
    QString additionsFile;   // the user's own block list
    QString blockedAppsFile; // beside the additions file
    QString modeFile;        // beside the additions file
    QString engineDir;       // the protection service the app carries
    QString productNameFile; // the machine's model name

    // From the process environment (STEWARD_ROOT, STEWARD_ADDITIONS_FILE,
    // STEWARD_ENGINE_DIR, XDG_DATA_HOME, HOME) and the folder of the running
    // program.
    static Paths
    fromEnvironment(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                    const QString& homeDir = QString(), const QString& programDir = QString());

    // A file in the state folder: stateFile(statefile::kRelayConf).
    QString stateFile(const QString& name) const { return stateDir + QLatin1Char('/') + name; }
    QString stateFile(std::string_view name) const { return stateFile(stateName(name)); }
    QString inboxDir() const { return stateFile(statefile::kInbox); }
    QString caCertificate() const { return stateFile(statefile::kCaCertificate); }
    // A file in the engine folder the app carries: engineFile("VERSION").
    QString engineFile(const QString& name) const { return engineDir + QLatin1Char('/') + name; }
};

} // namespace steward
