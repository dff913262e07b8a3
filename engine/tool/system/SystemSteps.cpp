#include "system/SystemSteps.h"

#include "state/Files.h"
#include "system/BlockPage.h"
#include "system/BrowserPolicies.h"
#include "system/NetworkRules.h"
#include "system/System.h"

namespace steward::engine {

QString sentenceList(const QStringList& items) {
    if (items.size() <= 1) {
        return items.join(QString());
    }
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

// system-setup: the machine-wide part of an installation (the trust store,
// the DNS filter started, DNS routed through it).
int systemSetupCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("system-setup"));
    }
    StateLock lock(layout.stateDir);
    SystemRecord record = SystemRecord::read(layout).value_or(SystemRecord{});
    record.write(layout);
    trustCertificate(layout, record);
    writeBrowserPolicies(layout);
    setUpFiltering(layout, record);
    setUpNetworkRules(layout, record);
    startBlockPageOrSay(layout, record, false);
    return 0;
}

// blockpage-authority: the block page's certificate authority, made once.
int blockPageAuthorityCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("blockpage-authority"));
    }
    StateLock lock(layout.stateDir);
    makeBlockPageAuthority(layout);
    return 0;
}

// system-start: the watchdog started, once the machine counts as installed.
int systemStartCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("system-start"));
    }
    StateLock lock(layout.stateDir);
    SystemRecord record = SystemRecord::read(layout).value_or(SystemRecord{});
    startWatchdog(layout, record);
    return 0;
}

// system-restart: after an update, the filter and the watchdog run the new
// programs.
int systemRestartCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("system-restart"));
    }
    StateLock lock(layout.stateDir);
    if (auto record = SystemRecord::read(layout)) {
        // An authority made anew by this update is trusted again, and the
        // browsers' policies carry it.
        trustCertificate(layout, *record);
        writeBrowserPolicies(layout);
        setUpNetworkRules(layout, *record);
        restartServices(layout, *record);
    }
    return 0;
}

// system-remove: a failed installation takes back what it set up.
int systemRemoveCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("system-remove"));
    }
    StateLock lock(layout.stateDir);
    const QStringList failed = removeFromSystem(layout);
    removeFile(layout.file(statefile::kSystemRecord));
    if (failed.isEmpty()) {
        // The DNS settings are back as they were: the next installation
        // keeps them anew, as it records their servers anew.
        for (const std::string_view name : kKeptDnsSettings) {
            removeFile(layout.file(name));
        }
    }
    if (!failed.isEmpty()) {
        throw Failure(
            QStringLiteral("%1 couldn't be put back as they were.").arg(sentenceList(failed)));
    }
    return 0;
}

} // namespace steward::engine
