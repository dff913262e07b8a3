#pragma once

#include "StewardKit/Models.h"

#include <QList>
#include <QString>

#include <optional>

namespace steward::userfiles {

// The user's own files beside the protection: the additions file (the user's
// own block list, handed to the service at installation), the blocked
// applications and the accountability mode. The app writes them without
// administrator rights and only ever adds lines to the two lists.

inline const QString kAdditionsHeader = QStringLiteral(
    "# Steward blocklist \u2014 one domain per line. Adding is instant; removing needs the "
    "partner.\n");
inline const QString kBlockedAppsHeader = QStringLiteral(
    "# Steward blocked apps \u2014 one \"bundleid|Name\" per line. Added via the app; removing "
    "needs the partner.\n");

// Creates `dir` and, when nothing is at `additionsFile`, the file holding the
// header line alone. Failures are ignored.
void ensureAdditionsFile(const QString& additionsFile, const QString& dir);

QList<QString> readSites(const QString& additionsFile);
QList<BlockedApp> readBlockedApps(const QString& blockedAppsFile);
StewardMode readMode(const QString& modeFile);

// Replaces the mode file as a whole (through a temporary file beside it).
bool writeMode(const QString& modeFile, StewardMode mode);

// Appends `text` at the file's end; when the file does not exist it is
// created holding `header` followed by `text`. Returns the system's
// description of a failure.
std::optional<QString> appendOrCreate(const QString& path, const QString& header,
                                      const QString& text);

} // namespace steward::userfiles
