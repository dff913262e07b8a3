#include "system/BrowserPolicies.h"

#include "state/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace steward::engine {
namespace {

const QString kCertificate = stateName(statefile::kCaCertificate);
const QString kChromiumFile = QStringLiteral("steward.json");
constexpr qint64 kPolicyCap = 1024 * 1024;

const QStringList kChromiumFolders = {
    QStringLiteral("/etc/chromium/policies/managed"),
    QStringLiteral("/etc/chromium-browser/policies/managed"),
    QStringLiteral("/etc/opt/chrome/policies/managed"),
    QStringLiteral("/etc/brave/policies/managed"),
    QStringLiteral("/etc/opt/edge/policies/managed"),
    QStringLiteral("/etc/opt/vivaldi/policies/managed"),
};

// The certificate as the browser finds it: the path on the machine itself,
// whatever root this runs under.
QString certificatePathSeen(const Layout& layout) {
    return layout.stateDir.mid(layout.root.size()) + QLatin1Char('/') + kCertificate;
}

QJsonObject ourFirefoxPolicies(const Layout& layout) {
    return {{QStringLiteral("DNSOverHTTPS"),
             QJsonObject{{QStringLiteral("Enabled"), false}, {QStringLiteral("Locked"), true}}},
            {QStringLiteral("Certificates"),
             QJsonObject{{QStringLiteral("Install"), QJsonArray{certificatePathSeen(layout)}}}}};
}

QByteArray ourChromiumPolicy(const Layout& layout) {
    QJsonObject policy{{QStringLiteral("DnsOverHttpsMode"), QStringLiteral("off")}};
    // The authority as the Chromium family takes it: DER in base64.
    QByteArray pem = readOwn(layout.file(kCertificate)).value_or(QByteArray());
    pem.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    pem = pem.simplified().replace(' ', "");
    if (!pem.isEmpty()) {
        policy.insert(QStringLiteral("CACertificates"), QJsonArray{QString::fromLatin1(pem)});
    }
    return QJsonDocument(policy).toJson();
}

std::optional<QJsonObject> readJsonObject(const QString& path) {
    QString why;
    const auto bytes = readUntrusted(path, kPolicyCap, &why);
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The folders made for the policies, outermost first, so the removal takes
// away exactly those (when nothing else was put in them since).
QStringList makeFolders(const QString& folder) {
    QStringList made;
    QString path = folder;
    while (!QFileInfo::exists(path) && path.size() > 1) {
        made.prepend(path);
        path = QFileInfo(path).path();
    }
    if (!QDir().mkpath(folder)) {
        throw Failure(QStringLiteral("Couldn't make %1.").arg(folder));
    }
    return made;
}

bool firefoxInPlace(const Layout& layout) {
    const auto file = readJsonObject(firefoxPolicyFile(layout));
    if (!file) {
        return false;
    }
    const QJsonObject policies = file->value(QStringLiteral("policies")).toObject();
    const QJsonObject ours = ourFirefoxPolicies(layout);
    return policies.value(QStringLiteral("DNSOverHTTPS")) ==
               ours.value(QStringLiteral("DNSOverHTTPS")) &&
           policies.value(QStringLiteral("Certificates"))
               .toObject()
               .value(QStringLiteral("Install"))
               .toArray()
               .contains(certificatePathSeen(layout));
}

} // namespace

QStringList chromiumPolicyFolders(const Layout& layout) {
    QStringList folders;
    for (const QString& folder : kChromiumFolders) {
        folders.append(layout.root + folder);
    }
    return folders;
}

QString firefoxPolicyFile(const Layout& layout) {
    return layout.root + QStringLiteral("/etc/firefox/policies/policies.json");
}

void writeBrowserPolicies(const Layout& layout) {
    QJsonObject record =
        QJsonDocument::fromJson(readOwn(layout.file(statefile::kBrowserPolicies)).value_or("{}"))
            .object();
    QJsonArray made = record.value(QStringLiteral("made")).toArray();
    const auto remember = [&](const QStringList& paths) {
        for (const QString& path : paths) {
            if (!made.contains(path)) {
                made.append(path);
            }
        }
    };

    for (const QString& folder : chromiumPolicyFolders(layout)) {
        remember(makeFolders(folder));
        const QString file = folder + QLatin1Char('/') + kChromiumFile;
        if (readOwn(file) != ourChromiumPolicy(layout)) {
            writeAtomic(file, ourChromiumPolicy(layout), 0644);
        }
    }

    const QString firefox = firefoxPolicyFile(layout);
    remember(makeFolders(QFileInfo(firefox).path()));
    const bool existed = QFileInfo::exists(firefox);
    QJsonObject file = readJsonObject(firefox).value_or(QJsonObject{});
    if (existed && file.isEmpty() && QFileInfo(firefox).size() > 2) {
        // A file that can't be read as policies is the person's to mend; it
        // is kept beside ours rather than lost.
        QFile::rename(firefox, firefox + QStringLiteral(".steward-unreadable"));
    }
    QJsonObject policies = file.value(QStringLiteral("policies")).toObject();
    if (!record.contains(QStringLiteral("firefox"))) {
        // What stood there before, once: a later run would find ours.
        record.insert(QStringLiteral("firefox"),
                      QJsonObject{{QStringLiteral("existed"), existed},
                                  {QStringLiteral("DNSOverHTTPS"),
                                   policies.value(QStringLiteral("DNSOverHTTPS"))}});
    }
    const QJsonObject ours = ourFirefoxPolicies(layout);
    policies.insert(QStringLiteral("DNSOverHTTPS"), ours.value(QStringLiteral("DNSOverHTTPS")));
    QJsonObject certificates = policies.value(QStringLiteral("Certificates")).toObject();
    QJsonArray install = certificates.value(QStringLiteral("Install")).toArray();
    if (!install.contains(certificatePathSeen(layout))) {
        install.append(certificatePathSeen(layout));
    }
    certificates.insert(QStringLiteral("Install"), install);
    policies.insert(QStringLiteral("Certificates"), certificates);
    file.insert(QStringLiteral("policies"), policies);
    record.insert(QStringLiteral("made"), made);
    writeAtomic(layout.file(statefile::kBrowserPolicies), QJsonDocument(record).toJson());
    writeAtomic(firefox, QJsonDocument(file).toJson(), 0644);
}

bool browserPoliciesInPlace(const Layout& layout) {
    if (!readOwn(layout.file(statefile::kBrowserPolicies))) {
        return true; // set up by an installation without them
    }
    for (const QString& folder : chromiumPolicyFolders(layout)) {
        if (readOwn(folder + QLatin1Char('/') + kChromiumFile) != ourChromiumPolicy(layout)) {
            return false;
        }
    }
    return firefoxInPlace(layout);
}

void removeBrowserPolicies(const Layout& layout) {
    const auto recordText = readOwn(layout.file(statefile::kBrowserPolicies));
    if (!recordText) {
        return;
    }
    const QJsonObject record = QJsonDocument::fromJson(*recordText).object();
    for (const QString& folder : chromiumPolicyFolders(layout)) {
        removeFile(folder + QLatin1Char('/') + kChromiumFile);
    }

    const QString firefox = firefoxPolicyFile(layout);
    const QJsonObject before = record.value(QStringLiteral("firefox")).toObject();
    if (auto file = readJsonObject(firefox)) {
        QJsonObject policies = file->value(QStringLiteral("policies")).toObject();
        const QJsonValue doh = before.value(QStringLiteral("DNSOverHTTPS"));
        if (doh.isUndefined() || doh.isNull()) {
            policies.remove(QStringLiteral("DNSOverHTTPS"));
        } else {
            policies.insert(QStringLiteral("DNSOverHTTPS"), doh);
        }
        QJsonObject certificates = policies.value(QStringLiteral("Certificates")).toObject();
        QJsonArray install = certificates.value(QStringLiteral("Install")).toArray();
        for (qsizetype i = install.size() - 1; i >= 0; --i) {
            if (install.at(i) == certificatePathSeen(layout)) {
                install.removeAt(i);
            }
        }
        if (install.isEmpty()) {
            certificates.remove(QStringLiteral("Install"));
        } else {
            certificates.insert(QStringLiteral("Install"), install);
        }
        if (certificates.isEmpty()) {
            policies.remove(QStringLiteral("Certificates"));
        } else {
            policies.insert(QStringLiteral("Certificates"), certificates);
        }
        file->insert(QStringLiteral("policies"), policies);
        if (policies.isEmpty() && file->size() == 1 &&
            !before.value(QStringLiteral("existed")).toBool()) {
            removeFile(firefox);
        } else {
            writeAtomic(firefox, QJsonDocument(*file).toJson(), 0644);
        }
    } else if (!before.value(QStringLiteral("existed")).toBool()) {
        removeFile(firefox);
    }

    // The folders made for the policies, innermost first, where empty.
    const QJsonArray made = record.value(QStringLiteral("made")).toArray();
    QStringList folders;
    for (const QJsonValue& path : made) {
        folders.append(path.toString());
    }
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders) {
        if (folder.startsWith(layout.root + QStringLiteral("/etc/"))) {
            QDir().rmdir(folder);
        }
    }
    // A file of the machine's own that couldn't be read as policies goes
    // back as it was.
    const QString setAside = firefox + QStringLiteral(".steward-unreadable");
    if (QFileInfo::exists(setAside)) {
        removeFile(firefox);
        if (!QFile::rename(setAside, firefox)) {
            throw Failure(QStringLiteral("Firefox's earlier policies file couldn't be put back."));
        }
    }
    removeFile(layout.file(statefile::kBrowserPolicies));
    if (QFileInfo::exists(firefox) && !before.value(QStringLiteral("existed")).toBool()) {
        throw Failure(QStringLiteral("Firefox's policies file couldn't be removed."));
    }
}

GuardedPart browserPoliciesPart(const Layout& layout) {
    return {QStringLiteral("browser policies"),
            QStringLiteral("browser-policy-tamper"),
            QStringLiteral("The browsers' policies were changed or removed; they were put back."),
            QStringLiteral("The browsers' policies were changed or removed and couldn't be put "
                           "back."),
            [layout] { return browserPoliciesInPlace(layout); },
            [layout] { writeBrowserPolicies(layout); }};
}

} // namespace steward::engine
