#pragma once

#include "state/Layout.h"

#include <QString>

#include <optional>

namespace steward::engine {

// The backend as configured at install ("relay.conf"): base URL without a
// trailing "/" and the publishable key. Whatever talks to it (the relay, the
// list refresher) or waits for it (the message log) reads it here.
struct Backend {
    QString url;
    QString key;
};

// A base URL the relay may talk to: https anywhere, or plain http on
// loopback (127.0.0.0/8, localhost, [::1]). Gives the URL without trailing
// slashes, or nothing.
std::optional<QString> checkedBackendUrl(const QString& url);
// A publishable key: 1 to 512 characters of a token alphabet.
bool isPublishableKey(const QString& key);

std::optional<Backend> readBackend(const Layout& layout);

} // namespace steward::engine
