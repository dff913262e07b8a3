/*
 * Checks the fixed words of a person's switch and passes them to the tool's general "switch" verb,
 * whose exit status comes back unchanged; wrong arguments throw a Failure with status 2 before the
 * verb runs.
 */
#include "setup/PersonVerbs.h"

#include "state/Files.h"

namespace steward::engine {

int adBlockVerb(const QString& root, const QStringList& args, const ToolVerb& runVerb) {
    if (args.size() != 1 || (args[0] != QLatin1String("on") && args[0] != QLatin1String("off"))) {
        throw Failure(QStringLiteral("usage: adblock on|off"), 2);
    }
    return runVerb(root, {QStringLiteral("switch"), QStringLiteral("adblock"), args[0]});
}

int safeSearchVerb(const QString& root, const QStringList& args, const ToolVerb& runVerb) {
    // Comparing the whole list refuses "off", a missing word and extra words alike.
    if (args != QStringList{QStringLiteral("on")}) {
        throw Failure(QStringLiteral("usage: safesearch on"), 2);
    }
    return runVerb(root,
                   {QStringLiteral("switch"), QStringLiteral("safesearch"), QStringLiteral("on")});
}

} // namespace steward::engine
