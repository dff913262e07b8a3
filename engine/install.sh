#!/bin/bash
# Installs the protection service, or brings an installed one up to date:
# the engine folder's helper program does it ("install" and "upgrade"),
# taking its values from the environment (engine/tool/setup/Install.h):
#   STEWARD_PARTNER_PW_FILE=F STEWARD_DELAY_HOURS=N STEWARD_CATEGORIES=a,b \
#   STEWARD_ADDITIONS_FILE=P install.sh
#   STEWARD_REMOTE_PARTNER=1 STEWARD_DELAY_HOURS=N STEWARD_CATEGORIES=a,b \
#   STEWARD_ADDITIONS_FILE=P install.sh
#   STEWARD_UPGRADE=1 STEWARD_ADDITIONS_FILE=P install.sh
# STEWARD_ROOT names the sandbox folder the system paths are taken under.
# The administrator helper runs the helper program itself; this is the
# engine folder's entry point for tests, the demo and a terminal.
set -euo pipefail
engine=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
if [ ! -x "$engine/steward-engine-tool" ]; then
  printf '%s\n' "The engine folder has no helper program (steward-engine-tool)." >&2
  exit 1
fi
verb=install
[ "${STEWARD_UPGRADE:-}" != 1 ] || verb=upgrade
exec "$engine/steward-engine-tool" --root "${STEWARD_ROOT:-}" "$verb" "$engine"
