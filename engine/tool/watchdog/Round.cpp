#include "watchdog/Round.h"

#include "StewardState/Heartbeat.h"
#include "lists/ListRefresh.h"
#include "lists/Lists.h"
#include "lists/Pause.h"
#include "lists/RewriteMaps.h"
#include "relay/Requests.h"
#include "state/Files.h"
#include "state/PersonIds.h"
#include "system/NetworkRules.h"
#include "system/System.h"

namespace steward::engine {
namespace {

void endPauseIfOver(const Layout& layout) {
    const auto pause = readPauseTimes(layout);
    if (pause && now().toSecsSinceEpoch() >= pause->end) {
        removeFile(layout.file(statefile::kPausedUntil));
        appendMessage(layout, QStringLiteral("protection-resumed"), QString());
    }
}

} // namespace

// tick: one round of the watchdog.
int tickCommand(const Layout& layout, const QStringList& args) {
    if (!args.isEmpty()) {
        throw usage(QStringLiteral("tick"));
    }
    StateLock lock(layout.stateDir);
    if (!isInstalled(layout)) {
        return 0;
    }
    writeAtomic(layout.file(statefile::kHeartbeat),
                QByteArray::fromStdString(statefile::heartbeatText(now().toSecsSinceEpoch())));
    takeFetchedLists(layout);
    takeRewriteAddresses(layout);
    mergeLists(layout, false);
    processInbox(layout);
    endPauseIfOver(layout);
    // A pause that began, ended or was called off since the last round.
    followPause(layout);
    // An approved removal taken up from the inbox leaves nothing to guard.
    if (!isInstalled(layout)) {
        return 0;
    }
    // The ids the person can become, read again: the rules follow a changed
    // range at once (the app blocker follows the file).
    if (storePersonIds(layout)) {
        followPersonIds(layout);
    }
    guardRound(layout);
    return 0;
}

} // namespace steward::engine
