#pragma once

#include <QString>

namespace steward {

// The tray menu's status line. The hosts file's block decides first: with it
// in place protection is active, even before the service counts as installed.
QString trayStatusLine(bool hostsApplied, bool installed);

} // namespace steward
