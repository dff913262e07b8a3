#!/bin/bash
# Installs the protection service, or brings an installed one up to date:
# the engine folder's helper program does it ("install" and "upgrade"),
# taking the installation's options as they are given here
# (Sources/StewardState/InstallOptions.h):
#   install.sh --delay N --categories a,b (--password-file F | --remote) \
#     --additions P [--backend-url URL --backend-key KEY]
#   install.sh upgrade [--additions P] [--backend-url URL --backend-key KEY]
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
if [ "${1:-}" = upgrade ]; then
  verb=upgrade
  shift
fi
exec "$engine/steward-engine-tool" --root "${STEWARD_ROOT:-}" "$verb" "$engine" "$@"
