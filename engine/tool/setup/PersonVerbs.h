#pragma once

// The person's switches, each with the fixed words it takes, over the
// tool's general "switch":
//   adblock on|off   switches ad blocking
//   safesearch on    forces SafeSearch; it is switched off only by removing
//                    protection, which needs the steward

#include "setup/Install.h"

namespace steward::engine {

int adBlockVerb(const QString& root, const QStringList& args, const ToolVerb& runVerb);
int safeSearchVerb(const QString& root, const QStringList& args, const ToolVerb& runVerb);

} // namespace steward::engine
