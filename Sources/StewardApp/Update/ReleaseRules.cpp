/*
 * Holds the updater's decisions on data: reading a release manifest, comparing its version code
 * with the running build, and checking hashes and signatures. parseManifest() checks only that
 * fields are present and of the right type; it does not look at whether the signature or hash is
 * right. Parsers return nothing on bad input rather than a default. The one file read here is the
 * installed release.json.
 */
#include "Update/ReleaseRules.h"

#include "StewardTrust/ReleaseSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariant>

#include <limits>
#include <string_view>

namespace steward::ReleaseRules {
namespace {

std::optional<QString> stringField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.toString();
}

// A JSON integer: Qt keeps integers that fit 64 bits as such, and reads
// anything with a fraction, an exponent or out of range as a double.
std::optional<qint64> integerField(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // isDouble() holds for any JSON number, so the variant's type below has to pick out the
    // integers.
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const QVariant variant = v.toVariant();
    if (variant.typeId() != QMetaType::LongLong) {
        return std::nullopt;
    }
    return variant.toLongLong();
}

} // namespace

std::optional<ReleaseInfo> parseManifest(const QByteArray& body) {
    if (body.size() > kMaxManifestBytes) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    ReleaseInfo r;
    const auto version = stringField(o, "version");
    const auto code = integerField(o, "version_code");
    const auto sha = stringField(o, "sha256");
    const auto sig = stringField(o, "ed25519_sig");
    const auto minimum = integerField(o, "min_supported_version_code");
    const auto url = stringField(o, "download_url");
    const QJsonValue mandatory = o.value(QLatin1String("mandatory"));
    if (!version || !code || !sha || !sig || !minimum || !url || !mandatory.isBool()) {
        return std::nullopt;
    }
    // Notes may be missing or null and then keep their default; any other type refuses the whole
    // manifest.
    const QJsonValue notes = o.value(QLatin1String("notes"));
    if (notes.isString()) {
        r.notes = notes.toString();
    } else if (!notes.isNull() && !notes.isUndefined()) {
        return std::nullopt;
    }
    // Unlike notes, a size that is present but null is refused: only leaving the key out means no
    // size.
    if (o.contains(QLatin1String("size"))) {
        const auto size = integerField(o, "size");
        if (!size || *size < 0) {
            return std::nullopt;
        }
        r.size = size;
    }
    r.version = *version;
    r.versionCode = *code;
    r.sha256 = *sha;
    r.ed25519Sig = *sig;
    r.mandatory = mandatory.toBool();
    r.minSupportedVersionCode = *minimum;
    r.downloadURL = *url;
    return r;
}

// Takes an optional sign and ASCII digits, without spaces; empty text or a sign alone gives
// nothing.
std::optional<qint64> parseBuildNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one more value.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Tests for overflow before it can happen. With value -922337203685477580, digit 8 gives
        // that same number as the bound and passes, reaching the minimum exactly; digit 9 gives
        // -922337203685477579 and is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused, though it is
        // accepted after a minus sign.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

std::optional<qint64> installedBuildNumber(const QString& installDir) {
    QFile file(installDir + QStringLiteral("/share/steward/release.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Text that does not parse yields an empty object, so `build` is undefined and fails the
    // string test.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxManifestBytes));
    const QJsonValue build = doc.object().value(QLatin1String("build"));
    if (!build.isString()) {
        return std::nullopt;
    }
    return parseBuildNumber(build.toString());
}

bool managedBySystem(const QString& installDir) {
    // cleanPath() works on the text alone: "/usr/" matches, "/usr/local" does not, nor does a
    // symbolic link to /usr.
    return QDir::cleanPath(installDir) == QLatin1String("/usr");
}

QString unwritableInstallText(const QString& parent) {
    return QStringLiteral("The install folder cannot be replaced: ") + parent +
           QStringLiteral(" is not writable. Updates to this install come through the system's "
                          "package manager.");
}

// The order of the tests matters. For a release at 120 with a minimum of 100, running 90 gives
// Required, 110 gives Available unless the release is mandatory, and 120 gives UpToDate even if it
// is.
Decision decide(const ReleaseInfo& release, qint64 running) {
    if (release.versionCode <= running) {
        return Decision::UpToDate;
    }
    if (release.mandatory || running < release.minSupportedVersionCode) {
        return Decision::Required;
    }
    return Decision::Available;
}

QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool signatureValid(const QString& publicKeyBase64, const QString& signatureBase64,
                    const QByteArray& data) {
    // Any character outside base64's alphabet (one past Latin-1 among them)
    // makes its UTF-8 form fail to decode.
    return trust::releaseSignatureValid(
        publicKeyBase64.toStdString(), signatureBase64.toStdString(),
        std::string_view(data.constData(), std::size_t(data.size())));
}

// Replacing slashes keeps the name a single path part: version "1.2/3" gives
// "steward-update-1.2_3". Different versions can therefore share a name.
QString workFolderName(const QString& version) {
    QString name = QStringLiteral("steward-update-") + version;
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('_');
        }
    }
    return name;
}

} // namespace steward::ReleaseRules
