#pragma once

#include "state/State.h"
#include "system/GuardedPart.h"

#include <QStringList>

namespace steward::engine {

// The browsers' own managed policies, the documented way for a machine's
// owner to settle what a browser does:
// - Firefox: "/etc/firefox/policies/policies.json" (also read by its Snap),
//   merged into whatever policies are there: encrypted DNS off and locked,
//   the block page's authority installed in Firefox's own trust store.
// - The Chromium family (Chromium, its Snap, Google Chrome, Brave, Microsoft
//   Edge, Vivaldi): a file of our own in each one's managed folder, with
//   encrypted DNS off and the authority trusted.
// What was there before is kept in the state folder, so the removal puts
// back exactly that.
void writeBrowserPolicies(const Layout& layout);
bool browserPoliciesInPlace(const Layout& layout);
void removeBrowserPolicies(const Layout& layout);

// The managed folders of the Chromium family, under the layout's root.
QStringList chromiumPolicyFolders(const Layout& layout);
QString firefoxPolicyFile(const Layout& layout);

GuardedPart browserPoliciesPart(const Layout& layout);

} // namespace steward::engine
