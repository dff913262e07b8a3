/*
 * Takes host names out of addresses and tests whether blocking a domain would cover them.
 * listSourceHosts passes each address through serviceHostOf, and blockedServiceHost asks
 * blocksHost about one host after another. That test compares exact bytes, so the caller must
 * bring the domain in the form serviceHostOf gives: lower case, no trailing dot.
 */
#include "StewardKit/ServiceHosts.h"

#include <QUrl>

#include <arpa/inet.h>

namespace steward {

QString serviceHostOf(const QString& url) {
    QString host = QUrl(url.trimmed(), QUrl::StrictMode).host().toLower();
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    if (host.isEmpty() || host.contains(QLatin1Char(':'))) {
        return {}; // an IPv6 literal, or no host
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.toLatin1().constData(), &v4) == 1) {
        return {};
    }
    return host;
}

QStringList listSourceHosts(const QByteArray& sourcesConf) {
    QStringList hosts;
    for (QString line : QString::fromUtf8(sourcesConf).split(QLatin1Char('\n'))) {
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0) {
            line.truncate(hash);
        }
        // Tabs and runs of blanks become single spaces first, so they can't add fields.
        const QStringList fields = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() != 2) {
            continue;
        }
        const QString host = serviceHostOf(fields[1]);
        if (!host.isEmpty() && !hosts.contains(host)) {
            hosts.append(host);
        }
    }
    return hosts;
}

// The dot check keeps "example.org" from covering "myexample.org": the sizes are 11 and 13, and
// the byte at index 1 is "y", not a dot.
bool blocksHost(std::string_view domain, std::string_view host) {
    return !domain.empty() &&
           (host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                               host[host.size() - domain.size() - 1] == '.'));
}

std::optional<QString> blockedServiceHost(const QString& domain, const QStringList& hosts) {
    const QByteArray name = domain.toUtf8();
    for (const QString& host : hosts) {
        if (blocksHost(std::string_view(name.constData(), std::size_t(name.size())),
                       host.toStdString())) {
            return host;
        }
    }
    return std::nullopt;
}

} // namespace steward
