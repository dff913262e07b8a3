#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

namespace steward {

// Where the hosted backend lives and the publishable key that every request
// carries as "apikey". The same two values are handed to the account store,
// the circle store, the pairing store and the updater. Neither is ever shown
// or logged, and neither is built in.
struct BackendConfig {
    QString base;    // scheme and host (and port), no trailing slash
    QString anonKey; // the publishable key

    // From STEWARD_BACKEND_URL and STEWARD_BACKEND_KEY, the names the
    // protection service's installer takes too. Nothing when either is
    // missing, or when the address is not https: plain http only to a
    // loopback address, so tokens never cross a network in the clear.
    static std::optional<BackendConfig>
    fromEnvironment(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
};

// Whether the app may fetch from or send to an address: https anywhere, plain
// http only to a loopback host (the development backend), nothing else.
bool secureTransport(const QUrl& url);

} // namespace steward
