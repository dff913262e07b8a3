#pragma once

// Which engine folder root may install from. An engine folder carries
// "engine.manifest" (a first line "steward-engine-manifest 2", a second
// "version <N>", the engine's VERSION, then one
// "<sha256 hex> <mode, octal> <relative path>" line per file) and
// "engine.manifest.sig" (the base64 of the release key's Ed25519 signature
// of the manifest's bytes). A folder whose files match a manifest signed by
// the release key is trusted wherever it lies, at the version it signs;
// unsigned, only Steward's own installed engine folder is, and only as long
// as nothing but root can change it. A manifest of the first kind signs no
// version and is refused.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace steward::engine {

inline constexpr const char* kManifestName = "engine.manifest";
inline constexpr const char* kSignatureName = "engine.manifest.sig";
// Where an installed app carries its engine folder, under the prefix it is
// installed in: PREFIX/bin/StewardApp beside PREFIX/share/steward/engine.
inline constexpr std::string_view kEngineUnderPrefix = "share/steward/engine";

// Whether `path` (absolute) and every folder above it belong to root and
// are writable by root alone, none of them a link.
bool rootOwnedPath(const std::string& path, std::string& error);
// The same, and every file and folder below it too (no link below it).
bool rootOwnedTree(const std::string& path, std::string& error);

// Whether `path` is one of Steward's own installed engine folders: `builtIn`
// (the one installed with the administrator helper), or
// PREFIX/share/steward/engine beside an app installed as
// PREFIX/bin/StewardApp; either way a tree only root can change.
bool installedEngineFolder(const std::string& path, const std::string& builtIn, std::string& error);

// An engine folder's VERSION, a whole number; nothing when it has none.
std::optional<long long> engineVersion(const std::string& engineDir);

// Checks the folder's manifest against `publicKeyBase64` (the raw 32-byte
// key, base64) and every file it names against the manifest, its VERSION
// against the version it signs. With `stageDir` (an empty folder of the
// caller's), each file is copied there as it is read, so what is checked is
// what is kept; on refusal the partial copy is the caller's to remove. With
// `version`, the signed version is given there. Nothing when all is well,
// otherwise the reason.
std::optional<std::string> checkSignedEngine(const std::string& engineDir,
                                             const std::string& publicKeyBase64,
                                             const std::string* stageDir = nullptr,
                                             long long* version = nullptr);

} // namespace steward::engine
