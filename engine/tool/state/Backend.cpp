/*
 * Reads the configured backend out of the relay's JSON settings and hands it over only when both
 * the URL and the key pass their checks, so a caller gets a checked pair or nothing.
 */
#include "state/Backend.h"

#include "state/Files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace steward::engine {

std::optional<QString> checkedBackendUrl(const QString& url) {
    static const QRegularExpression https(
        QStringLiteral("^https://[A-Za-z0-9]([A-Za-z0-9.-]{0,252})(:[0-9]{1,5})?(/[A-Za-z0-9._~/"
                       "-]*)?$"));
    static const QRegularExpression loopback(
        QStringLiteral("^http://(localhost|\\[::1\\]|127\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{"
                       "1,3}))(:[0-9]{1,5})?(/[A-Za-z0-9._~/-]*)?$"));
    if (url.size() > 2048) {
        return std::nullopt;
    }
    const auto plain = loopback.match(url);
    if (plain.hasMatch()) {
        for (int i = 2; i <= 4; ++i) {
            if (!plain.captured(i).isEmpty() && plain.captured(i).toInt() > 255) {
                return std::nullopt;
            }
        }
    } else if (!https.match(url).hasMatch()) {
        return std::nullopt;
    }
    QString base = url;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

bool isPublishableKey(const QString& key) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._~+/=-]{1,512}$"));
    return form.match(key).hasMatch();
}

std::optional<Backend> readBackend(const Layout& layout) {
    // A missing file, broken JSON or an absent field ends as an empty string, which neither check
    // accepts.
    const QJsonObject conf =
        QJsonDocument::fromJson(readOwn(layout.file(statefile::kRelayConf)).value_or(QByteArray()))
            .object();
    const auto url = checkedBackendUrl(conf.value(QStringLiteral("backend_url")).toString());
    const QString key = conf.value(QStringLiteral("publishable_key")).toString();
    if (!url || !isPublishableKey(key)) {
        return std::nullopt;
    }
    return Backend{*url, key};
}

} // namespace steward::engine
