// One round of the watchdog: every part checked, put back and told once.

#include "system/System.h"
#include "system/SystemParts.h"

#include "network/ServiceHosts.h"
#include "system/BlockPage.h"
#include "system/BrowserPolicies.h"
#include "system/MountWatch.h"
#include "system/NetworkRules.h"

#include <QSet>

#include <vector>

namespace steward::engine {
namespace {

// The names of parts that were still broken when the last round ended, one a line. Keeping them in
// a file lets the next round know what was already told, even in a new process. A missing file
// reads as an empty set.
QSet<QString> openParts(const Layout& layout) {
    QSet<QString> parts;
    for (const QByteArray& line :
         readOwn(layout.file(statefile::kGuardOpen)).value_or("").split('\n')) {
        if (!line.isEmpty()) {
            parts.insert(QString::fromUtf8(line));
        }
    }
    return parts;
}

void writeOpenParts(const Layout& layout, const QSet<QString>& parts) {
    // A QSet has no fixed order. Sorting gives the same set the same text, so the comparison below
    // skips the write when nothing changed.
    QStringList sorted(parts.begin(), parts.end());
    sorted.sort();
    const QByteArray text = sorted.isEmpty() ? QByteArray() : sorted.join('\n').toUtf8() + '\n';
    if (readOwn(layout.file(statefile::kGuardOpen)).value_or(QByteArray()) != text) {
        writeAtomic(layout.file(statefile::kGuardOpen), text);
    }
}

} // namespace

// Checks the parts in order, repairs the broken ones and tells each breakage once. Say a part
// breaks and can't be restored in round 1: the unrestored message goes out and its name stays
// open. Another failure in round 2 adds only a service log line. A repair in round 3 is silent and
// closes it, so a new breakage in round 4 is told again.
void guardParts(const Layout& layout, const std::vector<GuardedPart>& parts,
                const WaitClock& clock) {
    QSet<QString> open = openParts(layout);
    for (const GuardedPart& part : parts) {
        if (part.intact()) {
            open.remove(part.name);
            continue;
        }
        QString why;
        // A Failure is kept as text rather than passed on, so one part that can't be restored
        // doesn't stop the parts after it from being checked.
        try {
            part.restore();
        } catch (const Failure& failure) {
            why = QString::fromStdString(failure.what());
        }
        // A program started takes a while to be ready: it is judged once it
        // is, or once it has had its time.
        if (why.isEmpty() && part.ready && !waitUntil(part.ready, part.readyWithin, clock)) {
            why = QStringLiteral("it wasn't ready %1 s after it was started.")
                      .arg(std::chrono::duration<double>(part.readyWithin).count());
        }
        // A restore that didn't throw is not taken as proof; the part is checked again. If it is
        // still not intact, why is empty and nothing goes to the service log, but the part is
        // still told and kept open.
        const bool back = why.isEmpty() && part.intact();
        if (!back && !why.isEmpty()) {
            serviceLog(layout, QStringLiteral("%1 not put back: %2").arg(part.name, why));
        }
        // A part that stays broken is told once, not every round.
        if (!open.contains(part.name)) {
            // The event is the same whether or not the repair worked; only the message differs.
            appendMessage(layout, part.event, back ? part.restored : part.unrestored);
        }
        if (back) {
            open.remove(part.name);
        } else {
            open.insert(part.name);
        }
    }
    // Written once, after the last part, so the file holds the outcome of the whole round.
    writeOpenParts(layout, open);
}

void guardRound(const Layout& layout) {
    const auto record = SystemRecord::read(layout);
    // Without a record there is nothing to compare the machine with, so the round does nothing.
    if (!record) {
        return;
    }
    const SystemFiles files = SystemFiles::forLayout(layout);
    // The block holds the sites the last merge kept, exactly as it kept them,
    // and nothing during a running pause.
    const auto hostsIntact = [&] {
        // A hosts file that can't be read counts as intact, so no repair is tried on it. Otherwise
        // only the two blocks are compared, and a change elsewhere in the file is not a reason to
        // restore.
        const auto hosts = readHosts(layout);
        return !hosts || hostsBlock(*hosts) == hostsBlock(hostsForNow(layout, {}));
    };
    const auto restoreHosts = [&] {
        const auto hosts = readHosts(layout);
        if (!hosts) {
            // Reached only if the file became unreadable after hostsIntact had read it.
            throw Failure(QStringLiteral("The hosts file can't be read."));
        }
        // Gets the current text of the file, where the check above passes an empty one, since here
        // the result is written back.
        writeHosts(layout, hostsForNow(layout, *hosts));
    };

    // The order matters, as guardParts goes from first to last: units come before the filter that
    // may run from them, and the filter is started and waited for before names are routed to it.
    // The filter, for example, is probed for up to 3 s, started, polled until kFilterStartBound,
    // then probed again. The lambdas hold references to this function's locals, so the parts must
    // not outlive the call.
    const std::vector<GuardedPart> parts = {
        {QStringLiteral("units"), QStringLiteral("service-tamper"),
         QStringLiteral("The protection service's units were changed or switched off; they "
                        "were put back."),
         QStringLiteral("The protection service's units were changed or switched off and "
                        "couldn't be put back."),
         [&] { return unitsInPlace(layout, *record); }, [&] { restoreUnits(layout, *record); }},
        {QStringLiteral("filter"), QStringLiteral("dns-filter-tamper"),
         QStringLiteral("The DNS filter (steward-dns) had stopped answering; it was started "
                        "again."),
         QStringLiteral("The DNS filter (steward-dns) stopped answering and couldn't be "
                        "started again."),
         [&] { return filterUp(*record, files.live); }, [&] { startFilter(layout, *record); },
         [] { return filterAnswers(250); }, kFilterStartBound},
        {QStringLiteral("apps"), QStringLiteral("apps-tamper"),
         QStringLiteral("Blocking apps (steward-apps) had stopped; it was started again."),
         QStringLiteral("Blocking apps (steward-apps) stopped and couldn't be started again."),
         [&] { return appsRunning(layout, *record); }, [&] { startApps(layout, *record); },
         [&] { return appsReady(layout, *record); }},
        {QStringLiteral("routing"), QStringLiteral("dns-tamper"),
         QStringLiteral("The DNS settings were changed; names go through the filter again."),
         QStringLiteral("The DNS settings were changed and couldn't be put back."),
         [&] { return routed(layout, *record); }, [&] { restoreRouting(layout, *record); }},
        {QStringLiteral("hosts"), QStringLiteral("hosts-tamper"),
         QStringLiteral("The block list in the hosts file was changed; it was put back."),
         QStringLiteral("The block list in the hosts file was changed and couldn't be put "
                        "back."),
         hostsIntact, restoreHosts},
        {QStringLiteral("certificate"), QStringLiteral("ca-untrust"),
         QStringLiteral("The block page's certificate was taken out of the trust store; it "
                        "was put back."),
         QStringLiteral("The block page's certificate was taken out of the trust store and "
                        "couldn't be put back."),
         [&] { return certificateTrusted(layout, *record); },
         [&] { placeCertificate(layout, *record); }},
    };
    // The list above is const, so it is copied to take the parts built elsewhere. They come last
    // in the round.
    std::vector<GuardedPart> guarded = parts;
    guarded.push_back(blockPagePart(layout, *record));
    guarded.push_back(browserPoliciesPart(layout));
    guarded.push_back(networkRulesPart(layout, *record));
    // The kernel's rules don't outlive a restart: applied again first, and
    // not counted as a change.
    resumeNetworkRulesAfterBoot(layout, *record);

    // Has to follow the resume step above: with the order swapped, the first round after a restart
    // would find the table gone and tell it as tampering.
    guardParts(layout, guarded, WaitClock::machine());
    reportHidingMounts(layout);
}

} // namespace steward::engine
