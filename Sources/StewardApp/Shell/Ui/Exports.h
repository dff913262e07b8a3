#pragma once

#include "Shell/ExportSwitches.h"

namespace steward {

// Runs one image export and gives the process's exit status: 0 when the file
// was written, 1 otherwise. Only the icon export prints, on standard error:
// "wrote icon" or "icon write failed". Needs a QGuiApplication (any platform,
// offscreen included).
int runExport(const ExportRequest& request);

} // namespace steward
