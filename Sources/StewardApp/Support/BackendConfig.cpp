/*
 * Reads the backend's address and key from the environment and decides which addresses may be used
 * at all. fromEnvironment normalises the address, then applies secureTransport's rule.
 */
#include "Support/BackendConfig.h"

#include <QHostAddress>
#include <QUrl>

namespace steward {

std::optional<BackendConfig> BackendConfig::fromEnvironment(const QProcessEnvironment& env) {
    QString base = env.value(QStringLiteral("STEWARD_BACKEND_URL")).trimmed();
    const QString key = env.value(QStringLiteral("STEWARD_BACKEND_KEY")).trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QUrl url(base, QUrl::StrictMode);
    if (key.isEmpty() || !url.isValid() || url.host().isEmpty() || !url.path().isEmpty() ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    if (!secureTransport(url)) {
        return std::nullopt;
    }
    return BackendConfig{base, key};
}

bool secureTransport(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    // QHostAddress parses literal addresses and does not look up names, so localhost is compared
    // by name.
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

} // namespace steward
