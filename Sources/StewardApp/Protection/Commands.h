#pragma once

#include "BackendClient/BackendConfig.h"
#include "StewardKit/Models.h"

#include <QString>

#include <optional>

// The command lines that drive the protection service's scripts as the
// administrator. Every value (a path, a label, an address, a sentence) goes in
// as one single-quoted word; only fixed words, decimal numbers and on/off are
// written bare. A builder gives nothing when a value holds a NUL character,
// which no command line can carry.
namespace steward::commands {

// The category raw values in the given order, "adult" put first when it is
// missing, joined by commas.
QString categoryArgument(const QList<BlockCategory>& categories);

// Installation: with a password file for the partner mode, without one for
// the mode where the steward sets the password later. With a backend, the
// service is told where to relay its alerts.
std::optional<QString> install(const InstallSettings& settings,
                               const std::optional<QString>& passwordFile,
                               const QString& additionsFile, const QString& engineDir,
                               const std::optional<BackendConfig>& backend = std::nullopt);
std::optional<QString> upgrade(const QString& additionsFile, const QString& engineDir);

std::optional<QString> adBlock(const QString& installDir, bool on);
std::optional<QString> safeSearchOn(const QString& installDir);
std::optional<QString> changePassword(const QString& installDir, const QString& currentFile,
                                      const QString& newFile);
// The label is trimmed of spaces and tabs; the address argument goes as it is.
std::optional<QString> enrollRelay(const QString& installDir, const QString& label,
                                   const QString& emails);
std::optional<QString> sendTestAlert(const QString& installDir);
std::optional<QString> requestUnlock(const QString& installDir, const QString& passwordFile);

} // namespace steward::commands
