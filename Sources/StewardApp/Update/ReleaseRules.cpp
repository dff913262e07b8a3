#include "Update/ReleaseRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariant>

#include <openssl/evp.h>

#include <limits>
#include <memory>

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
    const QJsonValue notes = o.value(QLatin1String("notes"));
    if (notes.isString()) {
        r.notes = notes.toString();
    } else if (!notes.isNull() && !notes.isUndefined()) {
        return std::nullopt;
    }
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
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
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
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxManifestBytes));
    const QJsonValue build = doc.object().value(QLatin1String("build"));
    if (!build.isString()) {
        return std::nullopt;
    }
    return parseBuildNumber(build.toString());
}

bool managedBySystem(const QString& installDir) {
    return QDir::cleanPath(installDir) == QLatin1String("/usr");
}

QString unwritableInstallText(const QString& parent) {
    return QStringLiteral("The install folder cannot be replaced: ") + parent +
           QStringLiteral(" is not writable. Updates to this install come through the system's "
                          "package manager.");
}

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

std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                        (u >= u'0' && u <= u'9') || u == u'+' || u == u'/' || u == u'=';
        if (!ok) {
            return std::nullopt;
        }
    }
    const qsizetype pad = text.size() - QString(text).remove(QLatin1Char('=')).size();
    if (pad > 2 || (pad > 0 && !text.endsWith(QString(pad, QLatin1Char('='))))) {
        return std::nullopt;
    }
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

bool signatureValid(const QString& publicKeyBase64, const QString& signatureBase64,
                    const QByteArray& data) {
    const auto key = strictBase64(publicKeyBase64);
    const auto signature = strictBase64(signatureBase64);
    if (!key || !signature || key->size() != 32 || signature->size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->constData()),
                                    static_cast<size_t>(key->size())),
        &EVP_PKEY_free);
    if (!pkey) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature->constData()),
                            static_cast<size_t>(signature->size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}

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
