#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace steward {

// One release as the backend's latest-release manifest describes it.
struct ReleaseInfo {
    QString version;
    qint64 versionCode = 0;
    QString sha256;
    QString ed25519Sig;
    std::optional<QString> notes;
    bool mandatory = false;
    qint64 minSupportedVersionCode = 0;
    QString downloadURL;
    // The archive's size in bytes, when the manifest gives it ("size");
    // a download may never grow past it.
    std::optional<qint64> size;

    friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

// The pure rules of self-updating: reading what comes from outside, and
// deciding. Nothing here touches the network or the disk.
namespace ReleaseRules {

// A manifest larger than this is not read.
inline constexpr qint64 kMaxManifestBytes = 64 * 1024;
// Without a size in the manifest, no download grows past this.
inline constexpr qint64 kMaxArchiveBytes = 512LL * 1024 * 1024;

// The manifest: a JSON object with every key but "notes" present and of its
// type (integers as JSON integers within 64 bits); other keys are ignored.
std::optional<ReleaseInfo> parseManifest(const QByteArray& body);

// A build number: the whole text as a decimal integer, with at most one
// leading "+" or "-", within 64 bits.
std::optional<qint64> parseBuildNumber(const QString& text);

// The running build number from an install folder's share/steward/release.json
// ({"version": …, "build": "<number>"}); nothing when it cannot be read.
std::optional<qint64> installedBuildNumber(const QString& installDir);

// Whether an install folder belongs to the system's package manager (the
// package lays the app out under /usr): such an install is updated by that
// manager, never by the app itself.
bool managedBySystem(const QString& installDir);
// The refusal for an install folder the app cannot replace, whose `parent`
// is not writable.
QString unwritableInstallText(const QString& parent);

enum class Decision { UpToDate, Available, Required };
Decision decide(const ReleaseInfo& release, qint64 running);

// Lower-case hexadecimal SHA-256.
QString sha256Hex(const QByteArray& data);

// Ed25519 over `data` with the base64 public key; false for any text that
// does not decode, a key that cannot be made, or a signature that fails
// (the release key's check root makes of an engine folder too).
bool signatureValid(const QString& publicKeyBase64, const QString& signatureBase64,
                    const QByteArray& data);

// The working folder's name for a release: one path component whatever the
// version holds.
QString workFolderName(const QString& version);

} // namespace ReleaseRules

} // namespace steward
