#pragma once

#include <QString>

#include <optional>

namespace steward {

// Unpacks a release archive (tar, gzip or xz compressed, or zip) into an
// empty folder, refusing anything that could reach outside it: absolute
// names, ".." parts, links whose target leaves the folder, hard links,
// devices and fifos, and writing through any link. Modes keep their
// permission bits only (no set-id bits); owners are not restored. On a
// refusal or a read error the text says why;
// what was written so far stays in the folder.
namespace ReleaseArchive {

std::optional<QString> unpack(const QString& archivePath, const QString& destination);

} // namespace ReleaseArchive

} // namespace steward
