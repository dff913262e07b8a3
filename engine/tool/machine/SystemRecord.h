#pragma once

#include "state/State.h"

#include <QString>

#include <optional>

namespace steward::engine {

// What an installation set up on the machine beyond the state folder, kept
// in "system.state" so the watchdog guards exactly that and the removal
// takes exactly that back.
struct SystemRecord {
    QString route = QStringLiteral("none");    // "resolved", "resolv-conf" or "none"
    QString services = QStringLiteral("none"); // "systemd", "direct" or "none"
    QString trust = QStringLiteral("none");    // "ca-certificates", "ca-trust" or "none"
    bool networkManager = false;               // its drop-in leaves resolv.conf to us
    // The person's network rules: "nftables" (applied), "none" (the machine
    // couldn't take them) or empty (not tried yet: an earlier version).
    QString networkRules;

    static std::optional<SystemRecord> read(const Layout& layout);
    void write(const Layout& layout) const;
};

// The machine's files the service touches, each under the sandbox root when
// there is one. Programs (systemctl, the trust store's tool) run, and the
// DNS filter and watchdog start, only on the real system.
struct SystemFiles {
    bool live = false; // the real system, not a sandbox root
    QString resolvConf;
    QString resolvedDropIn;
    QString networkManagerDir;
    QString networkManagerDropIn;
    QString unitsDir;
    QString dnsUnit;
    QString watchdogUnit;

    static SystemFiles forLayout(const Layout& layout);
};

inline const QString kDnsUnitName = stateName(statefile::kDnsUnit);
inline const QString kWatchdogUnitName = stateName(statefile::kWatchdogUnit);
inline const QString kAppsUnitName = stateName(statefile::kAppsUnit);
// Started with the watchdog (which wants it) and stopped with it.
inline const QString kNetworkUnitName = stateName(statefile::kNetworkUnit);

} // namespace steward::engine
