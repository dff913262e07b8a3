/*
 * Maps the tool's sub-command names to functions and runs the one named on the command line.
 * runTool checks the arguments, looks the verb up in one shared table and hands it the layout of
 * the root plus the remaining arguments. Install and upgrade receive a callback that enters
 * runTool again, so their steps take the same path as a call from outside. Failures thrown on the
 * way end in runTool as one line on standard error and an exit status.
 */
#include "Commands.h"

#include "decisions/Decisions.h"
#include "lists/ListRefresh.h"
#include "lists/Lists.h"
#include "lists/RewriteMaps.h"
#include "network/ServiceHosts.h"
#include "relay/Recipients.h"
#include "relay/Relay.h"
#include "relay/RelayDelivery.h"
#include "relay/RelayHandOver.h"
#include "setup/Install.h"
#include "state/Files.h"
#include "state/Owner.h"
#include "state/State.h"
#include "state/StatePaths.h"
#include "system/NetworkRules.h"
#include "system/SystemSteps.h"
#include "watchdog/Round.h"
#include "watchdog/Watch.h"

#include <cstdio>
#include <exception>
#include <map>

namespace steward::engine {
namespace {

// A verb's body, in the room it concerns: given the layout of the root and
// the arguments after the verb's name, it checks them (a wrong one is a
// usage failure naming the verb's form) and returns the exit status.
using Verb = int (*)(const Layout& layout, const QStringList& args);

// Runs another verb of the tool in this process: installing is made of
// the other verbs, each as if the tool were run for it.
int runVerb(const QString& root, const QStringList& verb) {
    // The inner call catches its own exceptions, so a failed step comes back as a status that the
    // installer must look at, not as a throw. For an empty root and the verb {"tick"} the list is
    // "--root", "", "tick".
    return runTool(QStringList{QStringLiteral("--root"), root} + verb);
}

// Differs from upgradeCommand in the flag alone. Passing runVerb lets the installer run other
// verbs without knowing this table.
int installCommand(const Layout& layout, const QStringList& args) {
    return installService(layout.root, args, false, runVerb);
}

int upgradeCommand(const Layout& layout, const QStringList& args) {
    return installService(layout.root, args, true, runVerb);
}

// Every verb of the tool, by name.
const std::map<QString, Verb>& verbs() {
    // Built on the first call and shared by nested runs of the tool. A new verb needs just an
    // entry here with the Verb signature; the map's sorted keys also give the order of names in
    // the usage message.
    static const std::map<QString, Verb> table{
        {QStringLiteral("set-password"), setPasswordCommand},
        {QStringLiteral("passwd"), passwdCommand},
        {QStringLiteral("unlock"), unlockCommand},
        {QStringLiteral("switch"), switchCommand},
        {QStringLiteral("merge"), mergeCommand},
        {QStringLiteral("owner-record"), ownerRecord},
        {QStringLiteral("tick"), tickCommand},
        {QStringLiteral("watch"), watch},
        {QStringLiteral("lists-refresh"), listsRefresh},
        {QStringLiteral("network-refresh"), networkRefresh},
        {QStringLiteral("lists-fetch"), listsFetch},
        {QStringLiteral("rewrite-maps-refresh"), rewriteMapsRefresh},
        {QStringLiteral("log"), logCommand},
        {QStringLiteral("enroll"), enrollCommand},
        {QStringLiteral("relay-setup"), relaySetup},
        {QStringLiteral("relay-curl-config"), relayCurlConfig},
        {QStringLiteral("relay-body"), relayBody},
        {QStringLiteral("relay-answer"), relayAnswer},
        {QStringLiteral("relay-pending"), relayPending},
        {QStringLiteral("relay-mark"), relayMark},
        {QStringLiteral("relay-enroll"), relayEnrollCommand},
        {QStringLiteral("relay-send"), relaySendCommand},
        {QStringLiteral("relay-claim"), relayClaim},
        {QStringLiteral("relay-flush"), relayFlush},
        {QStringLiteral("relay-hand-over"), relayHandOver},
        {QStringLiteral("relay-post"), relayPost},
        {QStringLiteral("network"), networkUnit},
        {QStringLiteral("approve"), approveCommand},
        {QStringLiteral("reject"), rejectCommand},
        {QStringLiteral("dns-original"), dnsOriginalCommand},
        {QStringLiteral("system-setup"), systemSetupCommand},
        {QStringLiteral("blockpage-authority"), blockPageAuthorityCommand},
        {QStringLiteral("system-start"), systemStartCommand},
        {QStringLiteral("system-restart"), systemRestartCommand},
        {QStringLiteral("system-remove"), systemRemoveCommand},
        {QStringLiteral("purge"), purgeCommand},
        {QStringLiteral("install"), installCommand},
        {QStringLiteral("upgrade"), upgradeCommand},
        {QStringLiteral("state-paths"), statePathsCommand},
        {QStringLiteral("state-folder"), stateFolderCommand},
    };
    return table;
}

} // namespace

int runTool(const QStringList& arguments) {
    try {
        const auto& table = verbs();
        // The size is tested first, so indexes 0 and 2 exist when they are read. The root may be
        // an empty string but can't be left out.
        if (arguments.size() < 3 || arguments[0] != QLatin1String("--root") ||
            !table.count(arguments[2])) {
            QStringList names;
            for (const auto& [name, verb] : table) {
                names.append(name);
            }
            // Thrown inside the try, so a wrong command line is reported by the handlers below
            // like a verb's own failure.
            throw usage(QStringLiteral("steward-engine-tool --root ROOT ") +
                        names.join(QLatin1Char('|')) + QStringLiteral(" ..."));
        }
        // The lookup can't miss, as the name was checked above. With "--root", "/mnt",
        // "relay-mark", "7" the verb gets the layout for /mnt and the list {"7"}; with three
        // arguments it gets an empty list.
        return table.at(arguments[2])(Layout::forRoot(arguments[1]), arguments.mid(3));
    } catch (const Failure& failure) {
        // The message goes through "%s", so a percent sign in it isn't taken as a format.
        std::fprintf(stderr, "%s\n",
                     printable(QString::fromStdString(failure.what()), 400).toUtf8().constData());
        // A Failure brings its own exit status, which lets a verb tell kinds of failure apart;
        // other standard exceptions all end as 1.
        return failure.status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n",
                     printable(QString::fromUtf8(error.what()), 400).toUtf8().constData());
        return 1;
    }
}

} // namespace steward::engine
