#pragma once

#include "State.h"

#include <QString>
#include <QStringList>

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

// The block page's certificate authority, trusted machine-wide.
void trustCertificate(const Layout& layout, SystemRecord& record);

// Starts the DNS filter and waits until it answers, then routes the
// machine's DNS through it. Throws Failure; the record tells what was done
// so far, so a failed installation can take it back.
void setUpFiltering(const Layout& layout, SystemRecord& record);

// Starts the watchdog: through systemd, or directly where systemd is not
// running (then it says so on standard output).
void startWatchdog(const Layout& layout, SystemRecord& record);

// After an update: the filter and the watchdog started again on the new
// programs and units.
void restartServices(const Layout& layout, const SystemRecord& record);

// Whether the DNS filter on 127.0.0.1:53 answers its health name within
// `timeoutMs`.
bool filterAnswers(int timeoutMs);

// One round of guarding: every piece the installation set up is checked and
// put back when it was changed, and each piece put back is reported once
// (a tamper event naming it, or "ca-untrust" for the certificate).
void guardRound(const Layout& layout);

// Takes back what the installation set up: the watchdog and the DNS filter
// stopped and their units gone, the DNS settings, the hosts file and the
// trust store as they were. Returns what could not be put back, as phrases
// for a sentence ("the DNS settings").
QStringList removeFromSystem(const Layout& layout);

} // namespace steward::engine
