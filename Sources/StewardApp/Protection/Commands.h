#pragma once

#include "Protection/ProgramRunners.h"
#include "StewardKit/Models.h"
#include "Support/BackendConfig.h"

#include <QString>

#include <optional>

// The administrator helper's verbs as the app calls them. Every value (a
// path, a label, an address) is one argument of its own; the helper checks
// each and runs the protection service's own programs. A builder gives
// nothing when a value holds a NUL character, which no argument can carry.
namespace steward::commands {

// The category raw values in the given order, "adult" put first when it is
// missing, joined by commas.
QString categoryArgument(const QList<BlockCategory>& categories);

// Installation: with a password file for the partner mode, without one for
// the mode where the steward sets the password later. With a backend, the
// service is told where to relay its alerts. The engine folder is the one
// the app carries; the helper installs it only when root may trust it.
std::optional<AdminCall> install(const InstallSettings& settings,
                                 const std::optional<QString>& passwordFile,
                                 const QString& additionsFile, const QString& engineDir,
                                 const std::optional<BackendConfig>& backend = std::nullopt);
std::optional<AdminCall> upgrade(const QString& additionsFile, const QString& engineDir);

AdminCall adBlock(bool on);
AdminCall safeSearchOn();
std::optional<AdminCall> changePassword(const QString& currentFile, const QString& newFile);
// The label is trimmed of spaces and tabs; the address argument goes as it is.
std::optional<AdminCall> enrollRelay(const QString& label, const QString& emails);
AdminCall sendTestAlert();
std::optional<AdminCall> requestUnlock(const QString& passwordFile);
// Links this machine to the account whose access token is in `tokenFile`.
std::optional<AdminCall> claimDevice(const QString& tokenFile);

} // namespace steward::commands
