#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace steward {

// Unpacks a release archive (tar, gzip or xz compressed, or zip) into an
// empty folder, refusing anything that could reach outside it: absolute
// names, ".." parts, links whose target leaves the top folder that holds
// them (the install folder a release carries), hard links, devices and
// fifos, and writing through any link. What it unpacks is bounded: at most
// kExpansion times the archive's own size, and never more than
// kMaxUnpackedBytes. Modes keep their permission bits only (no set-id bits);
// owners are not restored. On a refusal or a read error the text says why;
// what was written so far stays in the folder.
namespace ReleaseArchive {

constexpr qint64 kExpansion = 16;
constexpr qint64 kMaxUnpackedBytes = qint64(2) << 30;

// The most an archive of `archiveBytes` may unpack to.
qint64 unpackedLimit(qint64 archiveBytes);

std::optional<QString> unpack(const QString& archivePath, const QString& destination);

} // namespace ReleaseArchive

} // namespace steward
