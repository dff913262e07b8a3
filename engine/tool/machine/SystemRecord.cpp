/*
 * Keeps a small key=value record of what was set up on the machine, and works out the paths of the
 * system files involved. write emits the keys that read understands, so a key added to one needs
 * its counterpart in the other. forLayout opens no file: it builds its paths from the layout, and
 * an empty root marks the live system.
 */
#include "machine/SystemRecord.h"

#include "state/Files.h"

#include <QFileInfo>

namespace steward::engine {

std::optional<SystemRecord> SystemRecord::read(const Layout& layout) {
    const auto text = readOwn(layout.file(statefile::kSystemRecord));
    if (!text) {
        return std::nullopt;
    }
    // Keys missing from the file keep the defaults set here, unknown keys are ignored, and a
    // repeated key takes its last value.
    SystemRecord record;
    for (const QByteArray& line : text->split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // The split is at the first '=', so a value may itself contain one.
        if (eq <= 0) {
            continue;
        }
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "route") {
            record.route = value;
        } else if (key == "services") {
            record.services = value;
        } else if (key == "trust") {
            record.trust = value;
        } else if (key == "network-manager") {
            record.networkManager = value == QLatin1String("yes");
        } else if (key == "network-rules") {
            record.networkRules = value;
        }
    }
    return record;
}

void SystemRecord::write(const Layout& layout) const {
    // An empty networkRules is left out, so read returns it as empty, which stays distinct from
    // "none".
    writeAtomic(layout.file(statefile::kSystemRecord),
                ("route=" + route + "\nservices=" + services + "\ntrust=" + trust +
                 "\nnetwork-manager=" + (networkManager ? "yes" : "no") +
                 (networkRules.isEmpty() ? QString() : "\nnetwork-rules=" + networkRules) + '\n')
                    .toUtf8());
}

SystemFiles SystemFiles::forLayout(const Layout& layout) {
    SystemFiles f;
    const QString r = layout.root;
    f.live = r.isEmpty();
    f.resolvConf = r + QStringLiteral("/etc/resolv.conf");
    f.resolvedDropIn = r + QStringLiteral("/etc/systemd/resolved.conf.d/steward.conf");
    f.networkManagerDir = r + QStringLiteral("/etc/NetworkManager");
    f.networkManagerDropIn = f.networkManagerDir + QStringLiteral("/conf.d/90-steward-dns.conf");
    f.unitsDir = QFileInfo(layout.serviceUnit).path();
    f.dnsUnit = f.unitsDir + QLatin1Char('/') + kDnsUnitName;
    f.watchdogUnit = layout.serviceUnit;
    return f;
}

} // namespace steward::engine
