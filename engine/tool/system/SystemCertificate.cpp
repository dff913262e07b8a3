// The block page's certificate in the machine's trust store.

#include "system/System.h"
#include "system/SystemParts.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace steward::engine {
namespace {

const QString kCertificate = stateName(statefile::kCaCertificate);

// Anything but "ca-trust" gets the ca-certificates path, so callers rule out "none" first.
QString bundleOf(const Layout& layout, const SystemRecord& record) {
    return record.trust == QLatin1String("ca-trust")
               ? layout.root + QStringLiteral("/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem")
               : layout.root + QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

// Lets the same base64 text match even when the bundle wraps its lines at another width.
QByteArray withoutLineBreaks(QByteArray text) {
    text.replace('\r', QByteArray());
    text.replace('\n', QByteArray());
    return text;
}

} // namespace

QString anchorOf(const Layout& layout, const SystemRecord& record) {
    return record.trust == QLatin1String("ca-trust")
               ? layout.root + QStringLiteral("/etc/pki/ca-trust/source/anchors/steward-ca.crt")
               : layout.root + QStringLiteral("/usr/local/share/ca-certificates/steward-ca.crt");
}

// After a removal the store is rebuilt afresh: an ordinary update leaves
// the links of a certificate that is gone in place.
void refreshTrustStore(const Layout& layout, const SystemRecord& record, bool fresh) {
    // The tools below work on the running machine's store, so for another root only the anchor
    // file is placed.
    if (!SystemFiles::forLayout(layout).live) {
        return;
    }
    if (record.trust == QLatin1String("ca-trust")) {
        mustRun(QStringLiteral("update-ca-trust"), {QStringLiteral("extract")});
    } else {
        mustRun(QStringLiteral("update-ca-certificates"),
                fresh ? QStringList{QStringLiteral("--fresh")} : QStringList{});
    }
}

// Checks two places: the anchor file must equal our certificate byte for byte, and on a live
// machine the built bundle must contain it too. The second check catches an anchor that is in
// place while the store was rebuilt without it.
bool certificateTrusted(const Layout& layout, const SystemRecord& record) {
    if (record.trust == QLatin1String("none")) {
        return true;
    }
    const auto certificate = readOwn(layout.file(kCertificate));
    if (!certificate) {
        return true; // nothing to trust
    }
    // An anchor that can't be read compares unequal, so it counts as not trusted.
    if (readMachineFile(anchorOf(layout, record)) != certificate) {
        return false;
    }
    if (!SystemFiles::forLayout(layout).live) {
        return true;
    }
    // The body of the certificate, in the bundle the system's programs read.
    QByteArray body = *certificate;
    // Drops the BEGIN line and everything from the first END marker. A body of "MIIB", line break,
    // "Q==" is then compared as "MIIBQ==".
    body = body.mid(body.indexOf('\n') + 1);
    body.truncate(body.indexOf("-----END"));
    return withoutLineBreaks(readMachineFile(bundleOf(layout, record)).value_or(QByteArray()))
        .contains(withoutLineBreaks(body));
}

// Must not be called with trust "none", since anchorOf would still give a path. trustCertificate
// returns before that, and the guard gets here only after certificateTrusted said false.
void placeCertificate(const Layout& layout, const SystemRecord& record) {
    const auto certificate = readOwn(layout.file(kCertificate));
    if (!certificate) {
        return;
    }
    const QString anchor = anchorOf(layout, record);
    QDir().mkpath(QFileInfo(anchor).path());
    // The anchor has to be written before the refresh, which builds the bundle from it.
    writeAtomic(anchor, *certificate);
    refreshTrustStore(layout, record);
}

void trustCertificate(const Layout& layout, SystemRecord& record) {
    const SystemFiles files = SystemFiles::forLayout(layout);
    // The ca-certificates layout wins when both tools exist, and is assumed without a search when
    // the root isn't live.
    if (!files.live || !programs::find(QStringLiteral("update-ca-certificates")).isEmpty()) {
        record.trust = QStringLiteral("ca-certificates");
    } else if (!programs::find(QStringLiteral("update-ca-trust")).isEmpty()) {
        record.trust = QStringLiteral("ca-trust");
    } else {
        std::fputs("No system trust store tool was found, so the block page's certificate is "
                   "trusted only where the app adds it.\n",
                   stdout);
        record.trust = QStringLiteral("none");
        record.write(layout);
        return;
    }
    // record.trust must be set by now, because placeCertificate picks the path and the tool from
    // it.
    record.write(layout);
    placeCertificate(layout, record);
}

} // namespace steward::engine
