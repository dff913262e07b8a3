#pragma once

#include <QString>

namespace steward {

// Where the hosted backend lives and the publishable key that every request
// carries as "apikey". The same two values are handed to the account store,
// the circle store, the pairing store and the updater. Neither is ever shown
// or logged.
struct BackendConfig {
    QString base;    // scheme and host (and port), no trailing slash
    QString anonKey; // the publishable key
};

} // namespace steward
