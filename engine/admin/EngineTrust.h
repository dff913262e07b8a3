#pragma once

// Which engine folder root may install from. An engine folder carries
// "engine.manifest" (a first line "steward-engine-manifest 1", then one
// "<sha256 hex> <mode, octal> <relative path>" line per file) and
// "engine.manifest.sig" (the base64 of the release key's Ed25519 signature
// of the manifest's bytes). A folder whose files match a manifest signed by
// the release key is trusted wherever it lies; without a key, only a folder
// that nothing but root can change is.

#include <optional>
#include <string>
#include <sys/types.h>

namespace steward::engine {

inline constexpr const char* kManifestName = "engine.manifest";
inline constexpr const char* kSignatureName = "engine.manifest.sig";

// Whether `path` (absolute) and every folder above it belong to root and
// are writable by root alone, none of them a link.
bool rootOwnedPath(const std::string& path, std::string& error);
// The same, and every file and folder below it too (no link below it).
bool rootOwnedTree(const std::string& path, std::string& error);

// Checks the folder's manifest against `publicKeyBase64` (the raw 32-byte
// key, base64) and every file it names against the manifest. With
// `stageDir` (an empty folder of the caller's), each file is copied there
// as it is read, so what is checked is what is kept; on refusal the
// partial copy is the caller's to remove. Nothing when all is well,
// otherwise the reason.
std::optional<std::string> checkSignedEngine(const std::string& engineDir,
                                             const std::string& publicKeyBase64,
                                             const std::string* stageDir = nullptr);

} // namespace steward::engine
